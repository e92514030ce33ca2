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

TEST(SalRules, TheFileKeyIsTheSeventeenCharactersBeforeTheExtension)
{
    struct Case {
        const char* name;
        const char* key;
    };
    const Case cases[] = {
        {"001_5_14_10_30_12_345.wav", "5_14_10_30_12_345"},
        {"brain1_5_14_10_30_12_345.wav", "5_14_10_30_12_345"},
        // 19 characters: 17 from the first.
        {"S1~40123.456789.wav", "S1~40123.456789.w"},
        // 9 characters: the whole name.
        {"short.wav", "short.wav"},
        {"R0_June_18_2007_36900000.wav", "_18_2007_36900000"},
        {"S2_June_18_2007_36900000.wav", "_18_2007_36900000"},
        {"S10_June_18_2007_36900000.wav", "_18_2007_36900000"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileKey(QString::fromLatin1(c.name)), QString::fromLatin1(c.key)) << c.name;
    // Keys compare letter for letter.
    EXPECT_NE(FileKey("S1~40123.456789.wav"), FileKey("s1~40123.456789.wav"));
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
    EXPECT_TRUE(m.waiting.join(" ").contains("slave 2 has no file _18_2007_36900000"));
    ASSERT_TRUE(matcher.Overdue(SlaveMatcher::kUnmatchedMs));
    // Nothing moved while it waited; given up, the master and its matched slave file go to
    // rescue/unmatched, never over a file there.
    const QString unmatched = Root() + "/rescue/unmatched";
    QDir().mkpath(unmatched);
    ASSERT_TRUE(wavtest::writeFile(QDir(unmatched).filePath("S1_June_18_2007_36900000.wav"),
                                   wavtest::monoWave({1, 2, 3})));
    const QString note = matcher.GiveUp(master, m.files);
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
