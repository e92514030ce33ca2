// The period panel of the Rhythm page as a researcher uses it: a sound opened through the
// open-sound dialog (whole or page by page), an interval outlined by two clicks on its image,
// "Calc" and "Save" pressed. The labels, the message shown and the row stored in the real
// database agree in every case.
#include "explore_fixture.h"
#include "processing/song_files.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <cmath>
#include <optional>

namespace {

// A song that repeats every 100 ms: a 40 ms note, then 60 ms of the noise floor.
std::vector<songtest::Syllable> Motifs(double seconds)
{
    std::vector<songtest::Syllable> out;
    for (double t = 0; t + 100 <= seconds * 1000; t += 100)
        out.push_back({t + 5, t + 45, 2000});
    return out;
}

// What the panel shows: each label's text ("" when it shows nothing).
struct Shown {
    QString mean, median, random;
};

// The period row last stored.
struct Row {
    QString song;
    double start = 0;
    double similarity = 0;
    int period = 0, random = 0;
};

class PeriodPanelTest : public ExploreWindowTest {
protected:
    Shown shown(int sound) const
    {
        const auto& p = sound == 1 ? w->period1 : w->period2;
        return {p.mean->text(), p.median->text(), p.random->text()};
    }
    int rows() { return admin().scalar("SELECT COUNT(*) FROM similarity").toInt(); }
    Row lastRow(int sound)
    {
        const QString song = sound == 1 ? "song1" : "song2";
        const QString start = sound == 1 ? "start1" : "start2";
        QSqlQuery q = admin().run(
            QStringLiteral("SELECT %1, %2, similarity, period, random_period FROM similarity "
                           "ORDER BY recnum DESC LIMIT 1")
                .arg(song, start));
        Row r;
        if (q.next())
            r = {q.value(0).toString(), q.value(1).toDouble(), q.value(2).toDouble(),
                 q.value(3).toInt(), q.value(4).toInt()};
        return r;
    }
    // Two clicks on sound 1's image outline frames a .. b.
    void outline(int a, int b)
    {
        w->display->setCurrentPage(w->Song1);
        w->s1.features_display->setCurrentIndex(2);
        w->s1.CalcMode->setItemIndex(0);
        for (int x : {a, b})
            emit w->s1.image->mouseDown(Qt::LeftButton, {}, x, 100);
        ASSERT_EQ(w->outline_state1, 2);
        ASSERT_EQ(w->start1, a);
        ASSERT_EQ(w->end1, b);
        w->display->setCurrentPage(w->Rhythm);
    }
};

TEST_F(PeriodPanelTest, LabelsMessageAndStoredRowAgree)
{
    QTemporaryDir dir;
    const QString song = dir.filePath("motifs.wav");
    songtest::Write(song, songtest::WaveBytes(songtest::Song(Motifs(2.6), 2.6), 44100));
    const QString silence = dir.filePath("silence.wav");
    songtest::Write(silence, songtest::WaveBytes(songtest::Song({}, 2.0), 44100));
    // A lone 2-ms burst in 1.5 s of the noise floor: sound frames, but nothing that repeats.
    const QString burst = dir.filePath("burst.wav");
    std::vector<int16_t> burst_samples = songtest::Song({}, 1.5);
    for (int i = 0; i < 88; ++i)
        burst_samples[static_cast<size_t>(33075 + i)] =
            static_cast<int16_t>(20000 * std::sin(2 * M_PI * 3000 * i / 44100.0));
    songtest::Write(burst, songtest::WaveBytes(burst_samples, 44100));
    const QString crumb = dir.filePath("crumb.wav");
    songtest::Write(crumb, songtest::WaveBytes(std::vector<int16_t>(20, 100), 44100));

    const QString too_short = QStringLiteral(
        "Period calculation requires at least 1s of outlined sound, it is recomendeed to have at "
        "least 3s outlined to obtain a stable estimate\nThe outlined interval holds %1 frames; a "
        "period needs 997.");
    const QString open_whole = QStringLiteral(
        " No interval of this page is that long: open the sound whole (\"full file\" in the "
        "open-sound dialog) to outline one.");
    double whole_median = 0;

    struct Case {
        const char* what;
        std::function<void()> act;  // what the user does before "Calc"
        int sound;
        QString message;  // what "Calc" says ("" nothing)
        bool mean;        // the mean distance is shown
        bool period;      // the periods are shown
        QString refusal;  // what "Save" says ("": it stores the row)
        bool fresh;       // a sound or page is newly shown: its labels start empty
    };
    const QString uncheck =
        QStringLiteral(" Uncheck \"Period\" and click Calc to save the mean distance alone.");
    const QString no_period = QStringLiteral(
        "No period was found in the outlined interval of sound 1: 100 of 100 random starts did "
        "not move away from their window and come back to it.");
    const Case cases[] = {
        {"the song opened whole", [&] { openWhole(1, song); }, 1, {}, true, true, {}, true},
        // The new outline takes the valid Calc's labels away before this Calc.
        {"an interval too short outlined after the valid one", [&] { outline(1000, 1500); }, 1,
         too_short.arg(500), true, false,
         "No period was saved: the outlined interval holds 500 frames, and a period needs 997."
             + uncheck,
         true},
        {"the mean distance alone", [&] { w->period_estimate->click(); }, 1, {}, true, false,
         {}, false},
        {"the song page by page: a page's whole outline",
         [&] {
             w->period_estimate->click();
             openPaged(1, song);
         },
         1, {}, true, true, {}, true},
        {"the song's short last page",
         [&] {
             w->display->setCurrentPage(w->Song1);
             while (w->page_next1)
                 w->paging1.advanceDisplay->click();
         },
         1, too_short.arg(588) + open_whole, true, false,
         "No period was saved: the outlined interval holds 588 frames, and a period needs 997."
             + uncheck,
         true},
        {"a silent recording", [&] { openWhole(1, silence); }, 1,
         "The outlined interval of sound 1 holds no sound (no frame is marked as sound at the "
         "present thresholds): there is no period to find.",
         true, false, "No period was saved: the outlined interval holds no sound." + uncheck, true},
        {"a search that finds no period", [&] { openWhole(1, burst); }, 1, no_period, true,
         false, "No period was saved: no period was found in the outlined interval." + uncheck,
         true},
        {"a sound shorter than one frame", [&] { openWhole(1, crumb); }, 1,
         "Sound 1 is too short for one frame: there is nothing to compute a period of.", false,
         false, "No period was saved: sound 1 is too short for one frame.", true},
        {"sound 2 not opened", [] {}, 2, "Please open sound 2 and try again", false, false,
         "No period was saved: sound 2 is not open.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::DialogScript::clear();
        c.act();
        ASSERT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        // Nothing of the sound or page before stays on the panel.
        if (c.fresh) {
            const Shown before = shown(c.sound);
            EXPECT_EQ(before.mean, "");
            EXPECT_EQ(before.median, "");
            EXPECT_EQ(before.random, "");
        }
        w->display->setCurrentPage(w->Rhythm);
        (c.sound == 1 ? w->period1 : w->period2).calc->click();
        const Shown after = shown(c.sound);
        EXPECT_EQ(messages(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(!after.mean.isEmpty(), c.mean) << after.mean.toStdString();
        EXPECT_EQ(!after.median.isEmpty(), c.period) << after.median.toStdString();
        EXPECT_EQ(!after.random.isEmpty(), c.period) << after.random.toStdString();

        ui::DialogScript::clear();
        const int before = rows();
        (c.sound == 1 ? w->period1 : w->period2).save->click();
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(messages(), QStringList{c.refusal});
            EXPECT_EQ(rows(), before);
            continue;
        }
        EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        ASSERT_EQ(rows(), before + 1);
        const Row r = lastRow(c.sound);
        EXPECT_EQ(r.song, w->s1.name->text());
        EXPECT_NEAR(r.start, w->start1 * w->calc1.ms_per_frame, 0.01);
        EXPECT_NEAR(r.similarity, after.mean.toDouble(), 0.01);
        // What the labels show; a mean distance alone leaves the period columns at 0.
        EXPECT_EQ(r.period, c.period ? std::lround(after.median.toDouble()) : 0);
        EXPECT_EQ(r.random, c.period ? std::lround(after.random.toDouble()) : 0);
        if (!c.period)
            continue;
        // The song repeats every 100 ms: the first page finds what the whole sound does.
        EXPECT_NEAR(after.median.toDouble(), 100, 10);
        if (whole_median == 0)
            whole_median = after.median.toDouble();
        else
            EXPECT_NEAR(after.median.toDouble(), whole_median, 3);
    }
}

// A click that moves the interval after a Calc, without outlining a new one: the labels of the
// Calc go with the interval they were of, and "Save" stores nothing until "Calc" is pressed on
// the interval now marked, whose start the stored row then holds.
TEST_F(PeriodPanelTest, AClickThatMovesTheIntervalTakesTheLabelsOfTheOneBefore)
{
    QTemporaryDir dir;
    const QString song = dir.filePath("motifs.wav");
    songtest::Write(song, songtest::WaveBytes(songtest::Song(Motifs(2.6), 2.6), 44100));
    openWhole(1, song);
    struct Case {
        const char* what;
        int tab;  // the tab of the features shown when the image is clicked
        int start, end;  // the interval marked after the click
    };
    const Case cases[] = {
        {"a point recorded with \"Features at pointer\"", 0, 300, 1500},
        {"a click that clears the outline", 2, 1, w->frames1 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        outline(200, 1500);
        ui::DialogScript::clear();
        w->period1.calc->click();
        ASSERT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        ASSERT_FALSE(shown(1).median.isEmpty());

        w->display->setCurrentPage(w->Song1);
        w->s1.features_display->setCurrentIndex(c.tab);
        emit w->s1.image->mouseDown(Qt::LeftButton, {}, 300, 100);
        ASSERT_EQ(w->start1, c.start);
        ASSERT_EQ(w->end1, c.end);
        w->display->setCurrentPage(w->Rhythm);
        EXPECT_EQ(shown(1).mean, "");
        EXPECT_EQ(shown(1).median, "");
        EXPECT_EQ(shown(1).random, "");
        const int before = rows();
        w->period1.save->click();
        EXPECT_EQ(messages(), QStringList{"Please click Calc first: nothing was computed on the "
                                          "outlined interval of this sound"});
        EXPECT_EQ(rows(), before);

        ui::DialogScript::clear();
        w->period1.calc->click();
        w->period1.save->click();
        EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        ASSERT_EQ(rows(), before + 1);
        EXPECT_NEAR(lastRow(1).start, c.start * w->calc1.ms_per_frame, 0.01);
        EXPECT_EQ(lastRow(1).period, std::lround(shown(1).median.toDouble()));
        // The next case outlines anew from no outline.
        w->display->setCurrentPage(w->Song1);
        w->s1.features_display->setCurrentIndex(2);
        if (w->outline_state1 != 0)
            emit w->s1.image->mouseDown(Qt::LeftButton, {}, 10, 100);
    }
}

}  // namespace
