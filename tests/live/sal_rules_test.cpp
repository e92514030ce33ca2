// The rules of the window with slave channels that need no window: the key that matches a slave
// file to its master file, the height of the entropy threshold's line, and the matching of slave
// files on folders of the test's own.
#include "engine/wav_builder.h"
#include "live/live_rules.h"
#include "live/slave_matching.h"
#include "platform/paths.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace live;

// Master and slave files of one recording share the key whatever the names' lengths: before,
// names of 21 and 22 characters (the first seconds after midnight, short months and days) kept
// the channel prefix in their keys and never matched.
TEST(SalRules, MasterAndSlaveFilesOfOneRecordingShareTheirKeyAtAnyLength)
{
    struct Case {
        const char* master;
        const char* slave;
        const char* key;  // the master's
        bool match;
    };
    const Case cases[] = {
        // 21 characters: 1 ms after midnight.
        {"R0_June_19_2007_1.wav", "S1_June_19_2007_1.wav", "June_19_2007_1", true},
        {"R0_June_19_2007_1.wav", "S10_June_19_2007_1.wav", "June_19_2007_1", true},
        // 22 characters.
        {"R0_May_3_2007_5000.wav", "S2_May_3_2007_5000.wav", "May_3_2007_5000", true},
        {"R0_May_3_2007_5000.wav", "S1_May_3_2007_5000.WAV", "May_3_2007_5000", true},
        // 23 characters and longer, as before.
        {"R0_May_3_2007_10000.wav", "S1_May_3_2007_10000.wav", "May_3_2007_10000", true},
        {"R0_June_18_2007_36900000.wav", "S10_June_18_2007_36900000.wav", "June_18_2007_36900000",
         true},
        {"001_5_14_10_30_12_345.wav", "brain1_5_14_10_30_12_345.wav", "5_14_10_30_12_345", true},
        {"R1_39152.86197671_3_4_5_6_7.wav", "S1_39152.86197671_3_4_5_6_7.wav",
         "39152.86197671_3_4_5_6_7", true},
        // Other recordings.
        {"R0_June_19_2007_1.wav", "S1_June_19_2007_10.wav", "June_19_2007_1", false},
        {"R0_May_3_2007_5000.wav", "S1_May_3_2007_500.wav", "May_3_2007_5000", false},
        {"R0_June_18_2007_36900000.wav", "S1_June_18_2007_36903000.wav", "June_18_2007_36900000",
         false},
        // Before, only the 17 characters before ".wav" counted: a July file matched June's.
        {"R0_June_18_2007_36900000.wav", "S1_July_18_2007_36900000.wav", "June_18_2007_36900000",
         false},
        // Letter case counts in the recording part.
        {"R0_June_19_2007_1.wav", "S1_june_19_2007_1.wav", "June_19_2007_1", false},
        // Without a prefix a name is its own key: only the same name matches.
        {"S1~40123.456789.wav", "S1~40123.456789.wav", "S1~40123.456789", true},
        {"S1~40123.456789.wav", "s1~40123.456789.wav", "S1~40123.456789", false},
        {"short.wav", "short.wav", "short", true},
        {"R0_.wav", "S1_.wav", "", true},
        {"", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.master) + " / " + c.slave);
        const QString master = FileKey(QString::fromLatin1(c.master));
        EXPECT_EQ(master, QString::fromLatin1(c.key));
        EXPECT_EQ(master == FileKey(QString::fromLatin1(c.slave)), c.match);
    }
}

TEST(SalRules, TheEntropyLineStandsAtFiveEighteenthsOfThePositionOneHigherAtMultiplesOf18)
{
    const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {17, 4}, {18, 4}, {19, 5},
                                         {200, 55}, {360, 99}, {500, 138}};
    for (const auto& [position, y] : cases)
        EXPECT_EQ(EntropyLineY(position), y) << position;
}

TEST(SalRules, SaveModesOfTheSaveGroup)
{
    EXPECT_EQ(SalSaveMode(0), kAll);
    EXPECT_EQ(SalSaveMode(1), kSyllables);
    EXPECT_EQ(SalSaveMode(2), kRaw);
    EXPECT_EQ(SalSaveMode(3), kSoundOnly);
    EXPECT_EQ(SalSaveMode(4), kPause);
}

class SlaveMatching : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int k = 0; k <= 3; ++k)
            QDir().mkpath(Folder(k));
    }
    QString Root() const { return home.path(); }
    QString Folder(int k) const { return Root() + QStringLiteral("/in%1").arg(k); }
    QString Write(int k, const QString& name)
    {
        const QString path = QDir(Folder(k)).filePath(name);
        EXPECT_TRUE(wavtest::writeFile(path, wavtest::monoWave(wavtest::testSignal(4410))));
        return path;
    }
    QStringList Folders(const std::vector<int>& slaves) const
    {
        QStringList f;
        for (int s : slaves)
            f << Folder(s);
        return f;
    }
    testdb::ScopedHome home;
    SlaveMatcher matcher;
};

