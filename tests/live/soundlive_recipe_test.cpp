// The README's recipe for feeding the live window ("Feeding the live window"), walked through the
// window's controls on rows as a new settings table gives them: every file of the song that the
// recorder imitation writes for the eight channels is passed, and the silence is rejected, for
// the README's example and for the imitation's own file lengths, with the analysis band and
// pitch bound the block starts with and with those the Options window shows.
#include "live_fixture.h"
#include "support/left_click.h"

#include "platform/ui/numlabel.h"
#include "processing/ui/optionswindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSlider>

namespace {

void Press(QWidget* control, Qt::Key key, int times = 1)
{
    for (int i = 0; i < times; ++i) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(control, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(control, &release);
    }
}

// A click in the middle of a control (it takes the focus, as the recipe's keys need).
void Click(QWidget* control)
{
    LeftClickAt(control, QRectF(control->rect()).center());
    control->setFocus();
}

// The age of the imitation's recordings (18 June 2007) for a hatching date of 1 May 2007.
constexpr int kRecordingAge = 48;

}  // namespace

class LiveRecipeTest : public LiveWindowTest {
protected:
    LiveRecipeTest() { recipe_preset = false; }
};

TEST_F(LiveRecipeTest, TheReadmeRecipePassesEveryFileOfTheSongAndRejectsTheSilence)
{
    // A new settings row: the primary threshold at 100, its label showing 25.
    for (int ch = 0; ch < Tsound_live::N; ++ch) {
        ASSERT_EQ(w->DerivThresh[ch]->value(), 100);
        ASSERT_EQ(w->deriv_ind[ch]->text(), "25");
    }
    // 1. "Live channels": each channel's threshold slider clicked, Home, Page Up 8 times.
    for (int ch = 0; ch < Tsound_live::N; ++ch) {
        Click(w->DerivThresh[ch]);
        Press(w->DerivThresh[ch], Qt::Key_Home);
        Press(w->DerivThresh[ch], Qt::Key_PageUp, 8);
        EXPECT_EQ(w->DerivThresh[ch]->value(), 80);
        EXPECT_EQ(w->deriv_ind[ch]->text(), "45");
        EXPECT_EQ(RowText(ch + 3, "deriv_thresh"), "80");
    }
    // 2. "Options and settings": the bout slider clicked, Home, the Right arrow 20 times.
    Click(w->BoutMinDurTB);
    Press(w->BoutMinDurTB, Qt::Key_Home);
    Press(w->BoutMinDurTB, Qt::Key_Right, 20);
    EXPECT_EQ(w->BoutMinDurTB->value(), 20);
    EXPECT_EQ(w->BoutDurLow->value(), 28);
    // "Save syllable tables" for every channel.
    for (int ch = 0; ch < Tsound_live::N; ++ch)
        w->save[ch]->setCurrentIndex(live::kSyllables);

    struct Run {
        const char* name;
        QStringList arguments;
        int files;
    };
    const Run runs[] = {
        // The README's example: three 4-second files a channel, channel 8 silent.
        {"README example", {"--files", "3", "--seconds", "4", "--silence", "8"}, 3},
        // The imitation's own lengths: four 3-second files.
        {"imitation's defaults", {"--silence", "8"}, 4},
    };
    int minute = 0;
    for (const bool options_shown : {false, true}) {
        if (options_shown) {
            // The Options window's lowest and highest frequency and lower pitch bound as it
            // shows them (each moved off its position and back, as a user's drag does).
            ASSERT_NE(OptionsWindow, nullptr);
            for (const char* name : {"min_freq", "max_freq", "lower_cepst"}) {
                auto* slider = OptionsWindow->findChild<QSlider*>(name);
                ASSERT_NE(slider, nullptr) << name;
                const int shown = slider->value();
                slider->setValue(shown + 1);
                slider->setValue(shown);
            }
            ASSERT_EQ(option->min_freq_bin, 20);
            ASSERT_EQ(option->max_freq_bin, 200);
            ASSERT_EQ(option->lower_pitch_bin, 49);
        }
        for (const Run& run : runs) {
            SCOPED_TRACE(std::string(run.name) + (options_shown ? ", the Options window's band" : ""));
            std::array<int, Tsound_live::N> saved_before{};
            for (int ch = 0; ch < Tsound_live::N; ++ch)
                saved_before[static_cast<size_t>(ch)] =
                    static_cast<int>(Files(Out(ch, kRecordingAge)).size());
            Record(run.arguments
                   + QStringList{"--start", QStringLiteral("2007-06-18 10:%1:00").arg(minute, 2, 10, QChar('0'))});
            minute += 5;
            w->start->click();
            ASSERT_TRUE(w->monitoring);
            EXPECT_LT(TickUntilFiled(), 400);
            for (int ch = 0; ch < Tsound_live::N; ++ch) {
                SCOPED_TRACE(ch + 1);
                EXPECT_TRUE(Files(In(ch)).isEmpty()) << Files(In(ch)).join(" ").toStdString();
                const int saved = static_cast<int>(Files(Out(ch, kRecordingAge)).size())
                                  - saved_before[static_cast<size_t>(ch)];
                // Channels 1 to 7 hold song: every file passed. Channel 8's silence: rejected.
                if (ch < 7) {
                    EXPECT_EQ(saved, run.files);
                    EXPECT_EQ(w->rec[ch]->text(), "Passed");
                } else {
                    EXPECT_EQ(saved, 0);
                    EXPECT_EQ(w->rec[ch]->text(), "Rejected");
                }
            }
            // The label names the saved file under out1 (channel 1).
            EXPECT_TRUE(w->file_ch[0]->text().startsWith(platform::brxHome() + "/out1/"))
                << w->file_ch[0]->text().toStdString();
            w->stop->click();
        }
    }
    EXPECT_EQ(ui::DialogScript::unanswered(), 0) << ui::DialogScript::shownTexts().join("\n").toStdString();
}
