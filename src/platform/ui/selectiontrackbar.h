#pragma once
// A horizontal track bar that paints a selection range (start..end, 0 end: none) and reports
// Enter and Escape key down and up, the keyboard's auto-repeat included; its groove can take a
// colour (the brush of the time control).
#include <QColor>
#include <QSlider>

class SelectionTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit SelectionTrackBar(QWidget* parent = nullptr);

    void SetSelection(int start, int end);
    int SelStart() const { return sel_start_; }
    int SelEnd() const { return sel_end_; }
    void SetBrush(const QColor& colour);
    QColor Brush() const { return brush_; }

signals:
    // key is Qt::Key_Return (Enter of either kind) or Qt::Key_Escape.
    void keyDown(int key, bool autoRepeat);
    void keyUp(int key, bool autoRepeat);
    void entered();
    void left();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int sel_start_ = 0;
    int sel_end_ = 0;
    QColor brush_;
};
