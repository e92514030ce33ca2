// The live window's rules without a window: activity bins and their history, the tally rule,
// sampling, the output folders of both folder policies, the settings row of a channel and the
// recorder's command.
#include "live/live_rules.h"
#include "platform/paths.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace live;

TEST(LiveRules, ActivityBinsAreQuarterHours)
{
    struct Case {
        int hour, minute, bin;
    } cases[] = {
        {0, 0, 0}, {0, 14, 0}, {0, 15, 1}, {10, 0, 40}, {10, 14, 40}, {10, 15, 41},
        {10, 29, 41}, {10, 30, 42}, {23, 59, 95},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ActivityBin(c.hour, c.minute), c.bin) << c.hour << ":" << c.minute;
        // A bin is drawn at its hour.
        EXPECT_EQ(ActivityBin(c.hour, c.minute) / 4, c.hour);
    }
}

TEST(LiveRules, AFilesCountsGoToTheBinOfItsOwnTimeAndADayLaterStartsTheBinAgain)
{
    ActivityHistory h;
    const std::array<int, kKinds> a = {1, 0, 2, 0, 4, 0};
    const std::array<int, kKinds> b = {0, 3, 0, 2, 0, 6};
    const int day = 39251;
    // 10:15 is bin 41, shown at x 10.
    EXPECT_TRUE(h.Add(2, a, ActivityBin(10, 15), day));
    EXPECT_TRUE(h.Add(2, b, ActivityBin(10, 29), day));
    EXPECT_EQ(h.Count(2, 0, 41), 1);
    EXPECT_EQ(h.Count(2, 1, 41), 3);
    EXPECT_EQ(h.Count(2, 4, 41), 4);
    EXPECT_EQ(h.Count(2, 5, 41), 6);
    // A file with an earlier time stamp than the one before goes to its own, earlier bin.
    EXPECT_TRUE(h.Add(2, b, ActivityBin(9, 50), day));
    EXPECT_EQ(h.Count(2, 1, 39), 3);
    EXPECT_EQ(h.Count(2, 1, 41), 3);
    // The next day's file in the same quarter hour starts the bin again at 0.
    EXPECT_TRUE(h.Add(2, b, ActivityBin(10, 20), day + 1));
    EXPECT_EQ(h.Count(2, 0, 41), 0);
    EXPECT_EQ(h.Count(2, 1, 41), 3);
    EXPECT_EQ(h.Day(2, 41), day + 1);
    // A file of a day before the one the bin holds is not added to it.
    EXPECT_FALSE(h.Add(2, a, ActivityBin(10, 20), day));
    EXPECT_EQ(h.Count(2, 0, 41), 0);
    // Other channels and bins stay as they were; there is no clearing at hour 23.
    EXPECT_TRUE(h.Add(2, a, ActivityBin(23, 40), day));
    EXPECT_EQ(h.Count(2, 0, 94), 1);
    EXPECT_EQ(h.Count(2, 0, 39), 0);
    EXPECT_EQ(h.Total(3, 1), 0);
    EXPECT_EQ(h.Total(2, 1), 6);
    EXPECT_TRUE(h.changed);
}

TEST(LiveRules, TheTallyRuleSortsSyllablesBySixKinds)
{
    struct Case {
        double ms, fm, pitch;
        int kind, weight;
    } cases[] = {
        {99.9, 14.9, 5000, 0, 1},  {99.9, 15, 3001, 1, 1},  {50, 20, 3000, 2, 1},
        {100, 10, 5000, 3, 2},     {150, 15, 2001, 4, 2},   {150, 30, 2000, 5, 2},
    };
    for (const Case& c : cases) {
        const TallyCount t = TallyKind(c.ms, c.fm, c.pitch);
        EXPECT_EQ(t.kind, c.kind) << c.ms << " " << c.fm << " " << c.pitch;
        EXPECT_EQ(t.weight, c.weight);
    }
}

TEST(LiveRules, SamplingKeepsTenInAHundred)
{
    int kept = 0;
    for (int r = 0; r < 100; ++r)
        kept += SampleKeeps(r) ? 1 : 0;
    EXPECT_EQ(kept, 10);
    EXPECT_TRUE(SampleKeeps(9));
    EXPECT_FALSE(SampleKeeps(10));
}

