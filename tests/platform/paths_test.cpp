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
