#include "platform/paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("BRX_HOME", "/data/root/"); }
    void TearDown() override { qunsetenv("BRX_HOME"); }
};

TEST_F(PathsTest, FixedFoldersMapToTheDataRoot)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"c:\\brx\\db.properties", "/data/root/db.properties"},
        {"C:\\BRX\\tmpSound\\", "/data/root/tmpSound/"},
        {"c:/brx/out1/bird5.wav", "/data/root/out1/bird5.wav"},
        {"c:\\brx", "/data/root"},
        {"c:\\brx\\", "/data/root/"},
        {"c:\\rescue\\", "/data/root/rescue/"},
        {"C:\\Rescue\\a.wav", "/data/root/rescue/a.wav"},
        {"c:\\brxfiles\\a.wav", "c:\\brxfiles\\a.wav"}, // another folder
        {"/home/lab/song.wav", "/home/lab/song.wav"},   // a path the user chose
        {"d:\\brx\\a.wav", "d:\\brx\\a.wav"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::mapPath(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST_F(PathsTest, DefaultRootIsInTheHomeFolder)
{
    qunsetenv("BRX_HOME");
    EXPECT_TRUE(platform::brxHome().endsWith(QStringLiteral("/brx")));
}

TEST(FileNameOf, TakesThePartAfterTheLastSeparator)
{
    EXPECT_EQ(platform::fileNameOf(QStringLiteral("c:\\brx\\out1\\bird5.wav")), QStringLiteral("bird5.wav"));
    EXPECT_EQ(platform::fileNameOf(QStringLiteral("/a/b/c.wav")), QStringLiteral("c.wav"));
    EXPECT_EQ(platform::fileNameOf(QStringLiteral("c:x.wav")), QStringLiteral("x.wav"));
    EXPECT_EQ(platform::fileNameOf(QStringLiteral("plain.wav")), QStringLiteral("plain.wav"));
}

}  // namespace

namespace {

TEST(DataRoot, MadeOwnerOnlyAndStaleScratchFilesOfDeadRunsRemoved)
{
    QTemporaryDir base;
    const QString root = base.path() + "/lab/brx";
    qputenv("BRX_HOME", root.toLocal8Bit());
    ASSERT_TRUE(platform::ensureDataRoot());
    EXPECT_EQ(QFileInfo(root).permissions() & 0x7077, QFileDevice::Permissions(0x7000));
    const QString tmp = platform::scratchDir();
    EXPECT_EQ(QFileInfo(tmp).permissions() & 0x7077, QFileDevice::Permissions(0x7000));

    // A scratch file carries its maker's process id.
    const QString made = platform::makeScratchFile("features_out", ".txt");
    EXPECT_TRUE(QFileInfo(made).fileName().startsWith(
        QStringLiteral("features_out_%1_").arg(QCoreApplication::applicationPid())));

    const QDateTime started = QDateTime::currentDateTime();
    const QDateTime before = started.addSecs(-3600), after = started.addSecs(60);
    const QString dead = "4194305"; // above any process id the kernel hands out
    const struct {
        QString name;
        QDateTime changed;
        bool removed;
    } cases[] = {
        {"left_channel_" + dead + "_aB3xYz.wav", before, true},  // its run is gone
        {"features_out_" + dead + "_Q1w2E3.txt", before, true},
        {"single_channel_k9J8h7.lvd", before, true},              // the form without a process id
        {"right_channel_1_aB3xYz.wav", before, false},            // process 1 still runs
        {"left_channel_" + dead + "_zzzzzz.wav", after, false},   // newer than this run
        {"notes.txt", before, false},                             // not of our form
        {"features_out_" + dead + "_abc.txt", before, false},
        {"mine.wav", before, false},
    };
    for (const auto& c : cases) {
        QFile f(tmp + "/" + c.name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << c.name.toStdString();
        f.write("x");
        f.flush();
        ASSERT_TRUE(f.setFileTime(c.changed, QFileDevice::FileModificationTime));
    }
    int expected = 0;
    for (const auto& c : cases)
        expected += c.removed ? 1 : 0;
    EXPECT_EQ(platform::removeStaleScratchFiles(started), expected);
    for (const auto& c : cases)
        EXPECT_NE(QFile::exists(tmp + "/" + c.name), c.removed) << c.name.toStdString();
    EXPECT_TRUE(QFile::exists(made)); // this run's own file stays
    qunsetenv("BRX_HOME");
}

}  // namespace
