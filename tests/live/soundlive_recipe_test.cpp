// The README's recipe for feeding the live window ("Feeding the live window"), walked through the
// window's controls on rows as a new settings table gives them: before it, the song's files are
// kept as one bout each; with it, every file of the song that the recorder imitation writes for
// the eight channels is passed, and the silence is rejected, for the README's example and for
// the imitation's own file lengths, with the analysis band and pitch bound the block starts with
// and with those the Options window shows; with the keeping controls back at their first
// positions, as after a restart, the files whose bouts are all short are rejected and deleted.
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
    // "Save syllable tables" for every channel.
    for (int ch = 0; ch < Tsound_live::N; ++ch)
        w->save[ch]->setCurrentIndex(live::kSyllables);
    // The README's example: three 4-second files a channel, channel 8 silent.
    const QStringList example{"--files", "3", "--seconds", "4", "--silence", "8"};
    int minute = 0;
    // Runs the imitation with these arguments, files its recordings and answers how many each
    // channel saved; every input folder is left empty. The window still monitors.
    auto file = [&](const QStringList& arguments) {
        std::array<int, Tsound_live::N> saved{};
        for (int ch = 0; ch < Tsound_live::N; ++ch)
            saved[static_cast<size_t>(ch)] = -static_cast<int>(Files(Out(ch, kRecordingAge)).size());
        Record(arguments
               + QStringList{"--start", QStringLiteral("2007-06-18 10:%1:00").arg(minute, 2, 10, QChar('0'))});
        minute += 5;
        w->start->click();
        EXPECT_TRUE(w->monitoring);
        EXPECT_LT(TickUntilFiled(), 400);
        for (int ch = 0; ch < Tsound_live::N; ++ch) {
            EXPECT_TRUE(Files(In(ch)).isEmpty()) << ch + 1 << ": " << Files(In(ch)).join(" ").toStdString();
            saved[static_cast<size_t>(ch)] += static_cast<int>(Files(Out(ch, kRecordingAge)).size());
        }
        return saved;
    };

    // A new settings row: the primary threshold at 100, its label showing 25. The song's files
    // are kept, each one bout about as long as the file; the silence is rejected.
    for (int ch = 0; ch < Tsound_live::N; ++ch) {
        ASSERT_EQ(w->DerivThresh[ch]->value(), 100);
        ASSERT_EQ(w->deriv_ind[ch]->text(), "25");
    }
    {
        SCOPED_TRACE("a new settings row");
        const std::array<int, Tsound_live::N> kept{3, 3, 3, 3, 3, 3, 3, 0};
        EXPECT_EQ(file(example), kept);
        for (int ch = 0; ch < 7; ++ch)
            EXPECT_GT(w->bout_dur[ch]->value(), 3900) << ch + 1;
        w->stop->click();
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

    struct Run {
        const char* name;
        QStringList arguments;
        int files;
    };
    const Run runs[] = {
        {"README example", example, 3},
        // The imitation's own lengths: four 3-second files.
        {"imitation's defaults", {"--silence", "8"}, 4},
    };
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
            const std::array<int, Tsound_live::N> saved = file(run.arguments);
            // Channels 1 to 7 hold song: every file passed. Channel 8's silence: rejected.
            for (int ch = 0; ch < Tsound_live::N; ++ch) {
                EXPECT_EQ(saved[static_cast<size_t>(ch)], ch < 7 ? run.files : 0) << ch + 1;
                EXPECT_EQ(w->rec[ch]->text(), ch < 7 ? "Passed" : "Rejected") << ch + 1;
            }
            // The label names the saved file under out1 (channel 1).
            EXPECT_TRUE(w->file_ch[0]->text().startsWith(platform::brxHome() + "/out1/"))
                << w->file_ch[0]->text().toStdString();
            w->stop->click();
        }
    }

    // The keeping controls back at their first positions, as after a restart (the bout slider
    // clicked, Home, Page Up 30 times: 420 ms); the threshold stays at 80. A file of the song
    // whose bouts are all shorter than 420 ms is rejected and deleted: channels 6 and 7's second
    // files of the example. The others are kept.
    Click(w->BoutMinDurTB);
    Press(w->BoutMinDurTB, Qt::Key_Home);
    Press(w->BoutMinDurTB, Qt::Key_PageUp, 30);
    ASSERT_EQ(w->BoutDurLow->value(), 420);
    ASSERT_EQ(w->SyllMinDurTb->value() * 1.4, 420);
    ASSERT_EQ(w->min_syllables->value(), 1);
    {
        SCOPED_TRACE("the keeping controls at their first positions");
        const std::array<int, Tsound_live::N> kept{3, 3, 3, 3, 3, 2, 2, 0};
        EXPECT_EQ(file(example), kept);
        w->stop->click();
    }
    EXPECT_EQ(ui::DialogScript::unanswered(), 0) << ui::DialogScript::shownTexts().join("\n").toStdString();
}