TEST(LiveRules, OutputFoldersByDayAndBySize)
{
    struct Case {
        const char* folder;
        const char* daily;   // at age 49
        const char* parent;  // of the size policy
        const char* next;    // the size policy's next folder
    } cases[] = {
        {"c:\\brx\\out0\\", "c:\\brx\\out0\\49\\", "c:\\brx\\", "c:\\brx\\b1_6_18_10_15\\"},
        {"c:\\brx\\out0", "c:\\brx\\out0\\49\\", "c:\\brx\\", "c:\\brx\\b1_6_18_10_15\\"},
        {"/data/birds/out0/", "/data/birds/out0/49/", "/data/birds/", "/data/birds/b1_6_18_10_15/"},
        {"/data/out0", "/data/out0/49/", "/data/", "/data/b1_6_18_10_15/"},
        {"c:/brx/out0/", "c:/brx/out0/49/", "c:/brx/", "c:/brx/b1_6_18_10_15/"},
        // No parent: the size policy cannot switch.
        {"out0", "out0/49/", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(DailyFolder(QLatin1String(c.folder), 49), QLatin1String(c.daily));
        EXPECT_EQ(QuotaFolderParent(QLatin1String(c.folder)), QLatin1String(c.parent));
        EXPECT_EQ(QuotaFolder(QLatin1String(c.folder), QuotaFolderName("b1", 6, 18, 10, 15)),
                  QLatin1String(c.next));
    }
    // The animal's name is one folder name: a name that would nest a folder or leave the
    // parent gives no next folder.
    for (const char* animal : {"a/b", "../x", "..", ".", "a\\b", ""}) {
        SCOPED_TRACE(animal);
        EXPECT_EQ(QuotaFolderName(QString::fromUtf8(animal), 6, 18, 10, 15),
                  animal[0] ? QString() : QStringLiteral("_6_18_10_15"));
        EXPECT_EQ(QuotaFolder("c:\\brx\\out0\\", QuotaFolderName(QString::fromUtf8(animal), 6, 18,
                                                                 10, 15)),
                  animal[0] ? QString() : QStringLiteral("c:\\brx\\_6_18_10_15\\"));
    }
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "../x_6_18_10_15"})
        EXPECT_EQ(QuotaFolder("/data/out0/", QString::fromUtf8(name)), QString()) << name;
    EXPECT_EQ(QuotaFolder("/data/out0/", QuotaFolderName("R.1", 6, 18, 10, 15)),
              "/data/R.1_6_18_10_15/");
    // Whole kilobytes of 1000 bytes count.
    EXPECT_DOUBLE_EQ(SavedMegabytes(1000000), 1.0);
    EXPECT_DOUBLE_EQ(SavedMegabytes(1999), 0.001);
    EXPECT_DOUBLE_EQ(SavedMegabytes(999), 0.0);
}

TEST(LiveRules, AnimalsAndFoldersThatASettingsRowCannotHoldAreRefused)
{
    EXPECT_TRUE(AnimalProblem("b_12").isEmpty());
    EXPECT_TRUE(AnimalProblem("0123456789").isEmpty());
    EXPECT_FALSE(AnimalProblem("").isEmpty());
    EXPECT_TRUE(AnimalProblem("01234567890").contains("at most 10"));
    for (const char* bad : {"b 1", "b-1", "b'1", "b;1", "b1\\"})
        EXPECT_TRUE(AnimalProblem(QLatin1String(bad)).contains("letters, digits")) << bad;
    EXPECT_TRUE(FolderTextProblem(QString(255, 'a')).isEmpty());
    // Characters counted as the server counts them: an emoji is one.
    EXPECT_TRUE(
        FolderTextProblem(QString(254, 'a') + QString::fromUtf8("\xF0\x9F\x90\xA6")).isEmpty());
    EXPECT_EQ(FolderTextProblem(QString(256, 'a')),
              "The folder \"" + QString(256, 'a')
                  + "\" has 256 characters, more than the 255 its column holds.");
    EXPECT_EQ(RawTableName("b1", 49), "raw_b1_49");
    EXPECT_EQ(FileTableName("b1"), "file_table_b1");
}

