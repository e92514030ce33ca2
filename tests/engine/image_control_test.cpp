// The image control: auto-size, stretch, pointer positions in the picture's pixels, and the
// canvas that draws markers, rectangles and labels into the picture.
#include "engine/ui/image_control.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Fills the whole picture with one colour. RGB32 always stores alpha 0xff, so pixel() compares
// exactly with the qRgb constants below.
QImage Blank(int width, int height, QColor colour = Qt::white)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Delivers one mouse event synchronously, so the connected lambdas have already run when this
// returns. `button` is the button that changed and `buttons` is the state after the event, which
// is why a release passes NoButton as the state.
void Send(QWidget& w, QEvent::Type type, QPointF at, Qt::MouseButton button,
          Qt::MouseButtons buttons)
{
    QMouseEvent e(type, at, w.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

// Each constant carries alpha 0xff, as pixel() returns from an RGB32 picture. kGreen matches
// QColor(0, 128, 0) used by the fill case, not Qt::green.
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kGreen = qRgb(0, 128, 0);
const QRgb kBlack = qRgb(0, 0, 0);

TEST(ImageControl, AutoSizeHoldsThePicturesSize)
{
    TImageControl control;
    control.resize(640, 300);
    control.SetAutoSize(true);
    // With auto-size on but no picture there is nothing to size to, so the size set by resize()
    // stands.
    EXPECT_EQ(control.size(), QSize(640, 300)) << "no picture: the size stays";

    control.SetPicture(Blank(300, 120));
    EXPECT_EQ(control.size(), QSize(300, 120));
    // While auto-size is on, a resize is overridden and the control keeps the picture's size.
    control.resize(500, 175);
    EXPECT_EQ(control.size(), QSize(300, 120)) << "auto-size keeps the picture's size";
    control.SetPicture(Blank(1000, 250));
    EXPECT_EQ(control.size(), QSize(1000, 250));
    EXPECT_EQ(control.sizeHint(), QSize(1000, 250));

    // The windows' fitting: auto-size on, then off, a height of their own, stretched.
    control.SetAutoSize(false);
    // With auto-size off the control takes a height of its own. Stretch then changes how the
    // picture is shown, not the control's size or the stored picture.
    control.resize(control.width(), 175);
    control.SetStretch(true);
    EXPECT_EQ(control.size(), QSize(1000, 175));
    EXPECT_EQ(control.Picture().size(), QSize(1000, 250));
    control.SetPicture(Blank(20, 20));
    EXPECT_EQ(control.size(), QSize(1000, 175)) << "without auto-size a picture leaves the size";
}

TEST(ImageControl, StretchScalesThePictureAndThePointer)
{
    QImage picture = Blank(1000, 250);
    // Red band at picture columns 500..509. At half scale it lands on control columns 250..254, so
    // control column 252 is red only when stretched; unscaled, it shows picture column 252, which
    // is white.
    for (int x = 500; x < 510; ++x)
        for (int y = 0; y < 250; ++y)
            picture.setPixel(x, y, kRed);
    TImageControl control;
    control.SetPicture(picture);
    control.resize(500, 125);
    // Each event is recorded as "kind button x y", with the button as an int: LeftButton is 1 and
    // NoButton is 0.
    std::vector<QString> events;
    QObject::connect(&control, &TImageControl::mouseDown,
                     [&](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
                         events.push_back(QStringLiteral("down %1 %2 %3").arg(int(b)).arg(x).arg(y));
                     });
    QObject::connect(&control, &TImageControl::mouseMove,
                     [&](Qt::MouseButtons b, Qt::KeyboardModifiers, int x, int y) {
                         events.push_back(QStringLiteral("move %1 %2 %3").arg(int(b)).arg(x).arg(y));
                     });
    QObject::connect(&control, &TImageControl::mouseUp,
                     [&](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
                         events.push_back(QStringLiteral("up %1 %2 %3").arg(int(b)).arg(x).arg(y));
                     });
    EXPECT_TRUE(control.hasMouseTracking()) << "moves are followed once something listens";

    struct Case {
        bool stretch;
        QRgb at252;  // colour shown at control column 252
        const char* down;
        const char* move;
        const char* up;
    };
    // Both cases reuse the same control and listeners; only the stretch flag changes between them.
    const Case cases[] = {
        // Stretched to half size: control column 251 is picture column 502; a drag beyond the
        // control's left and bottom edges stays on the picture's first column and last row.
        {true, kRed, "down 1 502 120", "move 1 0 249", "up 1 0 249"},
        // Unscaled: the picture's own pixels; beyond the picture's edges, its last ones.
        {false, kWhite, "down 1 251 60", "move 1 0 249", "up 1 999 0"},
    };
    for (const Case& c : cases) {
        control.SetStretch(c.stretch);
        const QImage shown = control.grab().toImage();
        // Masking with 0xffffff drops alpha, because grab() may not give the same alpha as the
        // constants.
        EXPECT_EQ(shown.pixel(252, 60) & 0xffffff, c.at252 & 0xffffff) << c.stretch;
        events.clear();
        // Stretched, 1000/500 and 250/125 both double the point, so (251, 60) reports (502, 120).
        // Unscaled, it reports (251, 60).
        Send(control, QEvent::MouseButtonPress, {251, 60}, Qt::LeftButton, Qt::LeftButton);
        // Worked clamp: (-5, 900) lies left of and below the control, so it reports the first
        // column 0 and the last row 249 of the 250-row picture.
        Send(control, QEvent::MouseMove, {-5, 900}, Qt::NoButton, Qt::LeftButton);
        // Unscaled, the release at (1500, -3) clamps to the last column 999 and the first row 0.
        // Stretched, the release repeats the move's point.
        Send(control, QEvent::MouseButtonRelease, c.stretch ? QPointF(-5, 900) : QPointF(1500, -3),
             Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(events, (std::vector<QString>{c.down, c.move, c.up})) << c.stretch;
    }
    // A move without a button reports no button.
    events.clear();
    // The loop ended with stretch off, so (10, 10) is reported as picture pixel (10, 10) with no
    // button held.
    Send(control, QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(events, (std::vector<QString>{"move 0 10 10"}));
}

TEST(ImageControl, TheCanvasDrawsMarkersIntoThePicture)
{
    struct Pixel {
        int x, y;
        QRgb colour;
    };
    struct Case {
        const char* what;
        std::function<void(TImageControl&)> draw;
        std::vector<Pixel> expected;
    };
    // Each case draws on a fresh white 1000×250 picture, then checks single pixels by colour.
    const Case cases[] = {
        {"interval markers: the end point is left out",
         [](TImageControl& c) {
             c.SetPenColor(Qt::red);
             // Rows 0..239 turn red and row 240 stays white. The white columns 99 and 101 show
             // that the pen is one pixel wide.
             c.Line(100, 0, 100, 240);
             c.SetPenColor(Qt::blue);
             c.MoveTo(300, 0);
             c.LineTo(300, 240);
         },
         {{100, 0, kRed}, {100, 239, kRed}, {100, 240, kWhite}, {99, 5, kWhite},
          {101, 5, kWhite}, {300, 0, kBlue}, {300, 239, kBlue}, {300, 240, kWhite}}},
        {"a threshold line across the picture",
         [](TImageControl& c) {
             c.SetPenColor(Qt::yellow);
             // Ending at x 1000 colours column 999, the last one, and leaves the rows above and
             // below white.
             c.Line(0, 198, 1000, 198);
         },
         {{0, 198, kYellow}, {999, 198, kYellow}, {500, 197, kWhite}, {500, 199, kWhite}}},
        {"lines drawn on from the pen's position",
         [](TImageControl& c) {
             // No pen colour is set, so black is the default. (20, 10) is black because the second
             // segment starts there, and the last end point (20, 20) stays white.
             c.MoveTo(10, 10);
             c.LineTo(20, 10);
             c.LineTo(20, 20);
         },
         {{10, 10, kBlack}, {19, 10, kBlack}, {20, 10, kBlack}, {20, 19, kBlack},
          {20, 20, kWhite}, {21, 10, kWhite}}},
        {"parts outside the picture are cut off",
         [](TImageControl& c) {
             // Worked clip: x from -100 to 5000 colours columns 0..999 of row 5. y from -3000 to
             // 30000 colours rows 0..249 of column 7.
             c.Line(-100, 5, 5000, 5);
             c.Line(7, -3000, 7, 30000);
         },
         {{0, 5, kBlack}, {999, 5, kBlack}, {7, 0, kBlack}, {7, 249, kBlack}}},
        {"a filled rectangle spans x1 .. x2 - 1 and y1 .. y2 - 1, either corner first",
         [](TImageControl& c) {
             c.SetBrushColor(QColor(0, 128, 0));
             // (10, 20, 15, 30) fills columns 10..14 and rows 20..29. The reversed corners (65,
             // 80, 60, 70) fill columns 60..64 and rows 70..79.
             c.FillRect(10, 20, 15, 30);
             c.FillRect(65, 80, 60, 70);
         },
         {{10, 20, kGreen}, {14, 29, kGreen}, {15, 20, kWhite}, {10, 30, kWhite},
          {9, 20, kWhite}, {60, 70, kGreen}, {64, 79, kGreen}, {65, 79, kWhite}}},
        {"a rectangle: brush inside, pen on its border",
         [](TImageControl& c) {
             c.SetBrushColor(Qt::blue);
             c.SetPenColor(Qt::red);
             // The border covers columns 0 and 999 and rows 0 and 249. The brush fills the
             // interior, columns 1..998 and rows 1..248.
             c.Rectangle(0, 0, 1000, 250);
         },
         {{0, 0, kRed}, {999, 0, kRed}, {0, 249, kRed}, {999, 249, kRed}, {500, 0, kRed},
          {1, 1, kBlue}, {998, 248, kBlue}, {500, 125, kBlue}}},
    };
    for (const Case& c : cases) {
        // A new control per case, so no pen or brush colour carries over between cases.
        TImageControl control;
        control.SetPicture(Blank(1000, 250));
        c.draw(control);
        const QImage& p = control.Picture();
        // The size is asserted first so the pixel reads below cannot fall outside the picture.
        ASSERT_EQ(p.size(), QSize(1000, 250)) << c.what;
        for (const Pixel& px : c.expected)
            EXPECT_EQ(p.pixel(px.x, px.y), px.colour)
                << c.what << " at " << px.x << "," << px.y << ": " << std::hex << p.pixel(px.x, px.y);
    }
}

TEST(ImageControl, DrawingBelongsToTheControlsPictureOnly)
{
    const QImage source = Blank(400, 250, Qt::gray);
    TImageControl control;
    control.SetPicture(source);
    control.SetPenColor(Qt::red);
    // The mark goes into the control's picture; the checks below show it does not reach the image
    // passed in.
    control.Line(50, 0, 50, 240);
    EXPECT_EQ(control.Picture().pixel(50, 10), kRed);
    EXPECT_EQ(source.pixel(50, 10), QColor(Qt::gray).rgb()) << "the picture given stays as it was";

    // A copy of the picture carries the marks; a new picture has none.
    TImageControl copy;
    // Handing over Picture() passes the marks along with it.
    copy.SetPicture(control.Picture());
    EXPECT_EQ(copy.Picture().pixel(50, 10), kRed);
    // Setting the unmarked source again discards the earlier marks.
    control.SetPicture(source);
    EXPECT_EQ(control.Picture().pixel(50, 10), QColor(Qt::gray).rgb());

    // An empty control draws on a white picture of its own size.
    TImageControl empty;
    // No picture is set, so the first drawing creates a white 200×100 picture from the widget's
    // size.
    empty.resize(200, 100);
    empty.SetBrushColor(Qt::white);
    empty.SetPenColor(Qt::black);
    empty.Rectangle(0, 0, 200, 100);
    ASSERT_EQ(empty.Picture().size(), QSize(200, 100));
    // Column 0 is on the rectangle's black border and (100, 50) is inside, filled by the white
    // brush.
    EXPECT_EQ(empty.Picture().pixel(0, 50), kBlack);
    EXPECT_EQ(empty.Picture().pixel(100, 50), kWhite);
}

TEST(ImageControl, TimeLabelsBelowALongerPicture)
{
    TImageControl control;
    control.SetPicture(Blank(1000, 250, Qt::gray));
    // The height grows from 250 to 280: rows 0..249 keep the gray and rows 250..279 are added in
    // white.
    control.SetPictureSize(1000, 280);
    const QImage& p = control.Picture();
    ASSERT_EQ(p.size(), QSize(1000, 280));
    EXPECT_EQ(p.pixel(500, 249), QColor(Qt::gray).rgb()) << "what fits stays";
    EXPECT_EQ(p.pixel(500, 250), kWhite) << "new rows are white";
    EXPECT_EQ(p.pixel(500, 279), kWhite);

    // A label is written over blanks that erase the one before; the text is in the font's
    // colour whatever the pen's.
    QFont font = control.font();
    font.setPointSize(9);
    const QFontMetrics metrics(font);
    const QString blanks(8, QLatin1Char(' '));
    control.SetPenColor(Qt::yellow);
    control.SetFontSize(9);
    control.SetBrushColor(Qt::white);
    control.TextOut(200, 251, QStringLiteral("1000"));
    control.TextOut(200, 251, blanks);
    // The area the blanks should cover is their advance by the font's height, starting at (200,
    // 251).
    const QRect erased(200, 251, metrics.horizontalAdvance(blanks), metrics.height());
    ASSERT_GT(erased.width(), 0);
    int left = 0;
    // The scan stops at row 279, the picture's last row, because the font's height can run past
    // it.
    for (int y = erased.top(); y <= std::min(erased.bottom(), 279); ++y)
        for (int x = erased.left(); x <= erased.right(); ++x)
            left += control.Picture().pixel(x, y) != kWhite;
    EXPECT_EQ(left, 0) << "the blanks leave nothing of the label before";

    control.TextOut(200, 251, QStringLiteral("200"));
    const QImage& labelled = control.Picture();
    const int end = 200 + metrics.horizontalAdvance(QStringLiteral("200"));
    int dark = 0, outside = 0, coloured = 0;
    // Non-white pixels in the 30 new rows are sorted three ways. "coloured" means the channels
    // differ, as yellow text would. "outside" means gray left of 200 or right of the label's
    // advance. "dark" means gray within the label.
    for (int y = 250; y < 280; ++y)
        for (int x = 0; x < 1000; ++x) {
            const QRgb c = labelled.pixel(x, y);
            if (c == kWhite)
                continue;
            if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c))
                ++coloured;
            else if (x < 200 || x > end)
                ++outside;
            else
                ++dark;
        }
    EXPECT_GT(dark, 10);
    EXPECT_EQ(coloured, 0) << "no yellow text";
    EXPECT_EQ(outside, 0);
    // The label is drawn only in the added rows; the gray picture above is unchanged.
    EXPECT_EQ(labelled.pixel(500, 200), QColor(Qt::gray).rgb());
}

}  // namespace
