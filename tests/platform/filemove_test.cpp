#include "platform/filemove.h"
#include "support/file_size_limit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <vector>

#include <dirent.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

// The names of a folder's files as the file system holds them.
std::vector<QByteArray> rawNames(const QString& folder)
{
    std::vector<QByteArray> names;
    if (DIR* d = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

// What the target of a move of a file holding "the recording" holds already.
const struct {
    const char* what;
    QByteArray target;  // "" a hard link of the source
    bool source_goes;   // the move succeeds by removing the source
} kTargets[] = {
    {"the same bytes", "the recording", true},
    {"other bytes", "another recording", false},
    {"the same file", "", false},
};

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

// A symbolic link is moved as the file it names, on one file system and across two; a file
// named from outside the link's folder is copied and stays where it is; a link to no file is
// refused and stays. The link never stays behind a moved file.
TEST(MoveFileSafely, ALinkIsMovedAsTheFileItNamesAndNeverLeftPointingNowhere)
{
    QTemporaryDir here;
    QTemporaryDir other(QStringLiteral("/dev/shm/virelle-link-XXXXXX"));
    ASSERT_TRUE(here.isValid());
    struct Case {
        const char* what;
        QString target_folder;
        const char* named;  // the link's text, from the folder in/; "" a link to no file
        bool named_stays;
    };
    std::vector<Case> cases = {
        {"outside its folder", here.filePath("out"), "../rec/song.wav", true},
        {"beside it", here.filePath("out"), "take.wav", false},
        {"link to no file", here.filePath("out"), "", true}};
    if (other.isValid()) {
        cases.push_back({"outside, another file system", other.path(), "../rec/song.wav", true});
        cases.push_back({"beside, another file system", other.path(), "take.wav", false});
    }
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = here.filePath(QStringLiteral("case%1").arg(n++));
        QDir().mkpath(folder + "/in");
        QDir().mkpath(folder + "/rec");
        QDir().mkpath(c.target_folder);
        const bool dangling = QByteArray(c.named).isEmpty();
        const QString named = dangling ? QString() : QDir(folder + "/in").filePath(c.named);
        if (!dangling)
            writeFile(named, "the recording");
        const QString link = folder + "/in/song.wav";
        ASSERT_TRUE(QFile::link(dangling ? "../rec/song.wav" : c.named, link));
        const QString target = c.target_folder + QStringLiteral("/song%1.wav").arg(n);
        const QString why = platform::moveFileSafely(link, target);
        if (dangling) {
            EXPECT_TRUE(why.contains("is a symbolic link to")) << why.toStdString();
            EXPECT_TRUE(QFileInfo(link).isSymLink());
            EXPECT_FALSE(QFileInfo::exists(target));
            continue;
        }
        EXPECT_EQ(why, "");
        EXPECT_FALSE(QFileInfo(target).isSymLink());
        EXPECT_EQ(readFile(target), "the recording");
        EXPECT_FALSE(QFileInfo(link).isSymLink());
        EXPECT_EQ(QFileInfo::exists(named), c.named_stays);
        if (c.named_stays) {
            EXPECT_EQ(readFile(named), "the recording");
        }
    }
    // The move of a name as the file system holds it refuses a link to a file elsewhere.
    QDir().mkpath(here.filePath("raw/in"));
    writeFile(here.filePath("raw/song.wav"), "the recording");
    ASSERT_TRUE(QFile::link("../song.wav", here.filePath("raw/in/song.wav")));
    const QString why = platform::moveRawNameSafely(
        QFile::encodeName(here.filePath("raw/in/song.wav")),
        QFile::encodeName(here.filePath("raw/out.wav")));
    EXPECT_TRUE(why.contains("outside its folder")) << why.toStdString();
    EXPECT_EQ(readFile(here.filePath("raw/song.wav")), "the recording");
    EXPECT_TRUE(QFileInfo(here.filePath("raw/in/song.wav")).isSymLink());
}

// A target that holds the same bytes already is what a move cut short after placing its copy
// left: the source goes instead of a second copy. A target of other bytes, or the source itself
// under another name, stays as it is with the source.
TEST(MoveFileSafely, ATargetOfTheSameBytesTakesThePlaceOfTheMove)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : kTargets) {
        SCOPED_TRACE(c.what);
        const QString a = dir.filePath("a.wav"), b = dir.filePath("b.wav");
        QFile::remove(a);
        QFile::remove(b);
        writeFile(a, "the recording");
        if (c.target.isEmpty())
            ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(b).constData()), 0);
        else
            writeFile(b, c.target);
        const QString why = platform::moveFileSafely(a, b);
        EXPECT_EQ(why.isEmpty(), c.source_goes) << why.toStdString();
        EXPECT_EQ(QFileInfo::exists(a), !c.source_goes);
        EXPECT_EQ(readFile(b), c.target.isEmpty() ? "the recording" : c.target);
    }
}

