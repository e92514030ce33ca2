/*
 * TMarkChart keeps each mark twice: once in a point deque for its colour and kind, and once in the
 * ordered `entries_` deque, which also holds segments and empty placeholders. Marks reach their Qt
 * scatter series only when Redraw copies the changed deques, while drawForeground paints segments
 * straight from `entries_`. SeriesFor hands out the chart's series in a fixed order, so ClearGraph
 * can empty them and later marks reuse them. RemoveOldest trims whole items from the front,
 * finding where each item ends by its `first` flag. The mouse handlers zoom by dragging or pan,
 * and a double click returns to the range SetRange last stored.
 */
#include "charts/ui/markchart.h"

#include <QChart>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScatterSeries>
#include <QValueAxis>
#include <cmath>

namespace {

// Marker shape and size of a mark kind.
void ShapeOf(int kind, QScatterSeries::MarkerShape& shape, qreal& size)
{
    // Any kind not listed falls to the default: kind 7, for example, gets a circle of size 5.
    switch (kind) {
    case 0:
        shape = QScatterSeries::MarkerShapeRectangle;
        size = 2;
        break;
    case 1:
        shape = QScatterSeries::MarkerShapeRectangle;
        size = 4;
        break;
    case 14:
        shape = QScatterSeries::MarkerShapeCircle;
        size = 7;
        break;
    case 26:
        shape = QScatterSeries::MarkerShapeCircle;
        size = 11;
        break;
    default:
        shape = QScatterSeries::MarkerShapeCircle;
        size = 5;
        break;
    }
}

// A series drawn as marks of this colour and kind.
void StyleSeries(QScatterSeries* series, QRgb colour, int kind)
{
    QScatterSeries::MarkerShape shape;
    qreal size;
    ShapeOf(kind, shape, size);
    series->setMarkerShape(shape);
    series->setMarkerSize(size);
    series->setColor(QColor(colour));
    series->setBorderColor(QColor(colour));
    series->setPen(Qt::NoPen);
}

}  // namespace

// The view takes ownership of the new chart, and addAxis passes each axis to the chart. The
// starting range of x -2..8 and y -4..4 also becomes the home range.
TMarkChart::TMarkChart(QWidget* parent) : QChartView(new QChart, parent)
{
    chart()->legend()->hide();
    chart()->setMargins(QMargins(2, 2, 2, 2));
    x_axis_ = new QValueAxis;
    y_axis_ = new QValueAxis;
    for (QValueAxis* axis : {x_axis_, y_axis_}) {
        axis->setGridLineVisible(false);
        axis->setMinorGridLineVisible(false);
        axis->setLabelFormat(QStringLiteral("%g"));
    }
    chart()->addAxis(x_axis_, Qt::AlignBottom);
    chart()->addAxis(y_axis_, Qt::AlignLeft);
    setRenderHint(QPainter::Antialiasing, false);
    SetRange(-2, 8, -4, 4);
    SetMouseAction(MouseAction::DragZoom);
}

TMarkChart::~TMarkChart() = default;