TEST_F(SlaveMatching, EachSlaveGivesTheWholeFileWithTheMastersKey)
{
    const QString master = Write(0, "R0_June_18_2007_36900000.wav");
    Write(1, "S1_June_18_2007_36903000.wav");
    const QString s1 = Write(1, "S1_June_18_2007_36900000.wav");
    const QString s3 = Write(3, "S3_June_18_2007_36900000.wav");
    const std::vector<int> slaves = {1, 3};
    // Noted at the first look, whole at the next.
    SlaveMatch m = matcher.Match(master, slaves, Folders(slaves), 0);
    EXPECT_FALSE(m.complete);
    m = matcher.Match(master, slaves, Folders(slaves), 250);
    EXPECT_TRUE(m.complete) << m.waiting.join("; ").toStdString();
    EXPECT_EQ(m.files, QStringList({s1, s3}));
    EXPECT_EQ(matcher.Listed().at(1).size(), 2);

    // No slave: nothing to wait for.
    m = matcher.Match(master, {}, {}, 500);
    EXPECT_TRUE(m.complete);
    EXPECT_TRUE(m.files.isEmpty());
}

TEST_F(SlaveMatching, ASlaveWithoutTheKeyKeepsTheMasterWaitingUntilItIsGivenUp)
{
    const QString master = Write(0, "R0_June_18_2007_36900000.wav");
    const QString s1 = Write(1, "S1_June_18_2007_36900000.wav");
    Write(2, "S2_June_18_2007_36905000.wav");
    const std::vector<int> slaves = {1, 2};
    for (qint64 t = 0; t < SlaveMatcher::kUnmatchedMs; t += 10000) {
        const SlaveMatch m = matcher.Match(master, slaves, Folders(slaves), t);
        EXPECT_FALSE(m.complete);
        EXPECT_FALSE(matcher.Overdue(t));
    }
    const SlaveMatch m = matcher.Match(master, slaves, Folders(slaves), SlaveMatcher::kUnmatchedMs);
    EXPECT_EQ(m.files, QStringList({s1, QString()}));
    EXPECT_TRUE(m.waiting.join(" ").contains("slave 2 has no file June_18_2007_36900000"));
    ASSERT_TRUE(matcher.Overdue(SlaveMatcher::kUnmatchedMs));
    // Nothing moved while it waited; given up, the master and its matched slave file go to
    // rescue/unmatched, never over a file there.
    const QString unmatched = Root() + "/rescue/unmatched";
    QDir().mkpath(unmatched);
    ASSERT_TRUE(wavtest::writeFile(QDir(unmatched).filePath("S1_June_18_2007_36900000.wav"),
                                   wavtest::monoWave({1, 2, 3})));
    const QString note = matcher.GiveUp(master, m);
    EXPECT_TRUE(note.contains("R0_June_18_2007_36900000.wav found no file of every active slave"))
        << note.toStdString();
    EXPECT_FALSE(QFileInfo::exists(master));
    EXPECT_FALSE(QFileInfo::exists(s1));
    EXPECT_EQ(QDir(unmatched).entryList(QDir::Files).size(), 3);
    EXPECT_EQ(QFileInfo(QDir(unmatched).filePath("S1_June_18_2007_36900000.wav")).size(),
              wavtest::monoWave({1, 2, 3}).size());
    EXPECT_EQ(QDir(Folder(2)).entryList(QDir::Files).size(), 1);
    // The next master is waited for afresh.
    EXPECT_FALSE(matcher.Overdue(SlaveMatcher::kUnmatchedMs + 1));
}