// A name that is no text, moved where a move cut short after placing its copy left the same bytes
// (on one file system, and across two where the machine has a second): the source goes, and the
// recording is left once, not beside itself under "_2". A target of other bytes, or the source
// itself under another name, stays as it is with the source, and the failure says the target
// exists.
TEST(MoveRawNameSafely, ATargetOfTheSameBytesTakesThePlaceOfTheMove)
{
    QTemporaryDir here;
    QTemporaryDir other(QStringLiteral("/dev/shm/virelle-raw-XXXXXX"));
    ASSERT_TRUE(here.isValid());
    struct stat a {}, b {};
    const bool second = other.isValid()
                        && ::stat(QFile::encodeName(here.path()), &a) == 0
                        && ::stat(QFile::encodeName(other.path()), &b) == 0 && a.st_dev != b.st_dev;
    std::vector<std::pair<const char*, QString>> folders = {{"one file system", here.path()}};
    if (second)
        folders.emplace_back("another file system", other.path());
    for (const auto& [where, folder] : folders) {
        for (const auto& c : kTargets) {
            SCOPED_TRACE(std::string(where) + ", " + c.what);
            if (c.target.isEmpty() && folder != here.path())
                continue;  // no hard link across file systems
            const QByteArray source = QFile::encodeName(here.path()) + "/M\xfcller_mid.wav";
            const QByteArray target = QFile::encodeName(folder) + "/rescued_M\xfcller_mid.wav";
            ::unlink(source.constData());
            ::unlink(target.constData());
            const auto write = [](const QByteArray& path, const QByteArray& bytes) {
                const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())),
                          bytes.size());
                ::close(fd);
            };
            write(source, "the recording");
            if (c.target.isEmpty())
                ASSERT_EQ(::link(source.constData(), target.constData()), 0);
            else
                write(target, c.target);
            bool exists = false;
            const QString why = platform::moveRawNameSafely(source, target, &exists);
            EXPECT_EQ(why.isEmpty(), c.source_goes) << why.toStdString();
            EXPECT_EQ(exists, !c.source_goes);
            EXPECT_EQ(::access(source.constData(), F_OK) == 0, !c.source_goes);
            const auto read = [](const QByteArray& path) {
                QByteArray bytes(64, '\0');
                const int fd = ::open(path.constData(), O_RDONLY);
                if (fd < 0)
                    return QByteArray("<missing>");
                bytes.resize(::read(fd, bytes.data(), 64));
                ::close(fd);
                return bytes;
            };
            EXPECT_EQ(read(target), c.target.isEmpty() ? QByteArray("the recording") : c.target);
            // No copy beside it: the target, and the source where it stays beside it.
            const bool beside = folder == here.path() && !c.source_goes;
            EXPECT_EQ(rawNames(folder).size(), beside ? 2u : 1u);
            ::unlink(source.constData());
            ::unlink(target.constData());
        }
    }
}

// A move of a name that is no text across file systems, cut short while it copies: no part of
// the copy bears the file's name, and a later move into that folder sweeps the part away.
TEST(MoveRawNameSafely, ACopyCutShortNeverLeavesAPartUnderTheFilesName)
{
    QTemporaryDir from(QStringLiteral("/dev/shm/virelle-raw-XXXXXX"));
    QTemporaryDir to;
    struct stat a {}, b {};
    if (!from.isValid() || !to.isValid() || ::stat(QFile::encodeName(from.path()), &a) != 0
        || ::stat(QFile::encodeName(to.path()), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system to move across";
    // The source is a pipe: the copy reads what the test writes, then waits for more.
    const QByteArray source = QFile::encodeName(from.path()) + "/song\xff.wav";
    const QByteArray target = QFile::encodeName(to.path()) + "/song\xff.wav";
    ASSERT_EQ(::mkfifo(source.constData(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::moveRawNameSafely(source, target);
        ::_exit(0);
    }
    const int pipe = ::open(source.constData(), O_WRONLY);
    ASSERT_GE(pipe, 0);
    const QByteArray part(64 * 1024, 'x');
    ASSERT_EQ(::write(pipe, part.constData(), static_cast<size_t>(part.size())), part.size());
    // Until the copy holds what was written.
    auto copied = [&] {
        qint64 bytes = 0;
        for (const QByteArray& name : rawNames(to.path())) {
            struct stat st {};
            if (::stat((QFile::encodeName(to.path()) + '/' + name).constData(), &st) == 0)
                bytes += st.st_size;
        }
        return bytes;
    };
    for (int i = 0; i < 1000 && copied() < part.size(); ++i)
        ::usleep(10000);
    EXPECT_EQ(copied(), part.size());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(pipe);

    EXPECT_NE(::access(target.constData(), F_OK), 0) << "a part of the copy bears the file's name";
    const std::vector<QByteArray> left = rawNames(to.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left.front().startsWith(".song\xff.wav.virelle-" + QByteArray::number(child) + "."))
        << left.front().toStdString();
    // The next move into the folder, of a file that is whole, sweeps the dead run's part.
    ::unlink(source.constData());
    {
        const int fd = ::open(source.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "the recording", 13), 13);
        ::close(fd);
    }
    EXPECT_EQ(platform::moveRawNameSafely(source, target), "");
    EXPECT_EQ(rawNames(to.path()), std::vector<QByteArray>{"song\xff.wav"});
    ::unlink(target.constData());
}

}  // namespace

// A save file whose last bytes cannot be written out (a full disk; here a limit on the size of
// the process's files) never takes the place of the earlier file: the failure is told, the
// earlier file stays whole and no copy is left beside it. With room the new bytes are in place.
TEST(CommitSaveFile, ATextThatCannotBeWrittenOutWholeLeavesTheEarlierFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("note.json"));
    const QByteArray earlier("{\"earlier\": true}\n");
    const QByteArray text(500, 'n');
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full" : "room");
        writeFile(path, earlier);
        QString why;
        {
            FileSizeLimit limit(full ? 64 : RLIM_INFINITY);
            QSaveFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(text), text.size());  // held back, not written yet
            why = platform::commitSaveFile(f);
        }
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), full ? earlier : text);
        EXPECT_EQ(why, full ? QStringLiteral("File too large") : QString());
        EXPECT_EQ(rawNames(dir.path()), std::vector<QByteArray>{"note.json"});
    }
}
