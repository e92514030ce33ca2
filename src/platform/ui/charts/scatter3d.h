#pragma once
// A 3-D scatter chart drawn with QPainter in orthographic view: marks of a kind (0 tiny dot,
// 1 small square, 14 large circle, 26 huge circle), polylines by move-to and draw-to, each item
// in the data colour it was added with. The view turns about X, Y and Z (degrees). The scale
// follows the items (automatic scale and origin) or stays where it was when that was turned
// off. A bounding box shows its back faces, or nothing. Items appear at MakeVisible. The mouse
// turns the view, moves it (pan) or zooms it, by the mouse mode.
//
// Shared by the feature-map window's 3-D movie and the exploration window's feature space.
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <array>
#include <deque>

class TScatter3D : public QWidget {
    Q_OBJECT
public:
    enum class BoundBox { None, Faces };
    enum class MouseMode { Rotate, Pan, Zoom };

    explicit TScatter3D(QWidget* parent = nullptr);

    void Clear();
    void MakeVisible();
    void MarkAt(double x, double y, double z, int kind);
    void MoveTo(double x, double y, double z);
    void DrawTo(double x, double y, double z);
    // The marks and line points added from here to the next StartItem are one item. Without
    // it, every mark and every line point is an item of its own.
    void StartItem();
    // Removes the oldest item (a mark or line point, or what StartItem grouped).
    void RemoveFirst();
    int ItemCount() const { return item_count_; }

    void SetDataColor(QRgb colour) { data_colour_ = colour; }
    QRgb DataColor() const { return data_colour_; }
    void SetChartColor(QRgb colour);
    QRgb ChartColor() const { return chart_colour_; }
    void SetAxisNames(const QString& x, const QString& y, const QString& z);
    void SetAxisName(int axis, const QString& name);
    QString AxisName(int axis) const { return names_[size_t(axis)]; }
    void SetViewAngles(double x, double y, double z);
    double ViewAngle(int axis) const { return angles_[size_t(axis)]; }
    // Automatic scale and origin: the box follows the items; off keeps the last scale.
    void SetAutoScale(bool on);
    bool AutoScale() const { return auto_scale_; }
    // A fixed scale (turns the automatic scale off).
    void SetRange(int axis, double low, double high);
    void SetBoundBox(BoundBox box);
    BoundBox boundBox() const { return box_; }
    // What dragging with the left button does.
    void SetMouseMode(MouseMode mode) { mouse_mode_ = mode; }
    MouseMode mouseMode() const { return mouse_mode_; }
    // The view moved by a number of pixels, and its magnification (1: the box fits the chart).
    void SetPan(QPointF offset);
    QPointF Pan() const { return pan_; }
    void SetZoom(double factor);
    double Zoom() const { return zoom_; }

    // Where a point lands on a picture of `size` (after the scale of the last drawing).
    QPointF Project(double x, double y, double z, QSize size) const;
    // Draws the chart into a picture of `size`.
    QImage Render(QSize size) const;
    // Writes the chart as an image (BMP without a suffix); false when it cannot.
    bool SaveImage(const QString& path) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    enum class Kind { Mark, Move, Draw };
    struct Item {
        Kind type;
        int kind;
        QRgb colour;
        double x, y, z;
        bool first;  // starts an item
    };
    // The view of one drawing: scale, turn, pan and zoom, worked out once.
    struct View {
        std::array<double, 3> low, span;
        double m[3][3];
        double cx, cy, r;
        std::array<double, 3> Turn(double x, double y, double z) const;
        QPointF Point(double x, double y, double z) const;
    };
    View MakeView(QSize size) const;
    void Add(Kind type, int kind, double x, double y, double z);
    void FitScale() const;
    void Paint(QPainter& p, QSize size) const;

    std::deque<Item> items_;
    int item_count_ = 0;
    bool grouped_ = false;       // StartItem was called since the chart was last cleared
    bool item_pending_ = false;  // the next point starts an item
    QRgb data_colour_ = qRgb(255, 0, 0);
    QRgb chart_colour_ = qRgb(255, 255, 255);
    std::array<QString, 3> names_;
    std::array<double, 3> angles_{20, 30, 0};
    bool auto_scale_ = true;
    mutable std::array<double, 3> low_{-1, -1, -1};
    mutable std::array<double, 3> high_{1, 1, 1};
    BoundBox box_ = BoundBox::Faces;
    MouseMode mouse_mode_ = MouseMode::Rotate;
    QPointF pan_;
    double zoom_ = 1;
    QPointF press_;
};
