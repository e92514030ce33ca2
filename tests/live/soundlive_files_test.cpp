// The live window filing what the recorder imitation writes: every save mode's rows, the sound
// files moved or deleted, the activity charts, files not yet whole, files that cannot be read,
// files that could not be placed, the order of the channels, the sampling, a step that raises,
// and a second window.
#include "live_fixture.h"

#include <QFileInfo>

#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "engine/ui/image_control.h"
#include "support/windowfit.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QApplication>
#include <QHelpEvent>
#include <QScatterSeries>
#include <QSlider>
#include <QToolButton>

#include <atomic>
#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>

#include <dirent.h>

namespace {

// The rows of a syllable table counted by the tally rule, kind by kind.
std::array<int, live::kKinds> TallyOfRows(platform::db::Connection& db, const QString& table)
{
    std::array<int, live::kKinds> sum{};
    QSqlQuery q = db.run("SELECT duration, mean_FM, mean_pitch FROM " + table);
    while (q.next()) {
        const live::TallyCount t =
            live::TallyKind(q.value(0).toDouble(), q.value(1).toDouble(), q.value(2).toDouble());
        sum[static_cast<size_t>(t.kind)] += t.weight;
    }
    return sum;
}

std::array<int, live::kKinds> ChartSums(Tsound_live* w, int ch)
{
    std::array<int, live::kKinds> sum{};
    for (int k = 0; k < live::kKinds; ++k)
        for (const QPointF& p : w->activity_series[ch][k]->points())
            sum[static_cast<size_t>(k)] += static_cast<int>(p.y());
    return sum;
}

// The names of a folder as the file system holds them (bytes, sorted).
std::vector<QByteArray> RawNames(const QString& folder)
{
    std::vector<QByteArray> names;
    if (DIR* d = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent* e = ::readdir(d)) {
            const QByteArray name(e->d_name);
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

QByteArray ReadRaw(const QByteArray& path)
{
    QByteArray data;
    if (FILE* f = std::fopen(path.constData(), "rb")) {
        char block[4096];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0)
            data.append(block, static_cast<qsizetype>(n));
        std::fclose(f);
    }
    return data;
}

}  // namespace

// The age of the imitation's recordings (18 June 2007) for a hatching date of 1 May 2007.
constexpr int kAge = 48;

TEST_F(LiveWindowTest, TheImitationFeedingEightChannelsIsFiledAsEachSaveModeSays)
{
    const int modes[Tsound_live::N] = {live::kAll,       live::kSyllables, live::kRaw,
                                       live::kSoundOnly, live::kAll,       live::kSyllables,
                                       live::kRaw,       live::kAll};
    for (int ch = 0; ch < Tsound_live::N; ++ch)
        w->save[ch]->setCurrentIndex(modes[ch]);
    w->create_bout_table->setChecked(true);
    w->create_bout_tableClick();
    // The activity check every fifth tick (2 s intervals).
    w->ProcTreshTB->setValue(200);
    // Two files of song on channels 1 to 7, silence on channel 8.
    Record({"--files", "2", "--seconds", "4", "--silence", "8", "--start", "2007-06-18 10:15:00"});
    Start();
    ASSERT_TRUE(w->monitoring);
    const int ticks = TickUntilFiled();
    EXPECT_LT(ticks, 400);
    // Ticks enough for an activity check after the last file.
    Tick(6);

    int passed_total = 0;
    for (int ch = 0; ch < Tsound_live::N; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_TRUE(Files(In(ch)).isEmpty()) << Files(In(ch)).join(" ").toStdString();
        const QStringList saved = Files(Out(ch, kAge));
        const int passed = static_cast<int>(saved.size());
        passed_total += passed;
        // Files passed are in the daily folder under the engine's names; the others deleted.
        for (const QString& name : saved)
            EXPECT_TRUE(name.startsWith(QStringLiteral("b%1_").arg(ch + 1))) << name.toStdString();
        EXPECT_EQ(w->file_table_recs[ch]->value(), passed);
        const QString syll = QStringLiteral("syll_b%1").arg(ch + 1);
        const QString raw = QStringLiteral("raw_b%1_%2").arg(ch + 1).arg(kAge);
        const QString files = QStringLiteral("file_table_b%1").arg(ch + 1);
        const int mode = modes[ch];
        if (live::SavesSyllables(mode)) {
            const int rows = Count(syll);
            EXPECT_EQ(w->recnum[ch]->value(), rows);
            EXPECT_EQ(rows > 0, passed > 0);
            // Each channel's activity is its rows counted by the tally rule.
            EXPECT_EQ(ChartSums(w, ch), TallyOfRows(admin(), syll));
        } else {
            EXPECT_EQ(w->recnum[ch]->value(), 0);
        }
        if (live::SavesRaw(mode)) {
            EXPECT_EQ(Count(files), passed);
            const int frames = Count(raw);
            EXPECT_EQ(w->ms_recs[ch]->value(), frames);
            EXPECT_EQ(frames > 0, passed > 0);
            // The file rows name the files as they were saved.
            QSqlQuery q = admin().run("SELECT file_name FROM " + files);
            QStringList named;
            while (q.next())
                named << q.value(0).toString();
            named.sort();
            EXPECT_EQ(named, saved);
        } else {
            EXPECT_FALSE(tables().contains(raw));
            EXPECT_EQ(w->ms_recs[ch]->value(), 0);
        }
        if (passed > 0) {
            EXPECT_TRUE(w->rec[ch]->text().startsWith("Passed") || w->rec[ch]->text().startsWith("Rejected"));
            EXPECT_TRUE(w->file_ch[ch]->text().contains(QStringLiteral("b%1_").arg(ch + 1)));
            // The label shows where the saved file really is.
            EXPECT_TRUE(QFileInfo::exists(w->file_ch[ch]->text())) << w->file_ch[ch]->text().toStdString();
            // A path longer than the label: the file's name stays in view (shortened in the
            // middle) and the whole path is the label's tooltip.
            QLabel* label = w->file_ch[ch];
            QHelpEvent tip(QEvent::ToolTip, label->rect().center(),
                           label->mapToGlobal(label->rect().center()));
            QApplication::sendEvent(label, &tip);
            EXPECT_EQ(label->toolTip(), label->text());
            EXPECT_GT(w->folder_size[ch]->value(), 0.0);
            // The sonogram of the channel's last file, drawn.
            EXPECT_FALSE(w->Image[ch]->pixmap().isNull());
        }
    }
    // The channels and their activity after filing: no text cut short.
    w->show();
    for (QWidget* page : {w->main_page, w->activity_page}) {
        w->pages->setCurrentWidget(page);
        windowfit::Settle();
        EXPECT_TRUE(windowfit::TextsWhole(w)) << page->objectName().toStdString();
    }
    // Silence is rejected and deleted.
    EXPECT_TRUE(Files(Out(7, kAge)).isEmpty());
    EXPECT_EQ(w->rec[7]->text(), "Rejected");
    EXPECT_EQ(Count("file_table_b8"), 0);
    // Most of the song is passed; each passed file left a bout row.
    EXPECT_GE(passed_total, 10);
    EXPECT_EQ(column("SELECT COUNT(*) FROM bouts")[0], passed_total);
    // Channel 4 saves only sound: no rows, no raw or syllable table.
    EXPECT_FALSE(tables().contains("syll_b4"));
    EXPECT_EQ(Count("file_table_b4"), 0);
    EXPECT_EQ(ui::DialogScript::unanswered(), 0) << ui::DialogScript::shownTexts().join("\n").toStdString();

    // Close writes rows 3 .. 10 (after Stop).
    w->stopClick();
    w->close();
    for (int ch = 0; ch < Tsound_live::N; ++ch)
        EXPECT_EQ(RowText(ch + 3, "save"), QString::number(modes[ch]));
}

// A channel's label shows the whole picture of its file scaled smoothly to the label, whichever
// way it is made: at the label's size when the label is narrower than the columns (the engine then
// keeps no column per frame), or one column per frame that the label scales itself. Files follow
// one another in the same channel, in both displays ("save memory" keeps every fifth frame, at
// most 633 columns), and the window is made narrower and wider again after each.
TEST_F(LiveWindowTest, AChannelsSonogramIsDrawnAtItsLabelsSize)
{
    struct Case {
        const char* what;
        int display;  // "save memory", "show entire image"
        const char* seconds;
        const char* start;
        bool label_narrower;
    };
    const Case cases[] = {
        {"show entire image", 1, "4", "2007-06-18 10:15:00", true},
        {"save memory", 0, "4", "2007-06-18 10:16:00", true},
        {"save memory, a file shorter than the label", 0, "1", "2007-06-18 10:17:00", false},
        {"show entire image again", 1, "4", "2007-06-18 10:18:00", true},
    };
    w->save[0]->setCurrentIndex(live::kAll);
    Start();
    ASSERT_TRUE(w->monitoring) << ui::DialogScript::shownTexts().join("|").toStdString();
    CKX_FeatureImage& image = *w->channels[0]->engine.SonogramImage();
    QLabel* label = w->Image[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->save_mem->item(c.display)->click();
        ASSERT_EQ(w->save_mem->itemIndex(), c.display);
        Record({"--files", "1", "--seconds", c.seconds, "--start", c.start});
        TickUntilFiled();
        ASSERT_TRUE(w->monitoring);
        ASSERT_FALSE(label->pixmap().isNull());
        EXPECT_EQ(image.HasColumnSource(), true);
        const auto expectShown = [&](const char* when) {
            SCOPED_TRACE(when);
            Rgb32Picture whole;
            image.Draw(whole);
            ASSERT_FALSE(whole.IsNull());
            const QImage shown = label->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
            if (image.SliceCount() > label->width()) {
                const QImage expected = ToQImage(whole)
                                            .scaled(label->size(), Qt::IgnoreAspectRatio,
                                                    Qt::SmoothTransformation)
                                            .convertToFormat(QImage::Format_RGB32);
                ASSERT_EQ(shown.size(), label->size());
                EXPECT_TRUE(shown == expected);
            } else {
                // The label stretches the picture of one column per frame.
                EXPECT_TRUE(shown == ToQImage(whole).convertToFormat(QImage::Format_RGB32));
            }
        };
        ASSERT_EQ(image.SliceCount() > label->width(), c.label_narrower)
            << image.SliceCount() << " columns, label " << label->width();
        expectShown("after the file");
        const QSize before = label->size();
        w->resize(w->width() - 150, w->height());
        windowfit::Settle();
        ASSERT_NE(label->size(), before);
        expectShown("after a narrower window");
        w->resize(w->width() + 150, w->height());
        windowfit::Settle();
        ASSERT_EQ(label->size(), before);
        expectShown("after a wider window");
    }
    w->stopClick();
}

// A feature button pressed after a file was drawn does not change that file's picture when the
// window's resizing makes it again at the label's new size: the picture is the one drawn.
TEST_F(LiveWindowTest, AChannelsSonogramMadeAgainAtANewSizeKeepsTheLinesItWasDrawnWith)
{
    w->save_mem->item(1)->click();
    w->save[0]->setCurrentIndex(live::kAll);
    Record({"--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    Start();
    ASSERT_TRUE(w->monitoring) << ui::DialogScript::shownTexts().join("|").toStdString();
    TickUntilFiled();
    QLabel* label = w->Image[0];
    ASSERT_GT(w->channels[0]->engine.SonogramImage()->SliceCount(), label->width());
    const QImage drawn = label->pixmap().toImage();
    const QSize size = label->size();
    ASSERT_EQ(drawn.size(), size);
    for (QToolButton* b : {w->PitchB, w->EntropyB, w->PeakFrB}) {
        b->click();
        ASSERT_TRUE(b->isChecked());
    }
    w->resize(w->width() - 150, w->height());
    windowfit::Settle();
    ASSERT_NE(label->size(), size);
    w->resize(w->width() + 150, w->height());
    windowfit::Settle();
    ASSERT_EQ(label->size(), size);
    EXPECT_TRUE(label->pixmap().toImage() == drawn);
    w->stopClick();
}

// A step that raises after the engine analysed the channel's next file leaves the picture of the
// file before on the label: resizing the window does not make a picture of the file not drawn.
TEST_F(LiveWindowTest, AStepThatRaisesLeavesTheChannelsSonogramAsItWasOnResize)
{
    w->save_mem->item(1)->click();
    w->save[0]->setCurrentIndex(live::kRaw);
    Record({"--channels", "1", "--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    Start();
    ASSERT_TRUE(w->monitoring) << ui::DialogScript::shownTexts().join("|").toStdString();
    TickUntilFiled();
    QLabel* label = w->Image[0];
    const QImage drawn = label->pixmap().toImage();
    ASSERT_EQ(drawn.size(), label->size()) << "drawn at the label's size";
    // The raw-feature rows cannot be written while the scratch folder's place is a file.
    const QString tmp = platform::brxHome() + "/tmp";
    QDir(tmp).removeRecursively();
    QFile blocker(tmp);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    Record({"--channels", "1", "--files", "1", "--seconds", "3", "--start", "2007-06-18 10:16:00"});
    Tick(2);
    ASSERT_TRUE(w->rec[0]->text().startsWith("exception")) << w->rec[0]->text().toStdString();
    for (int dw : {-150, 150}) {
        w->resize(w->width() + dw, w->height());
        windowfit::Settle();
        EXPECT_TRUE(label->pixmap().toImage() == drawn) << dw;
    }
    w->stopClick();
    QFile::remove(tmp);
}

TEST_F(LiveWindowTest, AFileWrittenInPlaceIsNotTakenBeforeItIsWhole)
{
    w->save[0]->setCurrentIndex(live::kAll);
    Record({"--channels", "1", "--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    const QString name = Files(In(0)).front();
    QFile whole(QDir(In(0)).filePath(name));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    whole.close();
    // The recorder writes the header with its final sizes first, then the samples.
    QFile part(whole.fileName());
    ASSERT_TRUE(part.open(QIODevice::WriteOnly | QIODevice::Truncate));
    part.write(bytes.left(44 + 20000));
    part.flush();
    Start();
    for (int i = 0; i < 3; ++i) {
        Tick();
        EXPECT_TRUE(QFileInfo::exists(whole.fileName()));
        EXPECT_TRUE(w->rec[0]->text().startsWith("waiting for " + name)) << w->rec[0]->text().toStdString();
    }
    EXPECT_TRUE(w->rec[0]->text().contains("not complete"));
    part.write(bytes.mid(44 + 20000, 100000));
    part.flush();
    Tick(3);
    EXPECT_TRUE(QFileInfo::exists(whole.fileName()));
    part.write(bytes.mid(44 + 120000));
    part.close();
    // Changed at this tick; unchanged and whole at the next, and taken.
    Tick();
    EXPECT_TRUE(QFileInfo::exists(whole.fileName()));
    Tick();
    EXPECT_FALSE(QFileInfo::exists(whole.fileName()));
    EXPECT_EQ(w->rec[0]->text(), "Passed");
    EXPECT_EQ(column("SELECT COUNT(*) FROM file_table_b1")[0], 1);
    // Not one row of a half file.
    QSqlQuery q = admin().run("SELECT COUNT(DISTINCT file_index) FROM raw_b1_48");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
}

TEST_F(LiveWindowTest, ANonWaveFileGoesToTheRescueFolderWhileTheOthersAreFiled)
{
    w->save[0]->setCurrentIndex(live::kRaw);
    w->save[1]->setCurrentIndex(live::kRaw);
    Record({"--channels", "1-2", "--files", "2", "--seconds", "3", "--start", "2007-06-18 10:15:00"});
    // First in its channel's order: it blocks channel 1 until it is given up.
    QFile junk(QDir(In(0)).filePath("A_notes.WAV"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("these are notes, not a recording");
    junk.close();
    Start();
    Tick(20);
    // Channel 2's files are filed meanwhile; channel 1 waits for its first file.
    EXPECT_TRUE(Files(In(1)).isEmpty());
    EXPECT_EQ(Files(In(0)).size(), 3);
    EXPECT_TRUE(w->rec[0]->text().contains("not a wave file")) << w->rec[0]->text().toStdString();
    // 30 s after it was first seen unchanged it goes, under its own name, and nothing is lost.
    now_ms += 30000;
    Tick();
    const QString rescue = platform::brxHome() + "/rescue";
    EXPECT_EQ(Files(rescue), QStringList({"A_notes.WAV"}));
    EXPECT_TRUE(w->rec[0]->text().contains("moved to " + rescue));
    TickUntilFiled();
    EXPECT_TRUE(Files(In(0)).isEmpty());
    EXPECT_EQ(column("SELECT COUNT(*) FROM file_table_b1")[0], static_cast<int>(Files(Out(0, kAge)).size()));
    // A second file of that name goes beside the first, never over it.
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("more notes");
    junk.close();
    Tick(2);
    now_ms += 31000;
    Tick();
    EXPECT_EQ(Files(rescue).size(), 2);
}

TEST_F(LiveWindowTest, AnAcceptedFileThatCouldNotBeMovedAnywhereIsNeverDeleted)
{
    w->save[0]->setCurrentIndex(live::kAll);
    Record({"--channels", "1", "--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    const QString file = QDir(In(0)).filePath(Files(In(0)).front());
    ASSERT_NO_FATAL_FAILURE(BlockOutputAndRescue());
    Start();
    Tick(3);
    // The file's rows are stored and name it where it stayed; monitoring stopped with a message
    // that says why the file could be stored nowhere, and that it will not be filed again.
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(w->monitoring);
    EXPECT_EQ(column("SELECT COUNT(*) FROM file_table_b1")[0], 1);
    const int rows = column("SELECT COUNT(*) FROM syll_b1")[0];
    EXPECT_GT(rows, 0);
    const QString said = ui::DialogScript::shownTexts().join(" ");
    EXPECT_TRUE(said.contains(file + " could not be moved: ")) << said.toStdString();
    EXPECT_TRUE(said.contains("Its rows are stored")) << said.toStdString();
    EXPECT_TRUE(said.contains("nor could it go into the rescue folder")) << said.toStdString();
    // Later ticks neither delete it nor file it again.
    Start();
    Tick(10);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(column("SELECT COUNT(*) FROM file_table_b1")[0], 1);
    EXPECT_EQ(column("SELECT COUNT(*) FROM syll_b1")[0], rows);
    EXPECT_TRUE(w->rec[0]->text().contains("its rows are stored")) << w->rec[0]->text().toStdString();
    w->stopClick();
}

// A rescue of such a name cut short after its copy was placed (another file system: the copy in
// the rescue folder is whole, the recording is still in the input folder): the next look leaves
// the recording once, not beside itself under "_2".
TEST_F(LiveWindowTest, AnUntextedNameWhoseRescueWasCutShortIsLeftOnce)
{
    w->save[0]->setCurrentIndex(live::kRaw);
    const QString rescue = platform::brxHome() + "/rescue";
    ASSERT_TRUE(QDir().mkpath(In(0)));
    ASSERT_TRUE(QDir().mkpath(rescue));
    const QByteArray name("M\xfcller_mid.wav");
    const QByteArray content("a recording of a recorder on another system");
    for (const QString& folder : {In(0), rescue}) {
        FILE* f = std::fopen((QFile::encodeName(folder) + '/' + name).constData(), "wb");
        ASSERT_TRUE(f);
        std::fputs(content.constData(), f);
        std::fclose(f);
    }
    Start();
    Tick(2);
    EXPECT_TRUE(RawNames(In(0)).empty());
    EXPECT_EQ(RawNames(rescue), std::vector<QByteArray>({name}));
    EXPECT_EQ(ReadRaw(QFile::encodeName(rescue) + '/' + name), content);
    EXPECT_TRUE(w->rec[0]->text().contains("moved to " + rescue + "/M\\xfcller_mid.wav"))
        << w->rec[0]->text().toStdString();
    w->stopClick();
    for (const QByteArray& n : RawNames(rescue))
        std::remove((QFile::encodeName(rescue) + '/' + n).constData());
}

TEST_F(LiveWindowTest, LowerChannelsGoFirst)
{
    w->save[2]->setCurrentIndex(live::kSoundOnly);
    w->save[5]->setCurrentIndex(live::kSoundOnly);
    Record({"--channels", "3,6", "--files", "3", "--seconds", "2", "--start", "2007-06-18 10:15:00"});
    Start();
    // Channel 6 gets a turn only when channel 3's folder has nothing to take.
    std::vector<int> order;
    for (int i = 0; i < 100 && (!Files(In(2)).isEmpty() || !Files(In(5)).isEmpty()); ++i) {
        const int before2 = Files(In(2)).size(), before5 = Files(In(5)).size();
        Tick();
        if (Files(In(2)).size() < before2)
            order.push_back(3);
        if (Files(In(5)).size() < before5)
            order.push_back(6);
    }
    EXPECT_EQ(order, std::vector<int>({3, 3, 3, 6, 6, 6}));
}

TEST_F(LiveWindowTest, SamplingKeepsTheFilesItsGeneratorChooses)
{
    w->save[0]->setCurrentIndex(live::kSyllables);
    w->sampling[0]->setChecked(true);
    w->channels[0]->sampler.seed(2011);
    std::mt19937 expected(2011);
    // Twelve copies of one song file that is passed.
    Record({"--channels", "1", "--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    const QString first = QDir(In(0)).filePath(Files(In(0)).front());
    for (int i = 1; i < 12; ++i)
        ASSERT_TRUE(QFile::copy(first, QDir(In(0)).filePath(SongName(1, 11, i, 0))));
    Start();
    std::vector<bool> kept, want;
    std::uniform_int_distribution<int> percent(0, 99);
    for (int i = 0; i < 12; ++i) {
        const int before = Files(In(0)).size();
        for (int t = 0; t < 10 && Files(In(0)).size() == before; ++t)
            Tick();
        ASSERT_EQ(Files(In(0)).size(), before - 1);
        const QString status = w->rec[0]->text();
        ASSERT_TRUE(status == "Passed" || status == "Dropped") << status.toStdString();
        kept.push_back(status == "Passed");
        want.push_back(percent(expected) < 10);
    }
    EXPECT_EQ(kept, want);
    EXPECT_EQ(static_cast<int>(Files(Out(0, kAge)).size()),
              static_cast<int>(std::count(want.begin(), want.end(), true)));
}

TEST_F(LiveWindowTest, AStepThatRaisesLeavesTheFileAndTheNextTickGoesOn)
{
    w->save[0]->setCurrentIndex(live::kRaw);
    Record({"--channels", "1", "--files", "2", "--seconds", "3", "--start", "2007-06-18 10:15:00"});
    const QStringList names = Files(In(0));
    // The raw-feature rows cannot be written while the scratch folder's place is a file.
    const QString tmp = platform::brxHome() + "/tmp";
    auto block = [&tmp] {
        QDir(tmp).removeRecursively();
        QFile blocker(tmp);
        return blocker.open(QIODevice::WriteOnly);
    };
    ASSERT_TRUE(block());
    Start();
    Tick(2);
    EXPECT_TRUE(w->startup_state->text().startsWith("exception had happened, error number: "));
    EXPECT_TRUE(w->rec[0]->text().startsWith("exception")) << w->rec[0]->text().toStdString();
    EXPECT_FALSE(w->step_busy);
    EXPECT_EQ(Files(In(0)), names);
    EXPECT_EQ(column("SELECT COUNT(*) FROM file_table_b1")[0], 0);
    // The next tick takes the file again and files it.
    QFile::remove(tmp);
    Tick();
    EXPECT_EQ(Files(In(0)).size(), 1);
    EXPECT_EQ(column("SELECT COUNT(*) FROM file_table_b1")[0], 1);

    // A file that fails three ticks running goes to the rescue folder; the next one is filed.
    ASSERT_TRUE(block());
    Tick(3);
    EXPECT_TRUE(Files(In(0)).isEmpty());
    EXPECT_EQ(Files(platform::brxHome() + "/rescue"), QStringList({names[1]}));
    EXPECT_TRUE(w->rec[0]->text().contains("failed three times"));
    QFile::remove(tmp);
    Record({"--channels", "1", "--files", "1", "--seconds", "3", "--start", "2007-06-18 11:00:00"});
    Tick(3);
    EXPECT_TRUE(Files(In(0)).isEmpty());
    EXPECT_EQ(column("SELECT COUNT(*) FROM file_table_b1")[0], 2);
}

TEST_F(LiveWindowTest, ActivityChartsShowEachFilesCountsInTheQuarterHourOfItsTimeStamp)
{
    w->save[1]->setCurrentIndex(live::kSyllables);
    Record({"--channels", "2", "--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    Record({"--channels", "2", "--files", "1", "--seconds", "4", "--start", "2007-06-18 09:50:00"});
    Start();
    TickUntilFiled();
    // Nothing is drawn before the check, 9 s of tick intervals.
    for (int k = 0; k < live::kKinds; ++k)
        EXPECT_TRUE(w->activity_series[1][k]->points().isEmpty());
    w->UpdateActivity();
    int at_ten = 0, at_nine = 0, elsewhere = 0;
    for (int k = 0; k < live::kKinds; ++k) {
        const QList<QPointF> points = w->activity_series[1][k]->points();
        ASSERT_EQ(points.size(), live::kBins);
        for (int l = 0; l < live::kBins; ++l) {
            EXPECT_EQ(points[l].x(), l / 4);
            const int y = static_cast<int>(points[l].y());
            (l == 41 ? at_ten : l == 39 ? at_nine : elsewhere) += y;
        }
    }
    // 10:15 is bin 41, drawn at x 10; the file of 9:50 in bin 39.
    EXPECT_GT(at_ten, 0);
    EXPECT_GT(at_nine, 0);
    EXPECT_EQ(elsewhere, 0);
    EXPECT_EQ(ChartSums(w, 1), TallyOfRows(admin(), "syll_b2"));
    EXPECT_EQ(w->Chart[1]->chart()->title(), "Chan 2");
    EXPECT_EQ(w->activity_series[1][4]->name(), "High FM syllables");
}

TEST_F(LiveWindowTest, ASecondWindowFilesRowsToo)
{
    w->save[0]->setCurrentIndex(live::kAll);
    Start();
    w->stopClick();
    w->close();
    Tsound_live* second = Open();
    EXPECT_EQ(sound_live, second);
    second->save[0]->setCurrentIndex(live::kAll);
    admin().exec("DROP TABLE syll_b1");
    Record({"--channels", "1", "--files", "2", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    Start(second);
    ASSERT_TRUE(second->monitoring);
    TickUntilFiled(200, second);
    EXPECT_TRUE(Files(platform::mapPath(second->chan_in[0]->text())).isEmpty());
    EXPECT_GT(column("SELECT COUNT(*) FROM syll_b1")[0], 0);
    EXPECT_GT(column("SELECT COUNT(*) FROM file_table_b1")[0], 0);
    second->stopClick();
}

TEST_F(LiveWindowTest, AFileRecordedBeforeItsAnimalHatchedIsKeptInTheRescueFolder)
{
    // Under the daily policy such a file has no day of age to name its folder and table.
    Row(0, "hatching_date", QStringLiteral("2008-01-01"));
    w->save[0]->setCurrentIndex(live::kAll);
    Record({"--channels", "1", "--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    const QString name = Files(In(0)).front();
    Start();
    Tick(3);
    EXPECT_TRUE(w->monitoring);
    EXPECT_TRUE(Files(In(0)).isEmpty());
    EXPECT_EQ(Files(platform::brxHome() + "/rescue"), QStringList({name}));
    EXPECT_TRUE(w->rec[0]->text().contains("197 days before the hatching date"))
        << w->rec[0]->text().toStdString();
    EXPECT_EQ(Count("file_table_b1"), 0);
    EXPECT_EQ(Count("syll_b1"), 0);
    w->stopClick();
}

TEST_F(LiveWindowTest, AFileWhoseCommitAnswerWasLostIsStoredOnceWhereItsRowsSay)
{
    w->save[0]->setCurrentIndex(live::kAll);
    Record({"--channels", "1", "--files", "2", "--seconds", "3", "--start", "2007-06-18 10:15:00"});
    const QStringList names = Files(In(0));
    ASSERT_EQ(names.size(), 2);
    // The server carries out the first file's COMMIT, but its answer never comes back.
    std::atomic<int> commits = 0;
    DataForm->MyConnection1.answerLost = [&commits](const QString& sql) {
        return sql == QLatin1String("COMMIT") && ++commits == 1;
    };
    Start();
    TickUntilFiled();
    // Monitoring again takes nothing twice.
    w->stopClick();
    Start();
    Tick(8);
    DataForm->MyConnection1.answerLost = nullptr;
    ASSERT_GE(commits.load(), 2);

    EXPECT_TRUE(Files(In(0)).isEmpty());
    // One file row per recording, each with its own index, naming the file where it is.
    QSqlQuery q = admin().run("SELECT file_index, file_name FROM file_table_b1 ORDER BY file_index");
    QStringList named;
    std::set<int> indexes;
    while (q.next()) {
        indexes.insert(q.value(0).toInt());
        named << q.value(1).toString();
    }
    const QStringList saved = Files(Out(0, kAge));
    EXPECT_EQ(saved.size(), 2);
    EXPECT_EQ(named.size(), 2);
    EXPECT_EQ(indexes.size(), 2u);
    named.sort();
    EXPECT_EQ(named, saved);
    // Each file's frames under its own index, its syllables naming it.
    EXPECT_EQ(column("SELECT COUNT(DISTINCT file_index) FROM raw_b1_48")[0], 2);
    EXPECT_EQ(column("SELECT COUNT(*) FROM syll_b1 WHERE file_name NOT IN (SELECT file_name FROM "
                     "file_table_b1)")[0],
              0);
    EXPECT_EQ(column("SELECT COUNT(DISTINCT file_name) FROM syll_b1")[0], 2);
}

TEST_F(LiveWindowTest, AFileWhoseNameIsNoTextGoesToTheRescueFolderWithItsNameAndBytes)
{
    // A recorder on another system wrote a name holding a byte that is no UTF-8.
    w->save[0]->setCurrentIndex(live::kRaw);
    Record({"--channels", "1", "--files", "1", "--seconds", "3", "--start", "2007-06-18 10:15:00"});
    const QString recorded = QDir(In(0)).filePath(Files(In(0)).front());
    const QByteArray in = QFile::encodeName(In(0));
    const QByteArray name("song\xff.wav");
    ASSERT_EQ(std::rename(QFile::encodeName(recorded).constData(), (in + '/' + name).constData()), 0);
    const QByteArray content = ReadRaw(in + '/' + name);
    ASSERT_FALSE(content.isEmpty());
    Start();
    Tick(3);
    EXPECT_TRUE(w->monitoring);
    EXPECT_TRUE(RawNames(In(0)).empty());
    const QString rescue = platform::brxHome() + "/rescue";
    ASSERT_EQ(RawNames(rescue), std::vector<QByteArray>({name}));
    EXPECT_EQ(ReadRaw(QFile::encodeName(rescue) + '/' + name), content);
    const QString status = w->rec[0]->text();
    EXPECT_TRUE(status.contains("song\\xff.wav cannot be taken: its name is not UTF-8 text"))
        << status.toStdString();
    EXPECT_TRUE(status.contains("moved to " + rescue + "/song\\xff.wav")) << status.toStdString();
    EXPECT_TRUE(w->startup_state->text().startsWith("channel 1: song\\xff.wav cannot be taken"))
        << w->startup_state->text().toStdString();
    EXPECT_EQ(Count("file_table_b1"), 0);
    // A second file of that name goes beside the first, never over it.
    if (FILE* f = std::fopen((in + '/' + name).constData(), "wb")) {
        std::fputs("another", f);
        std::fclose(f);
    }
    Tick();
    EXPECT_TRUE(RawNames(In(0)).empty());
    EXPECT_EQ(RawNames(rescue), std::vector<QByteArray>({name, QByteArray("song\xff_2.wav")}));
    EXPECT_EQ(ReadRaw(QFile::encodeName(rescue) + '/' + name), content);
    w->stopClick();
    // Names that are no text are beyond the test's folder removal.
    for (const QByteArray& n : RawNames(rescue))
        std::remove((QFile::encodeName(rescue) + '/' + n).constData());
}

TEST_F(LiveWindowTest, StartMakesNoDailyFolderAFileIsFiledIntoItsOwnDaysFolder)
{
    // Every file is older than today: only its own day's folder is made.
    w->save[0]->setCurrentIndex(live::kRaw);
    Record({"--channels", "1", "--files", "1", "--seconds", "3", "--start", "2007-06-18 10:15:00"});
    const QString out = platform::mapPath(w->chan_out[0]->text());
    const int today = static_cast<int>(QDate(2007, 5, 1).daysTo(QDate::currentDate()));
    Start();
    EXPECT_FALSE(QFileInfo::exists(Out(0, today)));
    // Nor a raw-feature table of today's age: a day's table comes with its first file.
    const QString today_table = QStringLiteral("raw_b1_%1").arg(today);
    EXPECT_FALSE(tables().contains(today_table));
    TickUntilFiled();
    EXPECT_EQ(Count("file_table_b1"), 1);
    EXPECT_EQ(Files(Out(0, kAge)).size(), 1);
    EXPECT_EQ(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({QString::number(kAge)}));
    EXPECT_GT(Count("raw_b1_48"), 0);
    EXPECT_FALSE(tables().contains(today_table));
    w->stopClick();
}

namespace {

// The caption a number stands beside: the label of its parent on its line nearest left of it.
const QLabel* CaptionOf(const QWidget* number)
{
    const QLabel* nearest = nullptr;
    const QRect at = number->geometry();
    for (const QLabel* l : number->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        const QRect g = l->geometry();
        if (l == number || qobject_cast<const NumLabel*>(l) || !l->isVisible()
            || std::abs(g.center().y() - at.center().y()) > 4 || g.right() >= at.left())
            continue;
        if (!nearest || g.right() > nearest->geometry().right())
            nearest = l;
    }
    return nearest;
}

}  // namespace

TEST_F(LiveWindowTest, TheSavedFilesCounterSaysWhatItCountsAlsoWithoutFileRows)
{
    // Channel 1 saves syllable tables, which write no file row; channel 2 saves all tables,
    // one file row per saved file. The counter counts the saved files of both.
    w->save[0]->setCurrentIndex(live::kSyllables);
    w->save[1]->setCurrentIndex(live::kAll);
    Record({"--files", "3", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    w->show();
    Start();
    ASSERT_TRUE(w->monitoring);
    EXPECT_LT(TickUntilFiled(), 400);
    w->stop->click();
    for (int ch : {0, 1}) {
        SCOPED_TRACE(ch + 1);
        const int saved = static_cast<int>(Files(Out(ch, kAge)).size());
        EXPECT_EQ(saved, 3);
        EXPECT_EQ(w->file_table_recs[ch]->value(), saved);
        const QLabel* caption = CaptionOf(w->file_table_recs[ch]);
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), "files saved");
    }
    EXPECT_EQ(Count("file_table_b1"), 0);
    EXPECT_EQ(Count("file_table_b2"), 3);
    // The caption stands whole at the window's opening size.
    windowfit::Settle();
    EXPECT_TRUE(windowfit::TextsWhole(w));
}
