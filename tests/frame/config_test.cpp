/*
 * Tests the Config reader of properties files. Each case is written to a new numbered file in a
 * temporary folder and read back through HasValue, GetValue and Group. The cases pin down how
 * names are cut, how quotes, references and line ends are handled, which lines define nothing, how
 * groups nest, and which exit codes a missing file or a missing key ends the process with.
 */
#include "store/config.h"

#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

class ConfigTest : public ::testing::Test {
protected:
    std::string write(const std::string& text)
    {
        // A counter numbers the files, so every case in one test gets its own file in the shared
        // folder.
        const std::string path = dir.path().toStdString() + "/p" + std::to_string(n++) + ".properties";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return path;
    }
    QTemporaryDir dir;
    int n = 0;
};

TEST_F(ConfigTest, LinesAsTheReaderSeesThem)
{
    const struct {
        const char* file;
        const char* name;
        const char* value;
    } cases[] = {
        {"schema = BRX\n", "schema", "BRX"},
        {"schema=BRX\n", "schem", "BRX"},                          // one character before "=" is dropped
        {"a=b\n", "", "b"},                                          // "=" at position 1
        {"=b\n", "", "b"},                                           // "=" at position 0
        {"password = \"a b\"   \n", "password", "a b"},             // quotes keep the inner blank
        {"q = \"\"\n", "q", "\""},                                   // two quotes give one
        {"  #x\n", "#x", ""},                                        // not a comment: no "#" first
        {"user = root\r\n", "user", "root"},                         // CR LF line ends
        {"k = v1\nk = v2\n", "k", "v2"},                             // the last definition wins
        {"schema = s1\npath = %schema%/x\n", "path", "s1/x"},        // references
        {"path = %nowhere%/x\n", "path", "%nowhere%/x"},             // unknown stays as written
        {"a = 1\nb = %a%%a%\n", "b", "11"},                          // every occurrence
        {"password = \r\n", "password", ""},                         // an empty value stays empty
        {"password = \n", "password", ""},
    };
    for (const auto& c : cases) {
        Config cfg(write(c.file));
        ASSERT_TRUE(cfg.HasValue(c.name)) << c.file;
        EXPECT_EQ(cfg.GetValue(c.name), c.value) << c.file;
    }
}

TEST_F(ConfigTest, CommentsClosingLinesAndShortLinesDefineNothing)
{
    Config cfg(write("# schema = x\nx\npassword = a)b\nok = 1\n"));
    EXPECT_FALSE(cfg.HasValue("schema"));
    EXPECT_FALSE(cfg.HasValue("#"));
    EXPECT_FALSE(cfg.HasValue("x")); // "x\n" has two characters
    EXPECT_FALSE(cfg.HasValue("password"));
    EXPECT_EQ(cfg.GetValue("ok"), "1");
}

TEST_F(ConfigTest, GroupsHoldTheirOwnProperties)
{
    Config cfg(write("top = 1\ngrp = (\ninner = 2\n)\nafter = 3\n"));
    // A property defined between "grp = (" and ")" belongs to the group, not to the file level.
    EXPECT_FALSE(cfg.HasValue("inner"));
    ASSERT_NE(cfg.Group("grp"), nullptr);
    EXPECT_EQ(cfg.Group("grp")->GetValue("inner"), "2");
    EXPECT_EQ(cfg.GetValue("after"), "3");
    // An extra closing line at the file level is ignored.
    Config extra(write(")\nlater = 4\n"));
    EXPECT_EQ(extra.GetValue("later"), "4");
}

TEST_F(ConfigTest, LongLinesArriveInPieces)
{
    std::string line = "long = " + std::string(1100, 'x') + "\n";
    Config cfg(write(line));
    ASSERT_TRUE(cfg.HasValue("long"));
    // The line is read in pieces: "long = " takes 7 characters, so the first piece keeps 1016 x's
    // as the value.
    EXPECT_EQ(cfg.GetValue("long").size(), 1023u - 7u);
    EXPECT_TRUE(cfg.HasValue(std::string(1100 - (1023 - 7), 'x'))); // the rest, a name of its own
}

TEST_F(ConfigTest, SelfReferenceIsBounded)
{
    Config cfg(write("x = %x%\ny = %x%\n"));
    // The reference to itself is left unexpanded, so y gets the literal "%x%" rather than looping.
    EXPECT_EQ(cfg.GetValue("y"), "%x%");
}

TEST_F(ConfigTest, MissingFileEndsWithCode2AndMissingKeyWith4)
{
    const std::string missing = dir.path().toStdString() + "/none.properties";
    // EXPECT_EXIT runs the construction in a child process and matches the exit code and the error
    // text.
    EXPECT_EXIT(Config c(missing), ::testing::ExitedWithCode(2),
                "cannot open input file '" + missing + "'");
    const std::string p = write("schema = BRX\n");
    EXPECT_EXIT(
        {
            Config c(p);
            c.GetValue("password");
        },
        ::testing::ExitedWithCode(4), "the key 'password' is missing in the file '" + p + "'");
}

}  // namespace