// Example: 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
QRgb TMarkChart::FromBgr(uint32_t bgr)
{
    return qRgb(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

void TMarkChart::SetRange(double x_min, double x_max, double y_min, double y_max)
{
    x_axis_->setRange(x_min, x_max);
    y_axis_->setRange(y_min, y_max);
    // The rectangle's top holds y_min and its bottom y_max, the reverse of screen use. Range and
    // the double-click handler read it the same way.
    home_ = QRectF(x_min, y_min, x_max - x_min, y_max - y_min);
}

QRectF TMarkChart::Range() const
{
    return QRectF(x_axis_->min(), y_axis_->min(), x_axis_->max() - x_axis_->min(),
                  y_axis_->max() - y_axis_->min());
}

void TMarkChart::SetMouseAction(MouseAction action)
{
    action_ = action;
    // Only ZoomWindow uses Qt's rubber band; DragZoom and Pan are handled in the mouse handlers
    // below.
    setRubberBand(action == MouseAction::ZoomWindow ? QChartView::RectangleRubberBand
                                                    : QChartView::NoRubberBand);
    setDragMode(QGraphicsView::NoDrag);
}

void TMarkChart::Attach(QAbstractSeries* series)
{
    chart()->addSeries(series);
    series->attachAxis(x_axis_);
    series->attachAxis(y_axis_);
}

TMarkChart::MarkSeries& TMarkChart::SeriesFor(QRgb colour, int kind)
{
    // operator[] inserts an empty MarkSeries the first time a key is seen, so `m.series` being
    // null marks a key not yet given a slot.
    MarkSeries& m = marks_[{colour, kind}];
    if (m.series)
        return m;
    // The next series of the chart serves this colour and kind: after a clear, keys take the
    // series in the order they come, so the marks stack as they did when they were first drawn,
    // and a chart redrawn with the same marks keeps every series as it was.
    const Key key{colour, kind};
    // Example: red kind 0 and then blue kind 14 take slots 0 and 1. After a clear, the same marks
    // in the same order reuse both slots without restyling them.
    if (slots_used_ < slots_.size()) {
        Slot& slot = slots_[slots_used_];
        if (slot.key != key) {
            StyleSeries(slot.series, colour, kind);
            slot.key = key;
        }
        m.series = slot.series;
    } else {
        // A new series is appended to the chart, so it is drawn over every earlier one.
        m.series = new QScatterSeries;
        StyleSeries(m.series, colour, kind);
        Attach(m.series);
        slots_.push_back({m.series, key});
    }
    ++slots_used_;
    return m;
}

void TMarkChart::Add(Entry entry)
{
    // Ungrouped, every entry starts its own item. Grouped, only the first entry after StartItem
    // does. An empty deque also forces a start, so the front entry always begins an item, which
    // RemoveOldest relies on.
    entry.first = !grouped_ || item_pending_ || entries_.empty();
    item_pending_ = false;
    if (entry.first)
        ++item_count_;
    entries_.push_back(entry);
}

void TMarkChart::StartItem()
{
    // An item left empty still counts, so that items stay in step with the caller's count.
    if (grouped_ && item_pending_)
        Add({Entry::Type::Empty, true, 0, 0, {}, {}});
    grouped_ = true;
    item_pending_ = true;
}

void TMarkChart::MarkAt(QRgb colour, int kind, double x, double y)
{
    // A non-finite coordinate is dropped whole, with no entry and no count.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    MarkSeries& m = SeriesFor(colour, kind);
    m.points.emplace_back(x, y);
    m.dirty = true;
    Add({Entry::Type::Mark, true, colour, kind, QPointF(x, y), {}});
    ++mark_count_;
    // RemoveOldest removes a whole item, which can hold several marks. Example: with a limit of 3
    // and items of two marks, the fourth mark brings the count to 4, and removing the oldest item
    // leaves 2.
    while (max_marks_ > 0 && mark_count_ > max_marks_)
        RemoveOldest(1);
}

void TMarkChart::RemoveOldest(int count)
{
    for (; count > 0 && !entries_.empty(); --count) {
        // The front entry plus every following entry without `first` make up one item.
        do {
            const Entry& e = entries_.front();
            if (e.type == Entry::Type::Mark) {
                MarkSeries& oldest = marks_[{e.colour, e.kind}];
                if (!oldest.points.empty())
                    oldest.points.pop_front();
                oldest.dirty = true;
                --mark_count_;
            } else if (e.type == Entry::Type::Segment) {
                --segment_count_;
            }
            entries_.pop_front();
        } while (!entries_.empty() && !entries_.front().first);
        --item_count_;
    }
}

void TMarkChart::SetLineWidth(int width)
{
    // A width below 1 is raised to 1.
    line_width_ = std::max(1, width);
    viewport()->update();
}

void TMarkChart::MoveTo(QRgb colour, double x, double y)
{
    pen_colour_ = colour;
    pen_ = QPointF(x, y);
    has_pen_ = true;
}

void TMarkChart::DrawTo(double x, double y)
{
    // A DrawTo before any MoveTo records a zero-length black segment at (x, y) and counts it.
    if (!has_pen_)
        MoveTo(qRgb(0, 0, 0), x, y);
    const QPointF to(x, y);
    // A non-finite end adds no segment, yet the pen still moves there, so the next segment is
    // skipped too and the line breaks.
    if (std::isfinite(x) && std::isfinite(y) && std::isfinite(pen_.x()) && std::isfinite(pen_.y())) {
        Add({Entry::Type::Segment, true, pen_colour_, 0, pen_, to});
        ++segment_count_;
    }
    pen_ = to;
}

void TMarkChart::SetMaxMarks(int marks) { max_marks_ = std::max(0, marks); }

void TMarkChart::ClearGraph()
{
    // The series are emptied, not removed. A series taken out of a chart leaves its drawing
    // (some 2 kB a mark) to be deleted when the program next returns to its event loop; a chart
    // cleared and redrawn many times before that (a batch of redraws in one handler, a window
    // driven step by step) grew by megabytes a redraw, and making a thousand marks' items anew
    // at every redraw cost time as well.
    for (auto& [key, m] : marks_)
        if (m.series->count() > 0)
            m.series->clear();
    // Only the map is dropped; `slots_` keeps every series. With `slots_used_` back at 0, the next
    // SeriesFor calls take slot 0 onwards.
    marks_.clear();
    slots_used_ = 0;
    entries_.clear();
    mark_count_ = segment_count_ = item_count_ = 0;
    // With `grouped_` false, entries are single items again until StartItem is called.
    grouped_ = item_pending_ = has_pen_ = false;
    viewport()->update();
}

void TMarkChart::drawForeground(QPainter* painter, const QRectF& rect)
{
    QChartView::drawForeground(painter, rect);
    if (segment_count_ == 0)
        return;
    // The segments over the plot, in the scene's coordinates, one colour run at a time.
    const QRectF plot = chart()->mapToScene(chart()->plotArea()).boundingRect();
    // xs and ys are pixels per axis unit. Example: a plot 500 pixels wide over -2..8 gives xs =
    // 50, so x = 0 lands 100 pixels from the left. A zero-width range makes the scale infinite,
    // and the painting is skipped.
    const double x0 = x_axis_->min(), xs = plot.width() / (x_axis_->max() - x_axis_->min());
    const double y0 = y_axis_->min(), ys = plot.height() / (y_axis_->max() - y_axis_->min());
    if (!std::isfinite(xs) || !std::isfinite(ys))
        return;
    auto place = [&](const QPointF& p) {
        // Scene y grows downward, so values are measured up from the plot's bottom edge.
        return QPointF(plot.left() + (p.x() - x0) * xs, plot.bottom() - (p.y() - y0) * ys);
    };
    painter->save();
    painter->setClipRect(plot);
    painter->setRenderHint(QPainter::Antialiasing, false);
    std::vector<QLineF> run;
    QRgb colour = 0;
    auto flush = [&] {
        if (run.empty())
            return;
        QPen pen{QColor(colour)};
        pen.setWidth(line_width_);
        painter->setPen(pen);
        painter->drawLines(run.data(), int(run.size()));
        run.clear();
    };
    for (const Entry& e : entries_) {
        if (e.type != Entry::Type::Segment)
            continue;
        // Consecutive segments of one colour are batched into one drawLines call. Runs keep the
        // order of `entries_`, so later segments paint over earlier ones.
        if (e.colour != colour) {
            flush();
            colour = e.colour;
        }
        run.emplace_back(place(e.from), place(e.to));
    }
    flush();
    painter->restore();
}

void TMarkChart::Redraw()
{
    for (auto& [key, m] : marks_)
        if (m.dirty) {
            // Only series whose points changed are replaced, each with a full copy of its deque.
            m.series->replace(QList<QPointF>(m.points.begin(), m.points.end()));
            m.dirty = false;
        }
    viewport()->update();
}

int TMarkChart::SegmentCount(QRgb colour) const
{
    int n = 0;
    for (const Entry& e : entries_)
        if (e.type == Entry::Type::Segment && e.colour == colour)
            ++n;
    return n;
}

int TMarkChart::MarkCount(QRgb colour) const
{
    int n = 0;
    for (const auto& [key, m] : marks_)
        if (key.first == colour)
            n += int(m.points.size());
    return n;
}

std::vector<QPointF> TMarkChart::Marks(QRgb colour, int kind) const
{
    auto it = marks_.find({colour, kind});
    if (it == marks_.end())
        return {};
    return {it->second.points.begin(), it->second.points.end()};
}

bool TMarkChart::SaveImage(const QString& path)
{
    // Pending marks are pushed to their series first so they appear in the grabbed image.
    Redraw();
    const QString suffix = QFileInfo(path).suffix();
    // A null format lets Qt choose the format from the file suffix.
    return grab().save(path, suffix.isEmpty() ? "BMP" : nullptr);
}

void TMarkChart::mousePressEvent(QMouseEvent* event)
{
    // ZoomWindow presses and non-left buttons go to QChartView, which runs the rubber band.
    if (action_ == MouseAction::ZoomWindow || event->button() != Qt::LeftButton) {
        QChartView::mousePressEvent(event);
        return;
    }
    dragging_ = true;
    press_ = last_ = event->position();
    press_range_ = Range();
    // The press point is turned from widget to scene to chart coordinates and then to axis values,
    // so the zoom can hold that value fixed.
    anchor_ = chart()->mapToValue(chart()->mapFromScene(mapToScene(press_.toPoint())));
    event->accept();
}

void TMarkChart::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) {
        QChartView::mouseMoveEvent(event);
        return;
    }
    const QPointF now = event->position();
    if (action_ == MouseAction::Pan) {
        const QPointF d = now - last_;
        chart()->scroll(-d.x(), d.y());
    } else {
        // Up zooms in, down out, about the point pressed.
        const double factor = std::exp((now.y() - press_.y()) / 100.0);
        const QPointF anchor = anchor_;
        const QRectF r = press_range_;
        // Each side's distance from the anchor is scaled, so the anchor stays fixed. Example:
        // anchor x = 3, range -2..8 and factor 2 give -7..13.
        const double x0 = anchor.x() - (anchor.x() - r.left()) * factor;
        const double x1 = anchor.x() + (r.right() - anchor.x()) * factor;
        const double y0 = anchor.y() - (anchor.y() - r.top()) * factor;
        const double y1 = anchor.y() + (r.bottom() - anchor.y()) * factor;
        // A factor that underflows to 0 or is not a number leaves the range as it was.
        if (x1 > x0 && y1 > y0) {
            x_axis_->setRange(x0, x1);
            y_axis_->setRange(y0, y1);
        }
    }
    last_ = now;
    event->accept();
}

void TMarkChart::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging_) {
        QChartView::mouseReleaseEvent(event);
        return;
    }
    dragging_ = false;
    event->accept();
}

void TMarkChart::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click restores the home range in every mouse mode.
    x_axis_->setRange(home_.left(), home_.right());
    y_axis_->setRange(home_.top(), home_.bottom());
    event->accept();
}
