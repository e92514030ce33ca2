#pragma once
// A 3-D surface plot of a grid of values, drawn with QPainter: columns along the first axis,
// rows along the second, the value as height and colour. The view turns about the horizontal
// axis (angle X) and the vertical axis (angle Z); the colour scale runs from 0 to a set top.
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
    void SetMeshVisible(bool on);
    bool MeshVisible() const { return mesh_; }
    void SetAxisCaptions(const QString& x, const QString& y, const QString& z);
    // While suspended, changes are not painted; resuming repaints once.
    void SuspendPainting(bool on);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int columns_ = 0, rows_ = 0;
    std::vector<double> values_;
    double angle_x_ = 20, angle_z_ = 0;
    double color_top_ = 5000;
    bool mesh_ = true;
    bool suspended_ = false;
    QString caption_x_, caption_y_, caption_z_;
};
