/*
 * Keeps a queue of points, each a mark, a pen move or a line end, stamped with the data colour
 * current when it was added, and paints them as an orthographic 3-D chart. Add is the single way
 * in: MarkAt, MoveTo and DrawTo feed it, and StartItem groups what follows into one item that
 * RemoveFirst takes away whole. Paint serves paintEvent, Render and SaveImage alike: when the
 * automatic scale is on it first refits low_ and high_, then builds one View from scale, angles,
 * pan and zoom and maps every point through it. Project uses the same View without refitting.
 */
#include "platform/ui/charts/scatter3d.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

TScatter3D::TScatter3D(QWidget* parent) : QWidget(parent)
{
    // Paint fills the whole area with the chart colour itself, so the widget does not fill it
    // first.
    setAutoFillBackground(false);
    setMinimumSize(120, 120);
}

void TScatter3D::Clear()
{
    // Clear also ends grouping: points added after it are items one by one until StartItem is
    // called again.
    items_.clear();
    item_count_ = 0;
    grouped_ = item_pending_ = false;
    update();
}

void TScatter3D::MakeVisible()
{
    // Only schedules a repaint; Add does not, so points added in a batch appear together here.
    update();
}

void TScatter3D::Add(Kind type, int kind, double x, double y, double z)
{
    // A point starts an item when grouping is off, when StartItem came just before, or when the
    // queue is empty. Example: StartItem, MoveTo, DrawTo, DrawTo gives three entries and one item;
    // the same calls without StartItem give three items.
    const bool first = !grouped_ || item_pending_ || items_.empty();
    item_pending_ = false;
    if (first)
        ++item_count_;
    // The first flag marks where an item begins, which is how RemoveFirst knows how much to pop.
    items_.push_back({type, kind, data_colour_, x, y, z, first});
}

void TScatter3D::StartItem()
{
    // grouped_ stays on until Clear, so after one StartItem ungrouped points join the current
    // item.
    grouped_ = true;
    item_pending_ = true;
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
    // On an empty queue nothing changes. The front entry is popped, then every following entry not
    // flagged first, so the front always stays an item start and the count drops by exactly one.
    if (items_.empty())
        return;
    do
        items_.pop_front();
    while (!items_.empty() && !items_.front().first);
    --item_count_;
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
    // An axis outside 0..2 is ignored, but the chart is still repainted.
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
    // FitScale on an empty queue returns early, so the ranges held before stay.
    if (auto_scale_ && !on)
        FitScale();  // the scale reached so far stays
    auto_scale_ = on;
    update();
}

