/*
 * Converts the engine's Rgb32Picture into a QImage, either by copying it row by row or by handing
 * its pixel vector to the image, and gives TImageControl its picture setter, painting and
 * mouse-press signal. A picture set on the control goes through the QImage overload of SetPicture,
 * which stores it and asks for a repaint. paintEvent then draws the stored image at the control's
 * top-left corner.
 */
#include "engine/ui/image_control.h"

#include <QMouseEvent>
#include <QPainter>

#include <cstring>
#include <utility>
#include <vector>

QImage ToQImage(const Rgb32Picture& picture)
{
    if (picture.IsNull())
        return QImage();
    QImage image(picture.width, picture.height, QImage::Format_RGB32);
    // This is the byte count of one row at four bytes per pixel. Copying one row at a time leaves
    // any row padding to each of QImage's scan lines.
    const size_t bytes = sizeof(uint32_t) * static_cast<size_t>(picture.width);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(image.scanLine(y), picture.Line(y), bytes);
    return image;
}

QImage ToQImage(Rgb32Picture&& picture)
{
    if (picture.IsNull())
        return QImage();
    // The moved vector lives on the heap, so its buffer stays where it is while the QImage points
    // into it. The deleter passed below frees the vector when the image's data is released.
    auto* pixels = new std::vector<uint32_t>(std::move(picture.pixels));
    const int width = picture.width, height = picture.height;
    // Resetting leaves the given-up picture empty rather than keeping its size without pixels.
    picture = Rgb32Picture();
    // The stride is 4 × width bytes, so the rows are packed one after another in the vector.
    return QImage(
        reinterpret_cast<uchar*>(pixels->data()), width, height,
        static_cast<qsizetype>(sizeof(uint32_t)) * width, QImage::Format_RGB32,
        [](void* kept) { delete static_cast<std::vector<uint32_t>*>(kept); }, pixels);
}

TImageControl::TImageControl(QWidget* parent) : QWidget(parent) {}

void TImageControl::SetPicture(const Rgb32Picture& picture)
{
    SetPicture(ToQImage(picture));
}

void TImageControl::SetPicture(const QImage& picture)
{
    picture_ = picture;
    update();
}

void TImageControl::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
}

void TImageControl::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // The press position is rounded to whole widget pixels. QWidget then handles the press as
    // well.
    emit mouseDown(event->button(), event->modifiers(), p.x(), p.y());
    QWidget::mousePressEvent(event);
}