TEST(LiveRules, AChannelsRowIsReadWithTheKeysThatCannotBeRead)
{
    QVariantMap row;
    row["bird_ID"] = "b7";
    row["input_folder"] = "c:\\brx\\in3";
    row["output_folder_sound"] = "c:\\brx\\out3";
    row["syllable_table"] = "syll_b7";
    row["save"] = 4;
    row["sound_folder_size"] = 12;
    row["hatching_date"] = QDate(2011, 3, 15);
    for (const QString& key : ChannelIntegerKeys())
        if (!row.contains(key))
            row[key] = 0;
    row["deriv_thresh"] = 100;
    row["hp_small"] = 50;
    row["hp_big"] = 500;
    row["smooth_feature"] = 1;
    QStringList problems;
    ChannelRow r = ParseChannelRow(row, &problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();
    EXPECT_EQ(r.bird_ID, "b7");
    EXPECT_EQ(r.save, 4);
    EXPECT_EQ(r.hatching_date, QDate(2011, 3, 15));
    EXPECT_FLOAT_EQ(r.segmentation.deriv_thresh, 100);
    EXPECT_DOUBLE_EQ(r.segmentation.hp_small, 5000);
    // hp_big as the segmentation sets' helper makes it, and back to its position.
    EXPECT_DOUBLE_EQ(r.segmentation.hp_big, SegmentationSet::HpBigFromPosition(500));
    EXPECT_EQ(SegmentationSet::HpBigPosition(r.segmentation.hp_big), 500);
    EXPECT_TRUE(r.segmentation.smooth_feature);
    EXPECT_TRUE(StartProblems(r, problems, kAll).isEmpty());

    // A date as text (a date column read as text) still reads as the date.
    row["hatching_date"] = "2011-03-15";
    EXPECT_EQ(ParseChannelRow(row, nullptr).hatching_date, QDate(2011, 3, 15));

    row["hp_big"] = "abc";
    row.remove("sec_logic");
    row["bird_ID"] = "b 7";
    row["hatching_date"] = "soon";
    problems.clear();
    r = ParseChannelRow(row, &problems);
    ASSERT_EQ(problems.size(), 3);
    EXPECT_TRUE(problems[0].startsWith("sec_logic: "));
    EXPECT_TRUE(problems[1].startsWith("hp_big: \"abc\""));
    EXPECT_TRUE(problems[2].startsWith("hatching_date: "));
    const QStringList start = StartProblems(r, problems, kSyllables);
    ASSERT_EQ(start.size(), 4);
    EXPECT_TRUE(start[3].startsWith("bird_ID: "));
    r.syllable_table = "1syll";
    r.bird_ID = "b7";
    EXPECT_EQ(StartProblems(r, {}, kSyllables).size(), 1);
    EXPECT_TRUE(StartProblems(r, {}, kRaw).isEmpty());
}

TEST(LiveRules, TheRecorderIsStartedAsConfiguredElseFromItsPathsElseByName)
{
    testdb::ScopedHome home;
    // The environment first, then the server settings file.
    RecorderCommand c = FindRecorder("/opt/rec/run --fast", "/usr/bin/rec -q");
    EXPECT_EQ(c.program, "/usr/bin/rec");
    EXPECT_EQ(c.arguments, QStringList({"-q"}));
    c = FindRecorder("/opt/rec/run --fast", "");
    EXPECT_EQ(c.program, "/opt/rec/run");
    EXPECT_EQ(c.arguments, QStringList({"--fast"}));
    // Neither: the recorder's Windows paths mapped into the data root, then its bare name.
    c = FindRecorder("", "");
    EXPECT_EQ(c.program, kRecorderName);
    const QString second = platform::mapPath(RecorderPaths()[1]);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(second).absolutePath()));
    QFile f(second);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    c = FindRecorder("", "");
    EXPECT_EQ(c.program, second);
    EXPECT_TRUE(c.program.startsWith(home.path()));
}