// A master given up takes every slave file of its recording along into rescue/unmatched: those
// whole at the give-up at once, one still being written and one that arrives later once they
// are whole, after a Stop as well. A file of another recording stays, and so does a file of the
// key while its master is back first in its folder. Before, the slave files that were not
// found at the give-up stayed in their input folders for good.
TEST_F(SlaveMatching, SlaveFilesOfAGivenUpMasterFollowItOnceWhole)
{
    const QString master = Write(0, "R0_June_19_2007_1.wav");
    const QString s1 = Write(1, "S1_June_19_2007_1.wav");
    const QString other = Write(3, "S3_June_19_2007_3000.wav");
    const std::vector<int> slaves = {1, 2, 3};
    qint64 t = 0;
    SlaveMatch m;
    for (; t < SlaveMatcher::kUnmatchedMs; t += 5000)
        m = matcher.Match(master, slaves, Folders(slaves), t);
    // Slave 2's file is being written when the master is given up: its header promises more
    // than it holds.
    const QByteArray whole = wavtest::monoWave(wavtest::testSignal(4410));
    const QString s2 = QDir(Folder(2)).filePath("S2_June_19_2007_1.wav");
    ASSERT_TRUE(wavtest::writeFile(s2, whole.left(whole.size() / 2)));
    m = matcher.Match(master, slaves, Folders(slaves), t);
    ASSERT_TRUE(matcher.Overdue(t));
    ASSERT_EQ(m.files, QStringList({s1, s2, QString()}));
    EXPECT_EQ(m.whole, std::vector<bool>({true, false, false}));
    const QString note = matcher.GiveUp(master, m);
    EXPECT_TRUE(note.contains("S2_June_19_2007_1.wav follows once it is whole")) << note.toStdString();
    const QString unmatched = Root() + "/rescue/unmatched";
    EXPECT_EQ(QDir(unmatched).entryList(QDir::Files),
              QStringList({"R0_June_19_2007_1.wav", "S1_June_19_2007_1.wav"}));
    EXPECT_TRUE(QFileInfo::exists(s2));

    // Nothing moves while slave 2's file is still being written.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(matcher.Follow(slaves, Folders(slaves), t += 250, {}).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(s2));
    // Whole, and unchanged at the next look: it follows. Slave 3's file of the set arrives
    // after a Stop and a Start, and follows too.
    ASSERT_TRUE(wavtest::writeFile(s2, whole));
    matcher.Clear();
    const QString s3 = Write(3, "S3_June_19_2007_1.wav");
    QStringList notes;
    for (int i = 0; i < 3; ++i)
        notes << matcher.Follow(slaves, Folders(slaves), t += 250, {});
    EXPECT_EQ(notes.size(), 2) << notes.join("\n").toStdString();
    EXPECT_TRUE(notes.join(" ").contains("slave 2, its master given up: S2_June_19_2007_1.wav was "
                                         "moved to"))
        << notes.join("\n").toStdString();
    EXPECT_EQ(QDir(unmatched).entryList(QDir::Files).size(), 4);
    EXPECT_EQ(QFileInfo(QDir(unmatched).filePath("S2_June_19_2007_1.wav")).size(), whole.size());
    for (int k = 1; k <= 2; ++k)
        EXPECT_TRUE(QDir(Folder(k)).entryList(QDir::Files).isEmpty()) << k;
    EXPECT_FALSE(QFileInfo::exists(s3));
    EXPECT_TRUE(QFileInfo::exists(other));

    // The master put back into its folder, behind a master of its own, is matched again: a
    // slave file of its key stays.
    ASSERT_TRUE(QFile::rename(QDir(unmatched).filePath("R0_June_19_2007_1.wav"), master));
    const QStringList masters = {Write(0, "R0_June_18_2007_86399000.wav"), master};
    const QString again = Write(1, "S1_June_19_2007_1.wav");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(matcher.Follow({1}, Folders({1}), t += 250, masters).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(again));
    EXPECT_TRUE(matcher.GivenUp().empty());
}

// A file that cannot be moved into rescue/unmatched stays where it was, and the note says so:
// a master that cannot be moved keeps its slave files with it and is waited for afresh.
TEST_F(SlaveMatching, AFileThatCannotBeMovedStaysAndTheNoteSaysWhy)
{
    const QString master = Write(0, "R0_May_3_2007_5000.wav");
    const QString s1 = Write(1, "S1_May_3_2007_5000.wav");
    const std::vector<int> slaves = {1, 2};
    const QString rescue = Root() + "/rescue";
    {
        QFile blocker(rescue);  // a file where the rescue folder goes
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    qint64 t = 0;
    SlaveMatch m;
    for (; !matcher.Overdue(t); t += 5000)
        m = matcher.Match(master, slaves, Folders(slaves), t);
    QString note = matcher.GiveUp(master, m);
    EXPECT_TRUE(note.contains("R0_May_3_2007_5000.wav could not be moved")) << note.toStdString();
    EXPECT_TRUE(note.endsWith("its slave files stay with it")) << note.toStdString();
    EXPECT_TRUE(QFileInfo::exists(master));
    EXPECT_TRUE(QFileInfo::exists(s1));
    EXPECT_TRUE(matcher.GivenUp().empty());
    EXPECT_FALSE(matcher.Overdue(t));

    // With the rescue folder back the set is given up; then a late slave file cannot follow
    // while its place is blocked, and follows once it is free.
    ASSERT_TRUE(QFile::remove(rescue));
    m = matcher.Match(master, slaves, Folders(slaves), t);
    t += SlaveMatcher::kUnmatchedMs;
    m = matcher.Match(master, slaves, Folders(slaves), t);
    ASSERT_TRUE(matcher.Overdue(t));
    note = matcher.GiveUp(master, m);
    EXPECT_FALSE(QFileInfo::exists(master)) << note.toStdString();
    EXPECT_FALSE(QFileInfo::exists(s1));
    const QString unmatched = rescue + "/unmatched";
    ASSERT_TRUE(QDir().rename(unmatched, rescue + "/kept"));
    {
        QFile blocker(unmatched);  // a file where the unmatched folder goes
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const QString s2 = Write(2, "S2_May_3_2007_5000.wav");
    QStringList notes;
    for (int i = 0; i < 2; ++i)
        notes << matcher.Follow(slaves, Folders(slaves), t += 250, {});
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].contains("S2_May_3_2007_5000.wav could not be moved: ")) << notes[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(s2));
    ASSERT_TRUE(QFile::remove(unmatched));
    notes = matcher.Follow(slaves, Folders(slaves), t += 250, {});
    EXPECT_EQ(notes.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(s2));
    EXPECT_TRUE(QFileInfo::exists(unmatched + "/S2_May_3_2007_5000.wav"));
}
