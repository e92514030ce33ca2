// A folder's files read by their names' bytes: names that are UTF-8 text are listed as the folder
// lists sort them, names that are not are listed apart in a readable form, never dropped.
#include "platform/folder_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteRaw(const QByteArray& path)
{
    std::FILE* f = std::fopen(path.constData(), "wb");
    if (!f)
        return false;
    std::fputs("RIFF", f);
    return std::fclose(f) == 0;
}

TEST(FolderFiles, NamesThatAreNotTextAreListedApartAndReadable)
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path()) + '/';
    // Names as a recorder on another system writes them, beside ordinary ones and things a
    // file list never shows.
    for (const QByteArray& name :
         {QByteArray("b_song.wav"), QByteArray("A_SONG.WAV"), QByteArray("notes.txt"),
          QByteArray(".hidden.wav"), QByteArray("s_Zaunk\xf6nig_June_18_2007_08_00_00.wav"),
          QByteArray("\xff\xfe.wav"), QByteArray("k\xc3\xb6nig.wav")})
        ASSERT_TRUE(WriteRaw(root + name)) << name.constData();
    ASSERT_EQ(::mkdir((root + "folder.wav").constData(), 0700), 0);
    ASSERT_EQ(::symlink((root + "b_song.wav").constData(), (root + "link.wav").constData()), 0);
    ASSERT_EQ(::symlink((root + "gone").constData(), (root + "broken.wav").constData()), 0);

    struct Case {
        QStringList filters;
        QStringList names;
        QStringList untexted;
    };
    const Case cases[] = {
        // Letter case of the mask is ignored; "ö" written as UTF-8 is text.
        {{"*.wav"},
         {"A_SONG.WAV", "b_song.wav", "k\u00f6nig.wav", "link.wav"},
         {"s_Zaunk\\xf6nig_June_18_2007_08_00_00.wav", "\\xff\\xfe.wav"}},
        {{"*.txt", "*.WAV"},
         {"A_SONG.WAV", "b_song.wav", "k\u00f6nig.wav", "link.wav", "notes.txt"},
         {"s_Zaunk\\xf6nig_June_18_2007_08_00_00.wav", "\\xff\\xfe.wav"}},
        {{"*.txt"}, {"notes.txt"}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.filters.join(';').toStdString());
        const platform::FolderFiles found = platform::listFolderFiles(dir.path(), k.filters);
        EXPECT_EQ(found.names, k.names);
        EXPECT_EQ(found.untexted, k.untexted);
        ASSERT_EQ(found.untexted_bytes.size(), k.untexted.size());
        // The bytes name the file itself.
        for (const QByteArray& name : found.untexted_bytes)
            EXPECT_EQ(::access((root + name).constData(), F_OK), 0);
    }
    EXPECT_TRUE(platform::listFolderFiles(dir.filePath("nowhere"), {"*.wav"}).names.isEmpty());
}

// A walk over a folder's subfolders takes each real folder once: links are followed and known
// by what they lead to, and a link back to the folder or above it is no subfolder of it.
TEST(FolderFiles, EachRealSubfolderIsListedOnce)
{
    QTemporaryDir dir;
    const QByteArray top = QFile::encodeName(dir.path()) + "/top";
    const QByteArray elsewhere = QFile::encodeName(dir.path()) + "/elsewhere";
    for (const QByteArray& d : {top, top + "/day1", top + "/day2", elsewhere, elsewhere + "/deep"})
        ASSERT_EQ(::mkdir(d.constData(), 0700), 0) << d.constData();
    ASSERT_TRUE(WriteRaw(top + "/song.wav"));
    const struct {
        const char* name;
        QByteArray target;
    } links[] = {
        {"a_link", "day1"},             // sorts before the subfolder it leads to
        {"link", "day1"},
        {"link_of_link", "link"},       // the same folder through two links
        {"self", "."},                  // the folder itself
        {"loop", ".."},                 // the folder above it
        {"root", "/"},
        {"far", "../elsewhere"},        // a folder outside: walked, once
        {"far_again", elsewhere},
        {"deeper", "../elsewhere/deep"},  // another real folder
        {"gone", "nothing"},            // leads nowhere
        {"song_link", "song.wav"},      // a file, no folder
    };
    for (const auto& l : links)
        ASSERT_EQ(::symlink(l.target.constData(), (top + '/' + l.name).constData()), 0) << l.name;

    const platform::FolderFiles subs = platform::listSubfolders(QFile::decodeName(top));
    EXPECT_EQ(subs.names, QStringList({"day1", "day2", "deeper", "far"}));
    EXPECT_TRUE(subs.untexted.isEmpty());

    // The same rule for names that are not text, and for the folder named through a link.
    ASSERT_EQ(::symlink("day2", (top + "/\xff_day2").constData()), 0);
    ASSERT_EQ(::symlink("elsewhere/deep/../..", (QFile::encodeName(dir.path()) + "/via").constData()),
              0);
    ASSERT_EQ(::mkdir((top + "/\xfe_day3").constData(), 0700), 0);
    EXPECT_EQ(platform::listUntextedSubfolders(QFile::decodeName(top)).untexted,
              QStringList({"\\xfe_day3"}));
    const platform::FolderFiles above =
        platform::listSubfolders(QFile::decodeName(QFile::encodeName(dir.path()) + "/via/top"));
    EXPECT_EQ(above.names, QStringList({"day1", "day2", "deeper", "far"}));
    // Names that are not text are removed by their bytes: the temporary folder cannot name them.
    EXPECT_EQ(::rmdir((top + "/\xfe_day3").constData()), 0);
    EXPECT_EQ(::unlink((top + "/\xff_day2").constData()), 0);
}

}  // namespace
