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

}  // namespace
