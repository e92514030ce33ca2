#pragma once
// A 3-D surface plot of a grid of values, drawn with QPainter: columns along the first axis,
// rows along the second, the value as height and colour. The view turns about the horizontal
// axis (angle X) and the vertical axis (angle Z); the colour scale runs from a set low to a set
// top, as a rainbow or as three colours (low blue, middle yellow, high red). The height is the
// value over the top times a Z scale. The mouse rotates, pans or zooms the view; the plot can be
// written as an image.
//
// Shared by the batch window's rhythm spectrogram and the feature-map window's histograms.
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <vector>

class SurfacePlot3D : public QWidget {
    Q_OBJECT
public:
    explicit SurfacePlot3D(QWidget* parent = nullptr);

    // The grid: columns x rows values, all 0. Existing values inside the new size are kept.
    void SetGridSize(int columns, int rows);
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    double Value(int column, int row) const;
    void SetValue(int column, int row, double value);
    // Every value divided by divisor (not 0).
    void DivideAll(double divisor);

    void SetViewAngles(double angleX, double angleZ);
    double AngleX() const { return angle_x_; }
    double AngleZ() const { return angle_z_; }
    void SetColorTop(double top);
    double ColorTop() const { return color_top_; }
    void SetColorLow(double low);
    double ColorLow() const { return color_low_; }
    enum class Coding { Rainbow, ThreeColors };
    void SetCoding(Coding coding);
    // The colour of a value on the colour scale.
    QColor ColorOf(double value) const;
    void SetZScale(double factor);
    double ZScale() const { return z_scale_; }
    enum class MouseAction { Rotate, Pan, Zoom };
    void SetMouseAction(MouseAction action) { action_ = action; }
    MouseAction mouseAction() const { return action_; }
    // Empties the grid (0 x 0).
    void Clear() { SetGridSize(0, 0); }
    // The plot drawn into a picture of `size`; written as an image file (BMP without a suffix).
    QImage Render(QSize size) const;
    bool SaveImage(const QString& path) const;
    void SetMeshVisible(bool on);
    bool MeshVisible() const { return mesh_; }
    void SetAxisCaptions(const QString& x, const QString& y, const QString& z);
    // While suspended, changes are not painted; resuming repaints once.
    void SuspendPainting(bool on);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    int columns_ = 0, rows_ = 0;
    std::vector<double> values_;
    double angle_x_ = 20, angle_z_ = 0;
    double color_top_ = 5000;
    double color_low_ = 0;
    Coding coding_ = Coding::Rainbow;
    double z_scale_ = 1;
    MouseAction action_ = MouseAction::Rotate;
    QPointF pan_{0, 0};
    double zoom_ = 1;
    QPointF press_;
    void Paint(QPainter& painter, QSize size) const;
    bool mesh_ = true;
    bool suspended_ = false;
    QString caption_x_, caption_y_, caption_z_;
};
