#pragma once
// A 2-D chart of marks: each mark has a colour, a kind (0 tiny dot, 1 small square, 14 large
// circle, 26 huge circle) and a place; lines are drawn with move-to and draw-to, each draw-to a
// segment in the pen's colour. Marks and segments are the chart's items, kept until cleared or
// removed oldest first; StartItem groups what follows it into one item (a syllable's mark and the
// line into it go together). With a limit of marks set, the oldest go first. Ranges are set
// without grid lines; the mouse zooms by dragging (up: in, down: out, about the pressed point),
// pans, or zooms to a rectangle it draws (a double click goes back to the range last set). Items
// added are shown at the next Redraw, so a window adds thousands and draws once. One Qt Charts
// series serves each colour and kind of mark; the segments are painted over the plot. The series
// live as long as the chart: clearing empties them, and the marks drawn after it take them again
// in the order the chart holds them, so a chart cleared and redrawn at every file or frame keeps
// the same series and its memory stays where it was.
//
// Shared by the clustering window, the feature-map window and the live window with slave
// channels.
#include <QChartView>
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

class QScatterSeries;
class QValueAxis;

class TMarkChart : public QChartView {
    Q_OBJECT
public:
    enum class MouseAction { DragZoom, Pan, ZoomWindow };

    explicit TMarkChart(QWidget* parent = nullptr);
    ~TMarkChart() override;

    // A Windows colour value (0x00BBGGRR) as a colour.
    static QRgb FromBgr(uint32_t bgr);

    // The shown range; it also becomes the range a double click returns to.
    void SetRange(double x_min, double x_max, double y_min, double y_max);
    QRectF Range() const;  // x, y of the lower-left corner, width, height
    void SetMouseAction(MouseAction action);
    MouseAction mouseAction() const { return action_; }

    // A mark, shown at the next Redraw.
    void MarkAt(QRgb colour, int kind, double x, double y);
    // The pen moves to (x, y) and takes a colour; DrawTo draws a segment from the pen to
    // (x, y) and moves the pen there (from (x, y) itself when the pen never moved).
    void MoveTo(QRgb colour, double x, double y);
    void DrawTo(double x, double y);
    // The marks and segments added from here to the next StartItem are one item. Without it,
    // every mark and every segment is an item of its own.
    void StartItem();
    // At most `marks` marks are kept (0: no limit): a new mark beyond it removes the oldest
    // items until it is kept.
    void SetMaxMarks(int marks);
    // Removes the `count` oldest items (shown at the next Redraw).
    void RemoveOldest(int count);
    // The pen width of lines, the ones drawn and those to come.
    void SetLineWidth(int width);
    // Removes every mark and line (shown at once); the chart's series stay, emptied, for the
    // marks that follow.
    void ClearGraph();
    // Shows what was added since the last Redraw.
    void Redraw();

    int MarkCount() const { return mark_count_; }
    int MarkCount(QRgb colour) const;
    // The line segments kept, of every colour or of one.
    int SegmentCount() const { return segment_count_; }
    int SegmentCount(QRgb colour) const;
    int LineWidth() const { return line_width_; }
    // The items kept.
    int ItemCount() const { return item_count_; }
    // The marks of a colour and kind, oldest first.
    std::vector<QPointF> Marks(QRgb colour, int kind) const;

    // Saves the chart as an image file (the format follows the name's suffix, BMP without
    // one); false when it cannot be written.
    bool SaveImage(const QString& path);

protected:
    void drawForeground(QPainter* painter, const QRectF& rect) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct MarkSeries {
        QScatterSeries* series = nullptr;
        std::deque<QPointF> points;
        bool dirty = false;
    };
    using Key = std::pair<QRgb, int>;
    // A kept mark (its series' key) or segment, oldest first; `first` starts an item.
    struct Entry {
        enum class Type : uint8_t { Mark, Segment, Empty } type;
        bool first;
        QRgb colour;
        int kind;
        QPointF from, to;
    };
    // A series of the chart and the colour and kind it is drawn in.
    struct Slot {
        QScatterSeries* series;
        Key key;
    };
    MarkSeries& SeriesFor(QRgb colour, int kind);
    void Attach(class QAbstractSeries* series);
    void Add(Entry entry);

    QValueAxis* x_axis_;
    QValueAxis* y_axis_;
    // Every series the chart holds, in the chart's order (the later drawn over the earlier);
    // the first `slots_used_` serve the keys of marks_, the others are empty.
    std::vector<Slot> slots_;
    size_t slots_used_ = 0;
    std::map<Key, MarkSeries> marks_;
    std::deque<Entry> entries_;
    int mark_count_ = 0, segment_count_ = 0, item_count_ = 0;
    bool grouped_ = false;     // StartItem was called since the chart was last emptied
    bool item_pending_ = false;  // the next entry starts an item
    bool has_pen_ = false;
    QRgb pen_colour_ = 0;
    QPointF pen_;
    int max_marks_ = 0;
    int line_width_ = 1;
    QRectF home_;
    MouseAction action_ = MouseAction::DragZoom;
    bool dragging_ = false;
    QPointF press_;
    QPointF last_;
    QRectF press_range_;
    QPointF anchor_;  // the value under the pressed point
};
