#pragma once
// TImageControl, the image control of the windows: it holds one picture (a feature image renders
// into it), shows it unscaled or stretched, draws on it, and announces a mouse press with
// the button, the modifiers and the position in picture coordinates.
//
// ToQImage: the engine's pictures as the windows show them.
#include "engine/feature_image.h"

#include <QColor>
#include <QImage>
#include <QWidget>

class TImageControl : public QWidget, public CKX_ImageControl {
    Q_OBJECT
public:
    explicit TImageControl(QWidget* parent = nullptr);

    // The engine's picture, shown as a copy.
    void SetPicture(const Rgb32Picture& picture) override;
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }

    // Size and scaling. With auto-size the control takes its picture's size and keeps it (a
    // new picture resizes it) until auto-size is turned off. With stretch the picture is
    // scaled to the control's size; without, it stands unscaled at the top-left corner.
    bool AutoSize() const { return auto_size_; }
    void SetAutoSize(bool on);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool on);
    QSize sizeHint() const override;

    // The canvas: drawing goes into the picture itself, so copies of the picture and a saved
    // picture show it, until a new picture replaces it. Coordinates are the picture's; parts
    // outside it are cut off. Drawing on an empty control first gives it a white picture of
    // its own size. Pen, brush and font stay as set (black pen of width 1, white brush, the
    // control's font in black) for later drawing.
    void SetPenColor(const QColor& color) { pen_color_ = color; }
    QColor PenColor() const { return pen_color_; }
    void SetPenWidth(int width) { pen_width_ = width < 1 ? 1 : width; }
    void SetBrushColor(const QColor& color) { brush_color_ = color; }
    QColor BrushColor() const { return brush_color_; }
    void SetFontSize(int points) { font_points_ = points; }
    void SetFontColor(const QColor& color) { font_color_ = color; }
    QPoint PenPosition() const { return pen_pos_; }
    void MoveTo(int x, int y) { pen_pos_ = QPoint(x, y); }
    // A line from the pen position to (x, y), which is left out; the pen then stands there.
    void LineTo(int x, int y);
    void Line(int x1, int y1, int x2, int y2);
    // Rectangles span columns x1 .. x2 - 1 and rows y1 .. y2 - 1 (either corner first).
    // FillRect fills with the brush; Rectangle fills with the brush and outlines with the pen.
    void FillRect(int x1, int y1, int x2, int y2);
    void Rectangle(int x1, int y1, int x2, int y2);
    // Text in the font's colour on the brush's colour, its top-left corner at (x, y).
    void TextOut(int x, int y, const QString& text);
    // The width in pixels that TextOut gives the text.
    int TextWidth(const QString& text) const;
    // Gives the picture a new size: what fits stays, new parts are white.
    void SetPictureSize(int width, int height);

    // The picture's pixel under a point of the control (the control's own point while it has
    // no picture), kept inside the picture.
    QPoint ToPicture(const QPointF& point) const;

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    // The pointer moved (with the buttons held); also while it is outside the control, when
    // a button was pressed over it. Positions are the picture's, as for mouseDown.
    void mouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Pointer moves without a button are followed once something listens for them.
    void connectNotify(const QMetaMethod& signal) override;

private:
    // The control's font at the size set for text.
    QFont TextFont() const;

    QImage picture_;

    void FitToPicture();
    QImage& Canvas();

    bool auto_size_ = false;
    bool stretch_ = false;
    bool size_held_ = false;
    QColor pen_color_ = Qt::black;
    int pen_width_ = 1;
    QColor brush_color_ = Qt::white;
    int font_points_ = 0;
    QColor font_color_ = Qt::black;
    QPoint pen_pos_;
};

// A 32-bit RGB image of the picture's pixels (a null image for an empty picture): a copy, or,
// from a picture given up, over its own pixels, which the image then keeps.
QImage ToQImage(const Rgb32Picture& picture);
QImage ToQImage(Rgb32Picture&& picture);
