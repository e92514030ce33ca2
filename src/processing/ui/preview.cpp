/*
 * Builds the Preview Sound window, a fixed 912 x 140 widget holding Image1 and a hidden Button1.
 * Button1Click closes reader and copies source_image's picture, or makes a white blank of Image1's
 * size. It then draws two blue vertical lines for the current page and shows the result in Image1.
 */
#include "processing/ui/preview.h"

#include "processing/option.h"
#include "engine/ui/image_control.h"
#include "platform/ui/builders.h"

#include <QPainter>
#include <QPushButton>

TpreviewSound* previewSound = nullptr;

TpreviewSound::TpreviewSound(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("previewSound"));
    setWindowTitle(QStringLiteral("Preview Sound"));
    setFixedSize(912, 140);

    Image1 = ui::Named(new TImageControl(this), "Image1", {8, 8, 833, 124});
    connect(Image1, &TImageControl::mouseDown, this, &TpreviewSound::Image1MouseDown);

    Button1 =
        ui::Named(new QPushButton(QStringLiteral("Button1"), this), "Button1", {864, 56, 25, 25});
    Button1->setVisible(false);
    connect(Button1, &QPushButton::clicked, this, &TpreviewSound::Button1Click);

    // There is no sound yet: this open fails and reads nothing.
    reader.Open(QString(), option ? option->channel.itemIndex() : CWavIterator::UseLeft);
}

TpreviewSound::~TpreviewSound() = default;

void TpreviewSound::Button1Click()
{
    reader.Close();
    // Without a source picture, a white page of Image1's size is drawn on instead. Otherwise the
    // copy is converted to RGB32, like the blank.
    QImage picture = source_image ? source_image->Picture() : QImage();
    if (picture.isNull()) {
        picture = QImage(Image1->width(), Image1->height(), QImage::Format_RGB32);
        picture.fill(Qt::white);
    } else {
        picture = picture.convertToFormat(QImage::Format_RGB32);
    }
    // By default the lines mark columns 1 and 832 of the 833-pixel image. With pagination on,
    // page_pos1 = 2 and advance_window = 500 give a = 2 and b = 4.
    int a = 1, b = 832;
    if (option && option->pagination1 && option->advance_window > 0) {
        a = static_cast<int>((option->page_pos1 * 1000.0 - 1000) / option->advance_window);
        b = static_cast<int>(option->page_pos1 * 1000.0 / option->advance_window);
    }
    {
        // The painter has its own scope so it finishes before the picture is handed to Image1.
        QPainter painter(&picture);
        painter.setPen(QPen(QColor(0, 0, 255), 1));
        painter.drawLine(a, 0, a, 125);
        painter.drawLine(b, 0, b, 125);
    }
    Image1->SetPicture(picture);
}

void TpreviewSound::Image1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}
