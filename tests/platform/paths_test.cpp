/*
 * Checks the path helpers against the BRX_HOME variable. Windows-form drive paths are rewritten
 * under the data root it names. Relative and network texts are left as they are and are never made
 * into folders. File names are cut at the separator their form uses. The data root and its scratch
 * folder are made owner-only, and scratch files of runs that have ended are removed. The fixture
 * sets the variable before each of its tests and clears it after, while the DataRoot test sets and
 * clears its own value.
 */
#include "platform/paths.h"

#include <QDir>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PathsTest : public ::testing::Test {
protected:
    // The root is given with a trailing slash, yet every expected result has one slash after
    // "/data/root", so the mapping is checked not to double it; "c:\\brx" maps to "/data/root"
    // with none.
    void SetUp() override { qputenv("BRX_HOME", "/data/root/"); }
    // Clearing it after each test keeps the value from reaching DefaultRootIsInTheHomeFolder,
    // which needs the variable absent.
    void TearDown() override { qunsetenv("BRX_HOME"); }
};

TEST_F(PathsTest, WindowsPathsOnADriveMapToTheDataRoot)
{
    // The expected results show the rules: the drive and a first folder named brx (in any case)
    // are dropped, while "brxfiles" stays; doubled separators and "." collapse; ".." stops at the
    // root.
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
        {"d:\\brx\\a.wav", "/data/root/a.wav"},                         // any drive
        {"c:\\bird1\\sound_data\\", "/data/root/bird1/sound_data/"},   // the batch's default
        {"E:/Bird1/Sound_Data", "/data/root/Bird1/Sound_Data"},
        {"c:\\brxfiles\\a.wav", "/data/root/brxfiles/a.wav"},           // not the brx folder
        {"c:\\", "/data/root/"},
        {"c:\\\\brx\\\\sounds\\.\\x.wav", "/data/root/sounds/x.wav"},
        {"c:\\..\\..\\etc\\passwd", "/data/root/etc/passwd"},       // never above the root
        {"c:\\brx\\sounds\\..\\out1\\", "/data/root/out1/"},
        {"/home/lab/song.wav", "/home/lab/song.wav"},                 // a path the user chose
        {"\\\\server\\share\\a.wav", "\\\\server\\share\\a.wav"},     // maps nowhere
        {"c:sounds", "c:sounds"},                                     // maps nowhere
        {"sound_data\\", "sound_data\\"},                             // maps nowhere
    };
    for (const auto& c : cases) {
        const QString in = QString::fromLatin1(c.in);
        const QString out = QString::fromLatin1(c.out);
        EXPECT_EQ(platform::mapPath(in), out) << c.in;
        // mapsToLocalPath must agree with mapPath: true exactly when the expected text is an
        // absolute Linux path, which is false for the three texts that map nowhere.
        EXPECT_EQ(platform::mapsToLocalPath(in), out.startsWith('/')) << c.in;
    }
    // An empty text maps to no local path.
    EXPECT_FALSE(platform::mapsToLocalPath(QString()));
    // The message for an unmapped path quotes the text exactly, backslashes and all, inside double
    // quotes.
    EXPECT_TRUE(platform::unmappedPathText(QStringLiteral("\\\\server\\x\\"))
                    .contains(QStringLiteral("\"\\\\server\\x\\\"")));
}

TEST_F(PathsTest, NoFolderIsMadeFromARelativePath)
{
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    // Working in an empty folder makes any folder created from a relative reading of these texts
    // show up as an entry in it, which the check below rules out.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const char* path : {"c:\\bird1\\sound_data\\", "sound_data", "\\\\server\\share\\x"})
        EXPECT_FALSE(platform::ensureFolder(QString::fromLatin1(path))) << path;
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    // The old working folder is restored before the absolute case, and ensureFolder then makes
    // both missing levels of a/b.
    QDir::setCurrent(before);
    EXPECT_TRUE(platform::ensureFolder(dir.filePath("a/b")));
    EXPECT_TRUE(QFileInfo(dir.filePath("a/b")).isDir());
}

