#include "platform/ui/charts/scatter3d.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

TScatter3D::TScatter3D(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(false);
    setMinimumSize(120, 120);
}

void TScatter3D::Clear()
{
    items_.clear();
    update();
}

void TScatter3D::MakeVisible()
{
    update();
}

void TScatter3D::Add(Kind type, int kind, double x, double y, double z)
{
    items_.push_back({type, kind, data_colour_, x, y, z});
}

void TScatter3D::MarkAt(double x, double y, double z, int kind)
{
    Add(Kind::Mark, kind, x, y, z);
}

void TScatter3D::MoveTo(double x, double y, double z)
{
    Add(Kind::Move, 0, x, y, z);
}

void TScatter3D::DrawTo(double x, double y, double z)
{
    Add(Kind::Draw, 0, x, y, z);
}

void TScatter3D::RemoveFirst()
{
    if (!items_.empty())
        items_.pop_front();
}

void TScatter3D::SetChartColor(QRgb colour)
{
    chart_colour_ = colour;
    update();
}

void TScatter3D::SetAxisNames(const QString& x, const QString& y, const QString& z)
{
    names_ = {x, y, z};
    update();
}

void TScatter3D::SetAxisName(int axis, const QString& name)
{
    if (axis >= 0 && axis < 3)
        names_[size_t(axis)] = name;
    update();
}

void TScatter3D::SetViewAngles(double x, double y, double z)
{
    angles_ = {x, y, z};
    update();
}

void TScatter3D::SetAutoScale(bool on)
{
    if (auto_scale_ && !on)
        FitScale();  // the scale reached so far stays
    auto_scale_ = on;
    update();
}

void TScatter3D::SetRange(int axis, double low, double high)
{
    if (axis < 0 || axis > 2 || !(high > low))
        return;
    auto_scale_ = false;
    low_[size_t(axis)] = low;
    high_[size_t(axis)] = high;
    update();
}

void TScatter3D::SetBoundBox(BoundBox box)
{
    box_ = box;
    update();
}

void TScatter3D::FitScale() const
{
    if (items_.empty())
        return;
    std::array<double, 3> lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    for (const Item& it : items_) {
        const double v[3] = {it.x, it.y, it.z};
        for (size_t a = 0; a < 3; ++a)
            if (std::isfinite(v[a])) {
                lo[a] = std::min(lo[a], v[a]);
                hi[a] = std::max(hi[a], v[a]);
            }
    }
    for (size_t a = 0; a < 3; ++a) {
        if (lo[a] > hi[a]) {
            lo[a] = -1;
            hi[a] = 1;
        } else if (hi[a] - lo[a] < 1e-9) {
            lo[a] -= 1;
            hi[a] += 1;
        }
    }
    low_ = lo;
    high_ = hi;
}

std::array<double, 3> TScatter3D::Unit(double x, double y, double z) const
{
    const double v[3] = {x, y, z};
    std::array<double, 3> u{};
    for (size_t a = 0; a < 3; ++a)
        u[a] = (v[a] - low_[a]) / (high_[a] - low_[a]) * 2 - 1;
    // Turn about X, then Y, then Z.
    const double rx = angles_[0] * M_PI / 180, ry = angles_[1] * M_PI / 180,
                 rz = angles_[2] * M_PI / 180;
    double px = u[0], py = u[1], pz = u[2];
    double t = py * std::cos(rx) - pz * std::sin(rx);
    pz = py * std::sin(rx) + pz * std::cos(rx);
    py = t;
    t = px * std::cos(ry) + pz * std::sin(ry);
    pz = -px * std::sin(ry) + pz * std::cos(ry);
    px = t;
    t = px * std::cos(rz) - py * std::sin(rz);
    py = px * std::sin(rz) + py * std::cos(rz);
    px = t;
    return {px, py, pz};
}

QPointF TScatter3D::Project(double x, double y, double z, QSize size) const
{
    const auto u = Unit(x, y, z);
    // The turned unit cube fits within a sphere of radius sqrt(3).
    const double r = std::min(size.width(), size.height()) / 2.0 / 1.8;
    return {size.width() / 2.0 + u[0] * r, size.height() / 2.0 - u[1] * r};
}

void TScatter3D::Paint(QPainter& p, QSize size) const
{
    if (auto_scale_)
        FitScale();
    p.fillRect(QRect(QPoint(0, 0), size), QColor(chart_colour_));
    const double c[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                            {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    auto corner = [&](int i) {
        return Project(low_[0] + (c[i][0] + 1) / 2 * (high_[0] - low_[0]),
                       low_[1] + (c[i][1] + 1) / 2 * (high_[1] - low_[1]),
                       low_[2] + (c[i][2] + 1) / 2 * (high_[2] - low_[2]), size);
    };
    if (box_ == BoundBox::Faces) {
        // The three faces behind the items: those whose centre lies farthest from the viewer.
        const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                 {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
        p.setPen(QColor(128, 128, 128));
        for (const auto& f : faces) {
            double depth = 0;
            for (int k : f)
                depth += Unit(low_[0] + (c[k][0] + 1) / 2 * (high_[0] - low_[0]),
                              low_[1] + (c[k][1] + 1) / 2 * (high_[1] - low_[1]),
                              low_[2] + (c[k][2] + 1) / 2 * (high_[2] - low_[2]))[2];
            if (depth > 0)
                continue;
            QPolygonF poly;
            for (int k : f)
                poly << corner(k);
            p.setBrush(QColor(232, 232, 240));
            p.drawPolygon(poly);
        }
    }
    // The axes from the low corner, with their names.
    p.setPen(QColor(0, 0, 0));
    const QPointF o = corner(0);
    const QPointF ends[3] = {corner(1), corner(3), corner(4)};
    for (size_t a = 0; a < 3; ++a) {
        p.drawLine(o, ends[a]);
        if (!names_[a].isEmpty())
            p.drawText(ends[a] + QPointF(3, -3), names_[a]);
    }
    QPointF last;
    bool have_last = false;
    for (const Item& it : items_) {
        const QPointF q = Project(it.x, it.y, it.z, size);
        const QColor colour(it.colour);
        switch (it.type) {
        case Kind::Move:
            last = q;
            have_last = true;
            break;
        case Kind::Draw:
            if (have_last) {
                p.setPen(colour);
                p.drawLine(last, q);
            }
            last = q;
            have_last = true;
            break;
        case Kind::Mark: {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            switch (it.kind) {
            case 26:
                p.drawEllipse(q, 5.5, 5.5);
                break;
            case 14:
                p.drawEllipse(q, 3.5, 3.5);
                break;
            case 1:
                p.fillRect(QRectF(q.x() - 1, q.y() - 1, 3, 3), colour);
                break;
            default:
                p.fillRect(QRectF(q.x(), q.y(), 1.5, 1.5), colour);
                break;
            }
            break;
        }
        }
    }
}

QImage TScatter3D::Render(QSize size) const
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    Paint(p, size);
    return image;
}

bool TScatter3D::SaveImage(const QString& path) const
{
    const QString suffix = QFileInfo(path).suffix();
    return Render(size()).save(path, suffix.isEmpty() ? "BMP" : nullptr);
}

void TScatter3D::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Paint(p, size());
}

void TScatter3D::mousePressEvent(QMouseEvent* event)
{
    press_ = event->position();
}

void TScatter3D::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Dragging turns the view: sideways about Y, up and down about X.
    const QPointF d = event->position() - press_;
    press_ = event->position();
    angles_[1] += d.x() * 0.5;
    angles_[0] += d.y() * 0.5;
    update();
}
