#pragma once
// TImageControl, the image control of the windows: it holds one picture and shows it at its
// top-left corner, unscaled; a feature image renders into it. A mouse press is announced with
// the button, the modifiers and the position in picture coordinates.
//
// ToQImage: the engine's pictures as the windows show them.
#include "engine/feature_image.h"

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

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage picture_;
};

// A 32-bit RGB image of the picture's pixels (a null image for an empty picture): a copy, or,
// from a picture given up, over its own pixels, which the image then keeps.
QImage ToQImage(const Rgb32Picture& picture);
QImage ToQImage(Rgb32Picture&& picture);
