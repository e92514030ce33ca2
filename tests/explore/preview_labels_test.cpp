// The time labels under a paged sound's preview strip: each stands under the strip's pixel for
// its time, whatever the strip's width and the sound's length, so that a click on the strip at
// a label opens the page that starts at the label's time.
#include "explore_fixture.h"
#include "explore/exploration_rules.h"
#include "processing/song_files.h"
#include "support/left_click.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace explore;

// ---------------------------------------------------------------- the window

namespace {

class PreviewLabelsTest : public ExploreWindowTest {
protected:
    // A song of the given length: a syllable every 400 ms over a faint noise floor.
    QString song(double seconds)
    {
        const QString folder = home_->path() + "/labels";
        QDir().mkpath(folder);
        std::vector<songtest::Syllable> syllables;
        for (double t = 100; t + 150 < seconds * 1000; t += 400)
            syllables.push_back({t, t + 150, 3000});
        const QString path = folder + QStringLiteral("/song_%1s.wav").arg(seconds);
        songtest::Write(path, songtest::WaveBytes(songtest::Song(syllables, seconds), 44100));
        return path;
    }

    // The labels as drawn under the strip: runs of dark columns of the scale's picture (a gap
    // of more than 6 white columns parts two labels), in the strip's pixels.
    struct Drawn {
        double centre;
        int width;
        double middle = 0;  // the text's middle row on the scale
    };
    std::vector<Drawn> drawnLabels() const
    {
        const QImage scale = w->s1.preview_scale->Picture();
        const int offset = w->s1.preview_scale->x() - w->s1.preview_sono->x();
        std::vector<Drawn> labels;
        int first = -1, last = -1;
        for (int x = 0; x <= scale.width(); ++x) {
            bool dark = false;
            for (int y = 1; x < scale.width() && y < scale.height() - 1 && !dark; ++y)
                dark = qGray(scale.pixel(x, y)) < 128;
            if (dark) {
                if (first >= 0 && x - last > 7) {
                    labels.push_back({offset + (first + last) / 2.0, last - first + 1});
                    first = -1;
                }
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first >= 0)
            labels.push_back({offset + (first + last) / 2.0, last - first + 1});
        // The rows the text covers.
        for (Drawn& label : labels) {
            int top = -1, bottom = -1;
            const int x0 = static_cast<int>(label.centre - label.width / 2.0) - offset;
            for (int y = 1; y < scale.height() - 1; ++y)
                for (int x = std::max(x0, 0); x < std::min(x0 + label.width + 1, scale.width());
                     ++x)
                    if (qGray(scale.pixel(x, y)) < 128) {
                        if (top < 0)
                            top = y;
                        bottom = y;
                    }
            label.middle = (top + bottom) / 2.0;
        }
        return labels;
    }

    // A click where the user sees a point of the strip or of its scale, on whatever stands on
    // top there: inside the cursor that frames the page shown, the cursor takes it.
    static void clickAt(QWidget* strip, const QPointF& at)
    {
        QWidget* parent = strip->parentWidget();
        const QPoint p = strip->mapTo(parent, at.toPoint());
        QWidget* top = parent->childAt(p);
        ASSERT_NE(top, nullptr);
        LeftClickAt(top, QPointF(top->mapFrom(parent, p)));
    }
};

}  // namespace

TEST_F(PreviewLabelsTest, AClickAtALabelOpensThePageThatStartsAtItsTime)
{
    struct Case {
        double seconds;  // 0: the real song (9.08 s)
        int strip;       // the strip's width; 0: as the window lays it out
    };
    // On the 3-s song the cursor over the strip (a third of it) covers the next label.
    const Case cases[] = {{0, 0}, {6, 0}, {30, 0}, {0, 400}, {30, 900}, {3, 0}, {3, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.seconds > 0 ? c.seconds : 9.08) << " s, strip "
                                        << (c.strip > 0 ? c.strip : 650));
        // A strip of another width than the window's 650 pixels, wholly in view.
        TImageControl* strip = w->s1.preview_sono;
        const int width = c.strip > 0 ? c.strip : 650;
        strip->resize(width, strip->height());
        QWidget* panel = strip->parentWidget();
        panel->resize(std::max(panel->width(), strip->x() + width + 14), panel->height());
        openPaged(1, c.seconds > 0 ? song(c.seconds) : Song44k());
        ASSERT_TRUE(w->pagination1);
        ASSERT_TRUE(w->s1.preview_scale->isVisible());
        const int frames = w->frame_count1;
        const double ms = w->calc1.ms_per_frame;
        ASSERT_GT(frames, 2500);
        const double file_ms = frames * ms;
        const QStringList texts = PreviewScaleTexts(frames, w->s1.advanceTb->value());
        const std::vector<Drawn> drawn = drawnLabels();
        ASSERT_EQ(drawn.size(), 4u);
        TImageControl* scale = w->s1.preview_scale;
        const int offset = scale->x() - strip->x();
        for (size_t k = 0; k < drawn.size(); ++k) {
            // A click on the strip above the label, and one on the label's text.
            for (const bool on_text : {false, true}) {
              SCOPED_TRACE(texts[static_cast<int>(k)].toStdString()
                           + (on_text ? " (its text)" : " (above it)"));
              // The label stands inside the strip.
              EXPECT_GE(drawn[k].centre - drawn[k].width / 2.0, 0);
              EXPECT_LE(drawn[k].centre + drawn[k].width / 2.0, strip->width());
              const double label_ms = texts[static_cast<int>(k)].toDouble() * 1000;
              const int last_page = frames - 1000;
              // A page at the strip's other end first, so that each click has a page to open.
              const bool late = label_ms > file_ms / 2;
              clickAt(strip, QPointF(late ? 1 : strip->width() - 2, strip->height() / 2.0));
              const int before = w->page_start1;
              if (on_text)
                  clickAt(scale, QPointF(drawn[k].centre - offset, drawn[k].middle));
              else
                  clickAt(strip, QPointF(drawn[k].centre, strip->height() / 2.0));
              const double page_ms = (w->page_start1 - 1000) * ms;
              // A time within the file's last page opens that page, which holds it.
              if (label_ms > last_page * ms) {
                  EXPECT_EQ(w->page_start1 - 1000, last_page);
                  continue;
              }
              // One label's width on the strip, in the file's time.
              const double label_width_ms = drawn[k].width * file_ms / strip->width();
              EXPECT_NEAR(page_ms, label_ms, label_width_ms)
                  << "the page opened at " << page_ms << " ms (" << before << " before)";
            }
        }
    }
}
