#pragma once
// TImageControl, the image control of the windows: it holds one picture and shows it at its
// top-left corner, unscaled; a feature image renders into it. A mouse press is announced with
// the button, the modifiers and the position in picture coordinates.
#include "engine/feature_image.h"

#include <QImage>
#include <QWidget>

class TImageControl : public QWidget, public CKX_ImageControl {
    Q_OBJECT
public:
    explicit TImageControl(QWidget* parent = nullptr);

    void SetPicture(const QImage& picture) override;
    const QImage& Picture() const { return picture_; }

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage picture_;
};
