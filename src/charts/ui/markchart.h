#pragma once
// A 2-D chart of marks: each mark has a colour, a kind (0 tiny dot, 1 small square, 14 large
// circle, 26 huge circle) and a place; polylines are drawn with move-to and draw-to. Marks are
// kept until cleared; with a limit set, the oldest go first. Ranges are set without grid lines;
// the mouse zooms by dragging (up: in, down: out, about the pressed point), pans, or zooms to a
// rectangle it draws (a double click goes back to the range last set). Marks added are shown at
// the next Redraw, so a window adds thousands and draws once. One Qt Charts series serves each
// colour and kind.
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

class QLineSeries;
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
    // A new polyline in a colour from (x, y); DrawTo continues the last one.
    void MoveTo(QRgb colour, double x, double y);
    void DrawTo(double x, double y);
    // At most `marks` marks are kept (0: no limit): a new mark beyond it removes the oldest.
    void SetMaxMarks(int marks);
    // Removes the `count` oldest marks (shown at the next Redraw).
    void RemoveOldest(int count);
    // The pen width of lines, the ones drawn and those to come.
    void SetLineWidth(int width);
    // Removes every mark and line (shown at once).
    void ClearGraph();
    // Shows what was added since the last Redraw.
    void Redraw();

    int MarkCount() const { return int(order_.size()); }
    int MarkCount(QRgb colour) const;
    int LineCount() const { return int(lines_.size()); }
    // The marks of a colour and kind, oldest first.
    std::vector<QPointF> Marks(QRgb colour, int kind) const;

    // Saves the chart as an image file (the format follows the name's suffix, BMP without
    // one); false when it cannot be written.
    bool SaveImage(const QString& path);

protected:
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
    MarkSeries& SeriesFor(QRgb colour, int kind);
    void Attach(class QAbstractSeries* series);

    QValueAxis* x_axis_;
    QValueAxis* y_axis_;
    std::map<Key, MarkSeries> marks_;
    std::deque<Key> order_;  // the key of every kept mark, oldest first
    std::vector<QLineSeries*> lines_;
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
