// The picture label shows what a label with scaled contents shows of the same picture, also when
// only a part of it is painted (a scroll box exposes a strip at a time).
#include "engine/ui/picture_label.h"
#include "noise_picture.h"

#include <QPainter>
#include <gtest/gtest.h>


namespace {

// The label painted over `part` only, on a black canvas of its size.
QImage Painted(PictureLabel& label, const QRect& part)
{
    QImage canvas(label.size(), QImage::Format_RGB32);
    canvas.fill(Qt::black);
    label.render(&canvas, part.topLeft(), QRegion(part), QWidget::DrawChildren);
    return canvas;
}

TEST(PictureLabel, PaintsThePixelsOfItsPictureStretchedOverAnyPart)
{
    const QImage picture = NoisePicture(3000, 128, 7);
    struct Case {
        QSize label;
        const char* what;
    } cases[] = {{{3000, 300}, "one column per picture column, taller"},
                 {{3000, 100}, "one column per picture column, shorter"},
                 {{3000, 128}, "the picture's own size"},
                 {{977, 260}, "narrower: scaled as a whole"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureLabel label;
        label.setScaledContents(true);
        label.resize(c.label);
        label.SetPicture(picture);
        const QImage expected =
            picture.scaled(c.label, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const int w = c.label.width(), h = c.label.height();
        for (QRect part : {QRect(0, 0, w, h), QRect(0, 0, w / 4, h), QRect(w / 3, 0, w / 5 + 1, h),
                           QRect(w - 17, 0, 17, h)}) {
            const QImage shown = Painted(label, part);
            for (int y = 0; y < h; ++y)
                for (int x = part.left(); x <= part.right(); ++x)
                    ASSERT_EQ(shown.pixel(x, y), expected.pixel(x, y))
                        << "pixel " << x << "," << y << " painting " << part.x() << "+" << part.width();
        }
    }
    // Without a picture it is a plain label again.
    PictureLabel label;
    label.SetPicture(picture);
    label.ClearPicture();
    EXPECT_TRUE(label.Picture().isNull());
}

}  // namespace
