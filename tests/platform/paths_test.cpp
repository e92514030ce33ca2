#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("BRX_HOME", "/data/root/"); }
    void TearDown() override { qunsetenv("BRX_HOME"); }
};

TEST_F(PathsTest, WindowsPathsOnADriveMapToTheDataRoot)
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
        EXPECT_EQ(platform::mapsToLocalPath(in), out.startsWith('/')) << c.in;
    }
    EXPECT_FALSE(platform::mapsToLocalPath(QString()));
    EXPECT_TRUE(platform::unmappedPathText(QStringLiteral("\\\\server\\x\\"))
                    .contains(QStringLiteral("\"\\\\server\\x\\\"")));
}

TEST_F(PathsTest, NoFolderIsMadeFromARelativePath)
{
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const char* path : {"c:\\bird1\\sound_data\\", "sound_data", "\\\\server\\share\\x"})
        EXPECT_FALSE(platform::ensureFolder(QString::fromLatin1(path))) << path;
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    QDir::setCurrent(before);
    EXPECT_TRUE(platform::ensureFolder(dir.filePath("a/b")));
    EXPECT_TRUE(QFileInfo(dir.filePath("a/b")).isDir());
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
