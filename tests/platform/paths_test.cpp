#include "platform/paths.h"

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