void TScatter3D::SetRange(int axis, double low, double high)
{
    // Rejects an axis outside 0..2 and bounds that are equal, reversed or NaN (NaN makes the
    // comparison false). An accepted range turns the automatic scale off, or the next Paint would
    // overwrite it.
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

// Const with mutable ranges so that the const Paint can refit. Coordinates that are not finite are
// ignored axis by axis.
void TScatter3D::FitScale() const
{
    if (items_.empty())
        return;
    // Sentinels: an axis that meets no finite value ends with lo above hi.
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
        // Such an axis falls back to -1..1.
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

void TScatter3D::SetPan(QPointF offset)
{
    pan_ = offset;
    update();
}

void TScatter3D::SetZoom(double factor)
{
    // Zero, negative or non-finite factors are ignored; the range 0.05..50 is the same as for
    // mouse zoom.
    if (std::isfinite(factor) && factor > 0)
        zoom_ = std::clamp(factor, 0.05, 50.0);
    update();
}

// Worked out once per drawing rather than once per point.
TScatter3D::View TScatter3D::MakeView(QSize size) const
{
    View v;
    for (size_t a = 0; a < 3; ++a) {
        v.low[a] = low_[a];
        v.span[a] = high_[a] - low_[a];
    }
    // Turn about X, then Y, then Z: one matrix for every point.
    const double rx = angles_[0] * M_PI / 180, ry = angles_[1] * M_PI / 180,
                 rz = angles_[2] * M_PI / 180;
    const double cx = std::cos(rx), sx = std::sin(rx), cy = std::cos(ry), sy = std::sin(ry),
                 cz = std::cos(rz), sz = std::sin(rz);
    const double X[3][3] = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
    const double Y[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
    const double Z[3][3] = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
    // YX = Y times X, then m = Z times YX; applied to a column vector, the X turn acts first.
    double YX[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            YX[i][j] = 0;
            for (int k = 0; k < 3; ++k)
                YX[i][j] += Y[i][k] * X[k][j];
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            v.m[i][j] = 0;
            for (int k = 0; k < 3; ++k)
                v.m[i][j] += Z[i][k] * YX[k][j];
        }
    // The turned unit cube fits within a sphere of radius sqrt(3).
    v.r = std::min(size.width(), size.height()) / 2.0 / 1.8 * zoom_;
    v.cx = size.width() / 2.0 + pan_.x();
    v.cy = size.height() / 2.0 + pan_.y();
    return v;
}

std::array<double, 3> TScatter3D::View::Turn(double x, double y, double z) const
{
    // Each coordinate is mapped from its range onto -1..1: with low 0 and high 10, x = 7.5 gives
    // 0.5. The third result is the depth that the face culling in Paint sums.
    const double u[3] = {(x - low[0]) / span[0] * 2 - 1, (y - low[1]) / span[1] * 2 - 1,
                         (z - low[2]) / span[2] * 2 - 1};
    return {m[0][0] * u[0] + m[0][1] * u[1] + m[0][2] * u[2],
            m[1][0] * u[0] + m[1][1] * u[1] + m[1][2] * u[2],
            m[2][0] * u[0] + m[2][1] * u[1] + m[2][2] * u[2]};
}

QPointF TScatter3D::View::Point(double x, double y, double z) const
{
    const auto u = Turn(x, y, z);
    // Screen y grows downward, so the turned y is subtracted.
    return {cx + u[0] * r, cy - u[1] * r};
}

QPointF TScatter3D::Project(double x, double y, double z, QSize size) const
{
    // No refit here: the point lands where the ranges of the last Paint or fit put it.
    return MakeView(size).Point(x, y, z);
}

void TScatter3D::Paint(QPainter& p, QSize size) const
{
    if (auto_scale_)
        FitScale();
    p.fillRect(QRect(QPoint(0, 0), size), QColor(chart_colour_));
    const View view = MakeView(size);
    const double c[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                            {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    // Corner coordinate -1 gives the axis's low value and 1 its high one, so the box corners are
    // the corners of the data range.
    auto at = [&](int i, size_t a) { return low_[a] + (c[i][a] + 1) / 2 * (high_[a] - low_[a]); };
    auto corner = [&](int i) { return view.Point(at(i, 0), at(i, 1), at(i, 2)); };
    if (box_ == BoundBox::Faces) {
        // The three faces behind the items: those whose centre lies farthest from the viewer.
        const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                 {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
        p.setPen(QColor(128, 128, 128));
        for (const auto& f : faces) {
            double depth = 0;
            for (int k : f)
                depth += view.Turn(at(k, 0), at(k, 1), at(k, 2))[2];
            // A face whose four turned depths sum above zero is skipped; a face seen edge on (sum
            // zero) is still drawn.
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
    // Corners 1, 3 and 4 differ from corner 0 only in x, y and z respectively, so these are the
    // three axis ends.
    const QPointF ends[3] = {corner(1), corner(3), corner(4)};
    for (size_t a = 0; a < 3; ++a) {
        p.drawLine(o, ends[a]);
        if (!names_[a].isEmpty())
            p.drawText(ends[a] + QPointF(3, -3), names_[a]);
    }
    // Lines in runs of one colour, each run drawn as one polyline.
    QPolygonF run;
    // A run gathers consecutive Draw points of one colour, drawn together by flush.
    QRgb run_colour = 0;
    auto flush = [&] {
        if (run.size() >= 2) {
            p.setPen(QColor(run_colour));
            p.drawPolyline(run);
        }
        run.clear();
    };
    QPointF last;
    bool have_last = false;
    for (const Item& it : items_) {
        const QPointF q = view.Point(it.x, it.y, it.z);
        switch (it.type) {
        case Kind::Move:
            flush();
            last = q;
            have_last = true;
            break;
        case Kind::Draw:
            // A Draw with no earlier Move or Draw only sets the pen position.
            if (have_last) {
                // A colour change starts a new run at the previous point, so consecutive segments
                // still meet.
                if (run.isEmpty() || it.colour != run_colour) {
                    flush();
                    run_colour = it.colour;
                    run << last;
                }
                run << q;
            }
            last = q;
            have_last = true;
            break;
        case Kind::Mark: {
            // A mark ends the current run but leaves last alone, so a Draw after a mark continues
            // from the point before the mark.
            flush();
            const QColor colour(it.colour);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            // Kind 26 is a circle of radius 5.5, 14 one of radius 3.5, 1 a 3 x 3 square around the
            // point, and any other kind a 1.5-pixel square at the point.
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
    // Draws the run still open after the last item.
    flush();
}

QImage TScatter3D::Render(QSize size) const
{
    // The image starts uninitialised; Paint covers it with the chart colour before drawing
    // anything.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    Paint(p, size);
    return image;
}

bool TScatter3D::SaveImage(const QString& path) const
{
    const QString suffix = QFileInfo(path).suffix();
    // Without a suffix the format is BMP; otherwise a null format lets QImage choose by the
    // suffix. The picture has the widget's current size, and the result is false when writing
    // fails.
    return Render(size()).save(path, suffix.isEmpty() ? "BMP" : nullptr);
}

void TScatter3D::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Paint(p, size());
}

void TScatter3D::mousePressEvent(QMouseEvent* event)
{
    // The drag handler works from differences against this position.
    press_ = event->position();
}

void TScatter3D::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // press_ moves on at every event, so each event applies only the step since the previous one.
    const QPointF d = event->position() - press_;
    press_ = event->position();
    switch (mouse_mode_) {
    case MouseMode::Rotate:
        // Dragging turns the view: sideways about Y, up and down about X.
        angles_[1] += d.x() * 0.5;
        angles_[0] += d.y() * 0.5;
        break;
    case MouseMode::Pan:
        pan_ += d;
        break;
    case MouseMode::Zoom:
        // Up enlarges, down shrinks.
        zoom_ = std::clamp(zoom_ * std::exp(-d.y() * 0.01), 0.05, 50.0);
        break;
    }
    update();
}