TEST_F(PathsTest, DefaultRootIsInTheHomeFolder)
{
    // Cleared inside the test so brxHome falls back to its default; only the "/brx" ending is
    // checked, since the home folder differs per machine.
    qunsetenv("BRX_HOME");
    EXPECT_TRUE(platform::brxHome().endsWith(QStringLiteral("/brx")));
}

// The cases show the form deciding the separator: texts with a drive or a leading double backslash
// split at '\\', '/' or the drive's ':', other texts only at '/'.
TEST(FileNameOf, TakesThePartAfterTheLastSeparatorOfItsForm)
{
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        // Windows-form texts from tables and settings.
        {"c:\\brx\\out1\\bird5.wav", "bird5.wav"},
        {"C:/brx/out1/bird5.wav", "bird5.wav"},
        {"c:x.wav", "x.wav"},
        {"\\\\lab\\songs\\a.wav", "a.wav"},
        // Linux paths: "\" and ":" belong to the name.
        {"/a/b/c.wav", "c.wav"},
        {"/home/lab/back\\slash_1.wav", "back\\slash_1.wav"},
        {"/home/lab/at 10:30.wav", "at 10:30.wav"},
        {"back\\slash.wav", "back\\slash.wav"},
        {"plain.wav", "plain.wav"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::fileNameOf(QString::fromLatin1(c.path)), QString::fromLatin1(c.name))
            << c.path;
}

}  // namespace

namespace {

TEST(DataRoot, MadeOwnerOnlyAndStaleScratchFilesOfDeadRunsRemoved)
{
    // Two missing levels under the temporary folder, so ensureDataRoot has to make both lab and
    // brx.
    QTemporaryDir base;
    const QString root = base.path() + "/lab/brx";
    qputenv("BRX_HOME", root.toLocal8Bit());
    ASSERT_TRUE(platform::ensureDataRoot());
    // In QFileDevice permissions 0x7000 is the owner's read, write and execute and 0x0077 the
    // group's and others'. The 0x0700 user bits are masked out, so the folder must be open to its
    // owner and closed to everyone else.
    EXPECT_EQ(QFileInfo(root).permissions() & 0x7077, QFileDevice::Permissions(0x7000));
    const QString tmp = platform::scratchDir();
    EXPECT_EQ(QFileInfo(tmp).permissions() & 0x7077, QFileDevice::Permissions(0x7000));

    // A scratch file carries its maker's process id.
    const QString made = platform::makeScratchFile("features_out", ".txt");
    EXPECT_TRUE(QFileInfo(made).fileName().startsWith(
        QStringLiteral("features_out_%1_").arg(QCoreApplication::applicationPid())));

    const QDateTime started = QDateTime::currentDateTime();
    // A file an hour older than this run's start counts as stale; one a minute after it counts as
    // made during the run and stays.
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
        {"song_backup.wav", before, false},                        // the user's, not ours
        {"report_2024ab.txt", before, false},
        {"features_out_" + dead + "_Q1w2E3.wav", before, false},   // our stem, another suffix
    };
    for (const auto& c : cases) {
        QFile f(tmp + "/" + c.name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << c.name.toStdString();
        f.write("x");
        f.flush();
        // The flush comes before setFileTime so the buffered byte is not written at close, which
        // would move the modification time again.
        ASSERT_TRUE(f.setFileTime(c.changed, QFileDevice::FileModificationTime));
    }
    // The expected count is summed from the same table the files came from, so the return value
    // and the files left behind are checked against one list.
    int expected = 0;
    for (const auto& c : cases)
        expected += c.removed ? 1 : 0;
    // removeStaleScratchFiles returns how many files it deleted.
    EXPECT_EQ(platform::removeStaleScratchFiles(started), expected);
    for (const auto& c : cases)
        EXPECT_NE(QFile::exists(tmp + "/" + c.name), c.removed) << c.name.toStdString();
    EXPECT_TRUE(QFile::exists(made)); // this run's own file stays
    // Cleared by hand because this test runs outside the fixture that would clear it.
    qunsetenv("BRX_HOME");
}

}  // namespace
