#include "platform/filemove.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

TEST(MoveFileSafely, OnOneFileSystem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.filePath("a.wav"), b = dir.filePath("b.wav");
    writeFile(a, "sound a");
    EXPECT_EQ(platform::moveFileSafely(a, b), "");
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(readFile(b), "sound a");

    // Never over another file; both stay as they were.
    writeFile(a, "sound a2");
    EXPECT_TRUE(platform::moveFileSafely(a, b).contains("exists"));
    EXPECT_EQ(readFile(a), "sound a2");
    EXPECT_EQ(readFile(b), "sound a");

    EXPECT_FALSE(platform::moveFileSafely(dir.filePath("none.wav"), dir.filePath("x.wav")).isEmpty());
    EXPECT_FALSE(platform::moveFileSafely(a, dir.filePath("no/such/folder/a.wav")).isEmpty());
    EXPECT_EQ(readFile(a), "sound a2");
}

TEST(MoveFileSafely, AcrossFileSystemsCopiesComparesAndKeepsTimeAndPermissions)
{
    QTemporaryDir other(QStringLiteral("/dev/shm/virelle-move-XXXXXX"));
    QTemporaryDir here;
    if (!other.isValid() || !here.isValid())
        GTEST_SKIP() << "no second file system to move across";
    const QString src = other.filePath("s.wav");
    QByteArray content(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    writeFile(src, content);
    const QDateTime stamp(QDate(2024, 3, 11), QTime(23, 0, 0));
    {
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    // rw-rw-r--, not the 0600 of a new temporary file.
    const auto bits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                      | QFileDevice::WriteGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(src, bits));
    const QString dst = here.filePath("s.wav");
    EXPECT_EQ(platform::moveFileSafely(src, dst), "");
    EXPECT_FALSE(QFile::exists(src));
    EXPECT_EQ(readFile(dst), content);
    EXPECT_EQ(QFileInfo(dst).lastModified(), stamp);
    EXPECT_EQ(QFile::permissions(dst) & 0xf0ff, bits);  // owner, group, others
    // No copy is left behind beside the target.
    EXPECT_EQ(QDir(here.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"s.wav"});

    writeFile(src, "again");
    EXPECT_TRUE(platform::moveFileSafely(src, dst).contains("exists"));
    EXPECT_EQ(readFile(src), "again");
    EXPECT_EQ(readFile(dst), content);
}

// Copies that a dead run left beside a target go; those of living runs, and every other file,
// stay.
TEST(MoveFileSafely, StaleCopiesOfDeadRunsAreSweptFromTheTargetFolder)
{
    // The number of a process that has ended.
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 deadPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString self = QString::number(QCoreApplication::applicationPid());
    const struct {
        QString name;
        bool stays;
    } cases[] = {
        {".a.wav.virelle-" + QString::number(deadPid) + ".Ab12Cd", false},
        {".a.wav.virelle-" + self + ".Ab12Cd", true},  // this run's own copy
        {".a.wav.virelle-1.Ab12Cd", true},             // a process that is running
        {".a.wav.Ab12Cd", true},                       // not a name of ours
        {"a.wav.virelle-" + QString::number(deadPid) + ".Ab12Cd", true},
        {"song.wav", true},
    };
    for (const auto& c : cases)
        writeFile(dir.filePath(c.name), "x");
    EXPECT_EQ(platform::removeStaleMoveCopies(dir.path()), 1);
    for (const auto& c : cases)
        EXPECT_EQ(QFile::exists(dir.filePath(c.name)), c.stays) << c.name.toStdString();
    EXPECT_EQ(platform::removeStaleMoveCopies(dir.filePath("no-such-folder")), 0);
}

}  // namespace
