// The clock of a batch's rows: the real song at 32 kHz and at 44.1 kHz in one batch, in either
// order, keeps its syllable times and ends where its annotation ends.
#include "batch_fixture.h"
#include "song_annotation.h"

#include "platform/ui/numlabel.h"

#include <QCheckBox>
#include <QSlider>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

struct Times {
    double on, off;  // ms
};

class BatchClockTest : public BatchWindowTest {
protected:
    // The syllables of each file of the syllable table, in order.
    std::map<QString, std::vector<Times>> syllables(const QString& table)
    {
        platform::db::Query q(admin());
        q.open("SELECT file_name, start_on, duration FROM " + table + " ORDER BY recnum");
        std::map<QString, std::vector<Times>> rows;
        for (q.first(); !q.eof(); q.next())
            rows[q.field(0).asString()].push_back(
                {q.field(1).asFloat(), q.field(1).asFloat() + q.field(2).asFloat()});
        return rows;
    }
    // Per file: the time of its last raw-feature row and its row count.
    std::map<QString, std::pair<int, int>> lastRows(const QString& name)
    {
        platform::db::Query q(admin());
        q.open("SELECT f.file_name, MAX(r.time), COUNT(*) FROM raw_" + name + " r JOIN file_table_"
               + name + " f USING (file_index) GROUP BY f.file_name");
        std::map<QString, std::pair<int, int>> rows;
        for (q.first(); !q.eof(); q.next())
            rows[q.field(0).asString()] = {q.field(1).asInteger(), q.field(2).asInteger()};
        return rows;
    }
};

TEST_F(BatchClockTest, RealSongAtBothRatesKeepsItsTimesInEitherOrder)
{
    const auto annotation =
        songtest::ReadMatDoubles(QString(VIRELLE_TEST_DATA) + "/bf_gy6or6_song.not.mat");
    ASSERT_EQ(annotation.count("offsets"), 1u);
    const double last_offset = annotation.at("offsets").back();
    ASSERT_NEAR(last_offset, 7137, 1);

    struct Rate {
        const char* file;
        double ms_per_frame;  // 44.1 samples at the file's rate
        double seconds;       // length of the recording
    };
    const Rate k44{"bf_gy6or6_song_16bit_44k.wav", 1.0, 400371 / 44100.0};
    const Rate k32{"bf_gy6or6_song_16bit_32k.wav", 44.1 / 32.0, 290519 / 32000.0};
    // Each rate's syllables, by the order of the batch that gave them (0: 44.1 kHz first).
    std::map<const Rate*, std::vector<Times>> found[2];
    const struct Order {
        const Rate* first;
        const Rate* second;
    } orders[] = {{&k44, &k32}, {&k32, &k44}};
    for (int o = 0; o < 2; ++o) {
        SCOPED_TRACE(o == 0 ? "44.1 kHz first" : "32 kHz first");
        if (o > 0) {
            delete w;
            StartForm->batch->click();
            w = batch_window;
        }
        QTemporaryDir dir;
        const QString name = QString("clock%1").arg(o);
        // The recorder's names put the files in this order; they lie 60 s apart.
        const QString first = name + "_June_18_2007_10_30_00.wav";
        const QString second = name + "_June_18_2007_10_31_00.wav";
        ASSERT_TRUE(QFile::copy(QString(VIRELLE_TEST_DATA) + "/" + orders[o].first->file,
                                dir.filePath(first)));
        ASSERT_TRUE(QFile::copy(QString(VIRELLE_TEST_DATA) + "/" + orders[o].second->file,
                                dir.filePath(second)));
        walkWizard(name, 0, dir.path(), false);
        // The background lies some 30 to 35 dB above the baseline: segment above 40 dB.
        w->derivTB->setValue(75);
        click("batch_process");
        runIdle();
        ASSERT_EQ(w->tally.files_accepted, 2);
        // The window shows the spacing of the file it analysed last.
        EXPECT_DOUBLE_EQ(w->advanceTb->value(), orders[o].second->ms_per_frame);

        const auto rows = syllables("syll_" + name);
        const auto raw = lastRows(name);
        const int ms_of_day[] = {(10 * 60 + 30) * 60000, (10 * 60 + 31) * 60000};
        int i = 0;
        for (const auto& [file, rate] : {std::pair{first, orders[o].first},
                                         std::pair{second, orders[o].second}}) {
            SCOPED_TRACE(rate->file);
            ASSERT_EQ(rows.count(file), 1u);
            const std::vector<Times>& s = rows.at(file);
            ASSERT_GE(s.size(), 54u * 3 / 4);
            // The song ends where its annotation says, at either rate.
            EXPECT_NEAR(s.back().off, last_offset, 20);
            // Raw rows: one per frame, frame i at i x the file's spacing after the file's
            // start, so the last row lies within a window of the file's end.
            ASSERT_EQ(raw.count(file), 1u);
            const auto [last_time, count] = raw.at(file);
            EXPECT_NEAR((last_time - ms_of_day[i] * 10.0) / 10.0, count * rate->ms_per_frame, 0.05);
            EXPECT_LE((last_time - ms_of_day[i] * 10.0) / 10.0, rate->seconds * 1000);
            EXPECT_GE((last_time - ms_of_day[i] * 10.0) / 10.0, rate->seconds * 1000 - 25);
            found[o][rate] = s;
            ++i;
        }
    }

    // Nothing depends on the file analysed before: each rate gives the same times in either
    // order, within one frame.
    for (const Rate* rate : {&k44, &k32}) {
        SCOPED_TRACE(rate->file);
        const auto& a = found[0][rate];
        const auto& b = found[1][rate];
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_NEAR(a[i].on, b[i].on, rate->ms_per_frame) << i;
            EXPECT_NEAR(a[i].off, b[i].off, rate->ms_per_frame) << i;
        }
    }

    // Re-segmented from the raw rows of the last batch, each file's syllables keep its clock:
    // the spacing comes from the rows' own times.
    std::map<QString, std::vector<Times>> batch = syllables("syll_clock1");
    click("raw_to_syll");
    for (int i = 0; i < w->tables->count(); ++i)
        w->tables->item(i)->setSelected(w->tables->item(i)->text() == "raw_clock1");
    click("add");
    click("show_rawtosylltables");
    click("segmentation_done");
    DataForm->tableChooser = [](int) { return QStringLiteral("file_table_clock1"); };
    click("open_file_table");
    ui::DialogScript::answerText("clock1_again");
    click("create_syllable_table");
    click("done_rawtosyll");
    click("resegment");
    runIdle();
    const auto again = syllables("syll_clock1_again");
    ASSERT_EQ(again.size(), 2u);
    for (const auto& [file, s] : again) {
        SCOPED_TRACE(file.toStdString());
        ASSERT_EQ(batch.count(file), 1u);
        EXPECT_NEAR(s.back().off, batch.at(file).back().off, 2 * k32.ms_per_frame);
        EXPECT_NEAR(s.back().off, last_offset, 20);
    }

    // And both rates run on one clock: the syllables of the 44.1 kHz file lie where those of
    // the 32 kHz file lie. Segmentation differs a little between the rates, so the pairs that
    // overlap most are compared, by their median distance.
    std::vector<double> onsets, offsets;
    for (const Times& a : found[0][&k44]) {
        const Times* best = nullptr;
        double overlap = 0;
        for (const Times& b : found[0][&k32]) {
            const double o = std::min(a.off, b.off) - std::max(a.on, b.on);
            if (o > overlap) {
                overlap = o;
                best = &b;
            }
        }
        if (best) {
            onsets.push_back(std::abs(a.on - best->on));
            offsets.push_back(std::abs(a.off - best->off));
        }
    }
    ASSERT_GE(onsets.size(), found[0][&k44].size() * 9 / 10);
    for (std::vector<double>* d : {&onsets, &offsets}) {
        std::sort(d->begin(), d->end());
        EXPECT_LE((*d)[d->size() / 2], 2 * k32.ms_per_frame);
    }
}

