// The time axis of a sound, whole or a page of it, shown "fit screen" at the window's opening
// size: the picture is squeezed into the view, but each label under it reads as its text drawn at
// its natural size, apart from its neighbours and whole inside the image.
#include "explore_fixture.h"

#include "explore/exploration_rules.h"
#include "processing/song_files.h"
#include "platform/ui/namelabel.h"
#include "support/windowfit.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRadioButton>
#include <QScrollArea>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class FitScreenLabelsTest : public ExploreWindowTest {};

// The dark pixels of an image (true where a label's ink is).
struct Ink {
    int width = 0, height = 0;
    std::vector<bool> dark;
    bool at(int x, int y) const { return dark[static_cast<size_t>(y * width + x)]; }
};
Ink InkOf(const QImage& image)
{
    Ink ink{image.width(), image.height(), {}};
    ink.dark.resize(static_cast<size_t>(ink.width * ink.height));
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x)
            ink.dark[static_cast<size_t>(y * ink.width + x)] = qGray(image.pixel(x, y)) < 128;
    return ink;
}

// The box around the ink of columns a .. b - 1.
QRect InkBox(const Ink& ink, int a, int b)
{
    QRect box;
    for (int y = 0; y < ink.height; ++y)
        for (int x = a; x < b; ++x)
            if (ink.at(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

// The labels as the screen shows them: runs of inked columns, parted by more than 3 blank ones.
std::vector<QRect> Labels(const Ink& ink)
{
    std::vector<QRect> out;
    int first = -1, last = -1;
    for (int x = 0; x <= ink.width; ++x) {
        bool any = false;
        for (int y = 0; x < ink.width && y < ink.height && !any; ++y)
            any = ink.at(x, y);
        if (!any && x < ink.width)
            continue;
        if (first >= 0 && (x == ink.width || x - last > 4)) {
            out.push_back(InkBox(ink, first, last + 1));
            first = -1;
        }
        if (x < ink.width) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return out;
}

// How well the ink in `box` reads as `text` drawn at its natural size in `font`: the share of
// the two inks' pixels (aligned at their boxes' top left corners) that agree, 0 when the boxes
// differ by more than a pixel in width or height.
double Reads(const Ink& shown, const QRect& box, const QString& text, const QFont& font)
{
    QImage alone(QFontMetrics(font).horizontalAdvance(text) + 8, 40, QImage::Format_RGB32);
    alone.fill(Qt::white);
    {
        QPainter p(&alone);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(4, 4 + p.fontMetrics().ascent(), text);
    }
    const Ink own = InkOf(alone);
    const QRect own_box = InkBox(own, 0, own.width);
    if (std::abs(own_box.width() - box.width()) > 1 || std::abs(own_box.height() - box.height()) > 1)
        return 0;
    int agree = 0, inked = 0;
    for (int y = 0; y < std::max(box.height(), own_box.height()); ++y)
        for (int x = 0; x < std::max(box.width(), own_box.width()); ++x) {
            const bool a = x < box.width() && y < box.height()
                           && box.left() + x < shown.width && box.top() + y < shown.height
                           && shown.at(box.left() + x, box.top() + y);
            const bool b = x < own_box.width() && y < own_box.height()
                           && own.at(own_box.left() + x, own_box.top() + y);
            inked += a || b;
            agree += a && b;
        }
    return inked > 0 ? static_cast<double>(agree) / inked : 0;
}

}  // namespace

TEST_F(FitScreenLabelsTest, EachLabelStandsWholeAndApartAtItsNaturalSize)
{
    const QString folder = home_->path() + "/fit";
    QDir().mkpath(folder);
    struct Case {
        const char* what;
        double seconds;  // 0: the real song (9.08 s)
        bool paged;      // opened page by page: its first page is shown, above it the preview
    };
    const Case cases[] = {{"the real song", 0, false},
                          {"a 2-s song", 2, false},
                          {"a 30-s song", 30, false},
                          {"the real song page by page", 0, true},
                          {"a 30-s song page by page", 30, true}};
    // The view radio shows once a sound is open: "fit screen" is chosen there, and each song
    // after is opened with it chosen.
    openWhole(1, Song44k());
    ASSERT_TRUE(w->sound1_loaded);
    w->display->setCurrentPage(w->Song1);
    w->s1.stretch->item(0)->click();
    ASSERT_EQ(w->s1.stretch->itemIndex(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString file = Song44k();
        if (c.seconds > 0) {
            std::vector<songtest::Syllable> syllables;
            for (double t = 100; t + 150 < c.seconds * 1000; t += 400)
                syllables.push_back({t, t + 150, 3000});
            file = folder + QStringLiteral("/song_%1s.wav").arg(c.seconds);
            songtest::Write(file, songtest::WaveBytes(songtest::Song(syllables, c.seconds), 44100));
        }
        if (c.paged)
            openPaged(1, file);
        else
            openWhole(1, file);
        ASSERT_TRUE(w->sound1_loaded);
        ASSERT_EQ(w->pagination1, c.paged);
        windowfit::Settle();
        TImageControl* image = w->s1.image;
        ASSERT_TRUE(image->Stretch());
        const int columns = image->Picture().width();
        ASSERT_GE(columns, image->width()) << "the picture is squeezed into the view";
        // The whole image stands in the view.
        ASSERT_LE(image->width(), w->s1.scroll->viewport()->width());

        // The rows under the picture's 250 rows, as the screen shows them.
        const QImage shot = image->grab().toImage();
        const int top = static_cast<int>(std::ceil(251.0 * shot.height() / 280));
        const Ink ink = InkOf(shot.copy(0, top, shot.width(), shot.height() - top));
        const std::vector<QRect> labels = Labels(ink);
        ASSERT_GE(labels.size(), 3u);

        // Each reads as one label of the axis (multiples of 200 frames' time), in order.
        QFont font = image->font();
        font.setPointSize(9);
        const long long step = static_cast<long long>(200.0 * w->SoundMsPerFrame(1));
        // The axis's labels: multiples of 200 frames' time on a whole sound, a page's own six on
        // a page.
        std::vector<long long> axis;
        if (c.paged) {
            for (const explore::TimeLabel& label : explore::TimeLabels(
                     true, w->page_start1, w->SoundMsPerFrame(1), columns))
                axis.push_back(label.text.toLongLong());
        } else {
            for (long long k = 0; k * 200 <= columns + 200; ++k)
                axis.push_back(k * step);
        }
        long long before = -1;
        for (const QRect& box : labels) {
            SCOPED_TRACE(testing::Message() << "ink at x " << box.left() << " .. " << box.right());
            // A label cut at the image's edge, squeezed or run into the next reads as none.
            long long best = -1;
            double best_reads = 0;
            for (long long value : axis) {
                const double r = Reads(ink, box, QString::number(value), font);
                if (r > best_reads) {
                    best_reads = r;
                    best = value;
                }
            }
            EXPECT_GT(best_reads, 0.6) << "no label of the axis reads there (best " << best
                                        << " ms, " << best_reads << ")";
            EXPECT_GT(best, before) << "the labels run left to right";
            before = best;
        }
        // Apart: a gap of blank columns at least as wide as a digit between neighbours.
        const int digit = QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
        for (size_t k = 1; k < labels.size(); ++k)
            EXPECT_GE(labels[k].left() - labels[k - 1].right() - 1, digit)
                << "labels " << k - 1 << " and " << k;
    }
}

// A sound opened (whole or page by page), a page turned and the preview strip toggled show the
// picture as the sound's view radio says: squeezed into the view on "fit screen", one column per
// frame on "unscaled".
TEST_F(FitScreenLabelsTest, ANewSoundIsShownAsTheViewRadioSays)
{
    struct Case {
        int sound;
        bool paged;
        int view;  // 0 "fit screen", 1 "unscaled"
    };
    const Case cases[] = {{1, false, 0}, {1, true, 0}, {2, false, 0}, {2, true, 0},
                          {1, false, 1}, {1, true, 1}, {2, false, 1}, {2, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sound " << c.sound << (c.paged ? " paged" : " whole")
                                        << (c.view == 0 ? ", fit screen" : ", unscaled"));
        SoundControls& s = c.sound == 1 ? w->s1 : w->s2;
        TImageControl* image = s.image;
        // The radio shows once the sound is open; the user chooses the view there (after the
        // other one, so that the choice is the user's own), then opens a new sound.
        w->display->setCurrentPage(c.sound == 1 ? w->Song1 : w->Song2);
        if (c.sound == 1 ? !w->sound1_loaded : !w->sound2_loaded)
            openWhole(c.sound, Song44k());
        ASSERT_TRUE(c.sound == 1 ? w->sound1_loaded : w->sound2_loaded);
        s.stretch->item(1 - c.view)->click();
        s.stretch->item(c.view)->click();
        if (c.paged)
            openPaged(c.sound, Song32k());
        else
            openWhole(c.sound, Song32k());
        ASSERT_EQ(c.sound == 1 ? w->pagination1 : w->pagination2, c.paged);
        ASSERT_EQ(s.name->text(), QFileInfo(Song32k()).fileName());

        const auto expectShown = [&](const char* when) {
            SCOPED_TRACE(when);
            windowfit::Settle();
            EXPECT_EQ(s.stretch->itemIndex(), c.view) << "the radio keeps the user's choice";
            const int view = s.scroll->viewport()->width();
            const int columns = image->Picture().width();
            if (c.view == 0) {
                EXPECT_TRUE(image->Stretch());
                EXPECT_EQ(image->width(), view - 10) << "the picture fills the view";
                EXPECT_LT(image->width(), columns) << "the picture is squeezed";
            } else {
                EXPECT_EQ(image->width(), columns) << "one column per frame";
                if (!c.paged) {
                    EXPECT_GT(image->width(), view) << "the whole sound scrolls";
                }
            }
        };
        expectShown("opened");
        if (!c.paged)
            continue;
        auto& paging = c.sound == 1 ? w->paging1 : w->paging2;
        const int first = c.sound == 1 ? w->page_start1 : w->page_start2;
        paging.advanceDisplay->click();
        ASSERT_GT(c.sound == 1 ? w->page_start1 : w->page_start2, first);
        expectShown(">>");
        paging.goBackDisplay->click();
        ASSERT_EQ(c.sound == 1 ? w->page_start1 : w->page_start2, first);
        expectShown("<<");
        s.preview_button->click();
        expectShown("preview strip hidden");
        s.preview_button->click();
        expectShown("preview strip shown");
    }
}
