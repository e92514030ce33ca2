/*
 * Holds a row-major grid of doubles and paints it as a shaded surface by the painter's algorithm.
 * Paint reduces the grid to at most 200 by 100 cells by taking maxima, lifts each cell corner to a
 * height set by the colour top and Z scale, and projects it through the two view angles. It then
 * builds one quad per gap between cells and draws the quads from largest depth to smallest, each
 * coloured by ColorOf on its average raw value. Every setter schedules a repaint; SuspendPainting
 * stops paintEvent only, so Render and SaveImage still draw.
 */
#include "platform/ui/charts/surfaceplot.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

SurfacePlot3D::SurfacePlot3D(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(200, 150);
    // The white background comes from the palette; Paint leaves the background untouched.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void SurfacePlot3D::SetGridSize(int columns, int rows)
{
    // Negative sizes become 0, giving an empty grid.
    columns = std::max(columns, 0);
    rows = std::max(rows, 0);
    std::vector<double> v(static_cast<size_t>(columns) * static_cast<size_t>(rows), 0.0);
    // The overlap is copied with the old row stride for reading and the new one for writing: a 3 x
    // 2 grid resized to 2 x 3 keeps columns 0 and 1 of rows 0 and 1, and the new row is 0.
    for (int r = 0; r < std::min(rows, rows_); ++r)
        for (int c = 0; c < std::min(columns, columns_); ++c)
            v[static_cast<size_t>(r) * columns + c] = values_[static_cast<size_t>(r) * columns_ + c];
    values_.swap(v);
    columns_ = columns;
    rows_ = rows;
    update();
}

double SurfacePlot3D::Value(int column, int row) const
{
    // Reading outside the grid gives 0.0 rather than failing.
    if (column < 0 || column >= columns_ || row < 0 || row >= rows_)
        return 0.0;
    return values_[static_cast<size_t>(row) * columns_ + column];
}

void SurfacePlot3D::SetValue(int column, int row, double value)
{
    // Writes outside the grid are dropped without a repaint.
    if (column < 0 || column >= columns_ || row < 0 || row >= rows_)
        return;
    values_[static_cast<size_t>(row) * columns_ + column] = value;
    update();
}

void SurfacePlot3D::DivideAll(double divisor)
{
    // A divisor of 0 leaves every value and the picture unchanged.
    if (divisor == 0.0)
        return;
    for (double& v : values_)
        v /= divisor;
    update();
}

void SurfacePlot3D::SetViewAngles(double angleX, double angleZ)
{
    angle_x_ = angleX;
    angle_z_ = angleZ;
    update();
}

void SurfacePlot3D::SetColorTop(double top)
{
    color_top_ = top;
    update();
}

void SurfacePlot3D::SetColorLow(double low)
{
    color_low_ = low;
    update();
}

void SurfacePlot3D::SetCoding(Coding coding)
{
    coding_ = coding;
    update();
}

void SurfacePlot3D::SetZScale(double factor)
{
    z_scale_ = factor;
    update();
}

QColor SurfacePlot3D::ColorOf(double value) const
{
    const double span = color_top_ - color_low_;
    // t is the value's place between low and top, clamped to 0..1. When the range is empty or
    // reversed it becomes a step: 1 at or above the top, 0 below.
    const double t = span > 0 ? std::clamp((value - color_low_) / span, 0.0, 1.0)
                              : (value >= color_top_ ? 1.0 : 0.0);
    if (coding_ == Coding::Rainbow)
        return QColor::fromHsvF(static_cast<float>((1.0 - t) * 0.66), 1.0f, 1.0f);
    // Blue to yellow over the lower half, yellow to red over the upper.
    auto mix = [](QColor a, QColor b, double f) {
        return QColor(int(a.red() + (b.red() - a.red()) * f),
                      int(a.green() + (b.green() - a.green()) * f),
                      int(a.blue() + (b.blue() - a.blue()) * f));
    };
    // Example: t = 0.25 mixes blue and yellow half and half, giving (127, 127, 127).
    return t < 0.5 ? mix(QColor(0, 0, 255), QColor(255, 255, 0), t * 2)
                   : mix(QColor(255, 255, 0), QColor(255, 0, 0), (t - 0.5) * 2);
}

QImage SurfacePlot3D::Render(QSize size) const
{
    QImage image(size, QImage::Format_RGB32);
    // Filled white here because Paint leaves the background to the widget's palette.
    image.fill(Qt::white);
    QPainter p(&image);
    Paint(p, size);
    return image;
}

bool SurfacePlot3D::SaveImage(const QString& path) const
{
    const QString suffix = QFileInfo(path).suffix();
    return Render(size()).save(path, suffix.isEmpty() ? "BMP" : nullptr);
}

void SurfacePlot3D::mousePressEvent(QMouseEvent* e)
{
    press_ = e->position();
}

void SurfacePlot3D::mouseMoveEvent(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton))
        return;
    const QPointF d = e->position() - press_;
    // press_ moves on each event, so each event applies only its own step.
    press_ = e->position();
    switch (action_) {
    case MouseAction::Rotate:
        // Half a degree per pixel; a horizontal drag turns about the vertical axis, a vertical
        // drag tilts.
        angle_z_ += d.x() * 0.5;
        angle_x_ += d.y() * 0.5;
        break;
    case MouseAction::Pan:
        pan_ += d;
        break;
    case MouseAction::Zoom:
        // Dragging up 100 pixels multiplies the zoom by 1.01^100, about 2.70, clamped to 0.1..20.
        zoom_ = std::clamp(zoom_ * std::pow(1.01, -d.y()), 0.1, 20.0);
        break;
    }
    update();
}