// A raw-feature table re-segmented with the settings of the batch that wrote it gives the
// batch's syllables, with smoothing and the adaptive threshold too: the file's rows are
// segmented as one run. The rows hold whole numbers, so a frame whose amplitude lies within half
// a unit of the threshold may go the other way; nothing else differs.
class ResegmentedRowsTest : public BatchClockTest,
                            public ::testing::WithParamInterface<bool> {};

TEST_P(ResegmentedRowsTest, GiveTheBatchSyllables)
{
    const bool smooth_and_adapt = GetParam();
    QTemporaryDir dir;
    const QString name = smooth_and_adapt ? "rowsmooth" : "rowplain";
    for (const char* file : {"bf_gy6or6_song_16bit_44k.wav", "bf_gy6or6_song_16bit_32k.wav"})
        ASSERT_TRUE(QFile::copy(QString(VIRELLE_TEST_DATA) + "/" + file,
                                dir.filePath(name + (QString(file).contains("44k")
                                                         ? "_June_18_2007_10_30_00.wav"
                                                         : "_June_18_2007_10_31_00.wav"))));
    walkWizard(name, 0, dir.path(), false);
    w->derivTB->setValue(75);
    if (w->Frame1->smoothGraphCB->isChecked() != smooth_and_adapt)
        w->Frame1->smoothGraphCB->click();
    if (w->Frame1->adaptThreshCB->isChecked() != smooth_and_adapt)
        w->Frame1->adaptThreshCB->click();
    click("batch_process");
    runIdle();
    ASSERT_EQ(w->tally.files_accepted, 2);
    const auto batch = syllables("syll_" + name);

    click("raw_to_syll");
    for (int i = 0; i < w->tables->count(); ++i)
        w->tables->item(i)->setSelected(w->tables->item(i)->text() == "raw_" + name);
    click("add");
    click("show_rawtosylltables");
    click("segmentation_done");
    DataForm->tableChooser = [name](int) { return "file_table_" + name; };
    click("open_file_table");
    ui::DialogScript::answerText(name + "_rows");
    click("create_syllable_table");
    click("done_rawtosyll");
    click("resegment");
    runIdle();
    const auto again = syllables("syll_" + name + "_rows");
    ASSERT_EQ(again.size(), 2u);
    for (const auto& [file, b] : batch) {
        SCOPED_TRACE(file.toStdString());
        ASSERT_EQ(again.count(file), 1u);
        const std::vector<Times>& a = again.at(file);
        ASSERT_GE(b.size(), 30u);
        // A few syllables more or less, from frames at the threshold (a smoothed curve moves
        // with the rows' rounding over many frames).
        EXPECT_LE(std::abs(static_cast<int>(a.size()) - static_cast<int>(b.size())),
                  std::max(2, static_cast<int>(b.size()) / 20));
        // Every other syllable of the batch is found again within two frames.
        const double frame = file.contains("10_31") ? 44.1 / 32 : 1.0;
        size_t matched = 0;
        for (const Times& s : b)
            matched += std::any_of(a.begin(), a.end(), [&](const Times& t) {
                return std::abs(t.on - s.on) <= 2 * frame + 1 &&
                       std::abs(t.off - s.off) <= 2 * frame + 1;
            });
        EXPECT_GE(matched * 10, b.size() * 9) << matched << " of " << b.size();
    }
}

INSTANTIATE_TEST_SUITE_P(PlainAndSmoothed, ResegmentedRowsTest, ::testing::Bool());

}  // namespace
