/*
 * Paints PictureLabel's picture into its contents rectangle in one of three ways. It draws the
 * picture as it is when the sizes match, scales only the painted column strip when just the width
 * matches, and otherwise uses a whole-picture scaled copy cached in scaled_. Setting or clearing
 * the picture drops that cache, and without a picture the label paints as a plain QLabel.
 */
#include "engine/ui/picture_label.h"

#include <QPaintEvent>
#include <QPainter>

PictureLabel::PictureLabel(QWidget* parent) : QLabel(parent) {}

void PictureLabel::SetPicture(const QImage& picture)
{
    picture_ = picture;
    scaled_ = QImage();
    update();
}

void PictureLabel::ClearPicture()
{
    picture_ = QImage();
    scaled_ = QImage();
    clear();
    update();
}

namespace {

// Columns [x0, x1) of the picture, scaled to `height` rows.
QImage ColumnsAt(const QImage& picture, int x0, int x1, int height)
{
    // The copy keeps every row of the chosen columns, so only the height is scaled. For example,
    // columns 10..30 of a 200-row picture become a 20-column strip of `height` rows.
    return picture.copy(x0, 0, x1 - x0, picture.height())
        .scaled(x1 - x0, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

void PictureLabel::paintEvent(QPaintEvent* event)
{
    if (picture_.isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect room = contentsRect();
    if (room.isEmpty())
        return;
    if (picture_.size() == room.size()) {
        painter.drawImage(room.topLeft(), picture_);
        return;
    }
    if (picture_.width() == room.width()) {
        const QRect dirty = event->rect().intersected(room);
        if (dirty.isEmpty())
            return;
        // dirty.right() is inclusive, hence the + 1. For example, with room.left() 5 and dirty
        // columns 15..24, x0 is 10 and x1 is 20.
        const int x0 = dirty.left() - room.left(), x1 = dirty.right() + 1 - room.left();
        painter.drawImage(QPoint(room.left() + x0, room.top()),
                          ColumnsAt(picture_, x0, x1, room.height()));
        return;
    }
    // The cache is rebuilt only when the room's size differs from the size it was made for.
    if (scaled_.size() != room.size())
        scaled_ = picture_.scaled(room.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(room.topLeft(), scaled_);
}