void SurfacePlot3D::SetMeshVisible(bool on)
{
    mesh_ = on;
    update();
}

void SurfacePlot3D::SetAxisCaptions(const QString& x, const QString& y, const QString& z)
{
    caption_x_ = x;
    caption_y_ = y;
    caption_z_ = z;
    update();
}

void SurfacePlot3D::SuspendPainting(bool on)
{
    suspended_ = on;
    // Resuming repaints; suspending leaves the last picture on screen.
    if (!on)
        update();
}

void SurfacePlot3D::paintEvent(QPaintEvent*)
{
    if (suspended_)
        return;
    QPainter painter(this);
    Paint(painter, size());
}

void SurfacePlot3D::Paint(QPainter& painter, QSize size) const
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double w = size.width(), h = size.height();
    // A surface needs at least 2 x 2 values; otherwise only the Z caption is shown, centred.
    if (columns_ < 2 || rows_ < 2) {
        painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, caption_z_);
        return;
    }
    // At most 200 x 100 cells are drawn; each drawn cell shows the largest value it covers.
    const int cstep = std::max(1, (columns_ + 199) / 200);
    const int rstep = std::max(1, (rows_ + 99) / 100);
    const int nc = (columns_ + cstep - 1) / cstep;
    const int nr = (rows_ + rstep - 1) / rstep;
    std::vector<double> cell(static_cast<size_t>(nc) * nr, 0.0);
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c) {
            // Each cell holds the maximum of its block; cells start at 0, so a block of only
            // negative values shows 0.
            double& m = cell[static_cast<size_t>(r / rstep) * nc + c / cstep];
            m = std::max(m, Value(c, r));
        }
    // A top at or below 0 is replaced by 1, so the height never divides by zero.
    const double top = color_top_ > 0 ? color_top_ : 1.0;

    // Unit cube: x across the columns, y across the rows, z the value (clipped at the top).
    const double ax = angle_x_ * M_PI / 180.0, az = angle_z_ * M_PI / 180.0;
    auto project = [&](double x, double y, double z) {
        // Shifted so the grid's centre turns about the origin; turning by az is about the vertical
        // axis, then ax tilts, mixing height and row position into screen y and depth. Subtracting
        // 0.3 centres heights of 0..0.6 vertically.
        const double x0 = x - 0.5, y0 = y - 0.5;
        const double xr = x0 * std::cos(az) - y0 * std::sin(az);
        const double yr = x0 * std::sin(az) + y0 * std::cos(az);
        const double sx = xr;
        const double sy = -(z - 0.3) * std::cos(ax) + yr * std::sin(ax);
        const double depth = yr * std::cos(ax) + z * std::sin(ax);
        // One unit spans 0.7 of the width or height, times the zoom, then shifted by the pan in
        // pixels.
        return std::make_pair(QPointF(w / 2 + sx * w * 0.7 * zoom_ + pan_.x(),
                                      h / 2 + sy * h * 0.7 * zoom_ + pan_.y()),
                              depth);
    };
    auto height = [&](int c, int r) {
        // Example: top 5000, value 2500, Z scale 1 gives 0.5 of the range, a height of 0.3;
        // heights are clipped to 0..0.6.
        return std::clamp(cell[static_cast<size_t>(r) * nc + c] / top * z_scale_, 0.0, 1.0) * 0.6;
    };
    struct Quad {
        QPolygonF poly;
        double depth;
        double level;
    };
    std::vector<Quad> quads;
    quads.reserve(static_cast<size_t>(nc) * nr);
    // Gives (nc - 1) x (nr - 1) quads, with x and y both spanning 0..1 whatever the grid size.
    for (int r = 0; r + 1 < nr; ++r)
        for (int c = 0; c + 1 < nc; ++c) {
            const double x0 = static_cast<double>(c) / (nc - 1), x1 = static_cast<double>(c + 1) / (nc - 1);
            const double y0 = static_cast<double>(r) / (nr - 1), y1 = static_cast<double>(r + 1) / (nr - 1);
            const auto p00 = project(x0, y0, height(c, r));
            const auto p10 = project(x1, y0, height(c + 1, r));
            const auto p11 = project(x1, y1, height(c + 1, r + 1));
            const auto p01 = project(x0, y1, height(c, r + 1));
            Quad q;
            q.poly << p00.first << p10.first << p11.first << p01.first;
            q.depth = (p00.second + p10.second + p11.second + p01.second) / 4;
            // The level uses raw cell values, so the colour ignores the Z scale and the height
            // clipping.
            q.level = (cell[static_cast<size_t>(r) * nc + c] + cell[static_cast<size_t>(r) * nc + c + 1]
                       + cell[static_cast<size_t>(r + 1) * nc + c + 1]
                       + cell[static_cast<size_t>(r + 1) * nc + c])
                      / 4;
            quads.push_back(std::move(q));
        }
    // Quads of larger depth are drawn first, so nearer quads paint over them.
    std::sort(quads.begin(), quads.end(),
              [](const Quad& a, const Quad& b) { return a.depth > b.depth; });
    // Width 0 is a cosmetic one-pixel pen; with the mesh off each outline takes the fill colour.
    const QPen mesh(QColor(60, 60, 60), 0);
    for (const Quad& q : quads) {
        const QColor color = ColorOf(q.level);
        painter.setBrush(color);
        painter.setPen(mesh_ ? mesh : QPen(color));
        painter.drawPolygon(q.poly);
    }
    painter.setPen(Qt::black);
    // The X caption goes bottom centre, Z top left and Y top right, all outside the projection.
    painter.drawText(QRectF(0, h - 20, w, 20), Qt::AlignCenter, caption_x_);
    painter.drawText(QRectF(4, 4, w / 3, 20), Qt::AlignLeft, caption_z_);
    painter.drawText(QRectF(w * 2 / 3, 4, w / 3 - 4, 20), Qt::AlignRight, caption_y_);
}
