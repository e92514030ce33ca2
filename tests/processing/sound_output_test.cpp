// Filing of sound files: generated names, output folders, moves on one and across file systems,
// existing targets, full and read-only targets, and the halt rule of repeated failures.
#include "processing/option.h"
#include "processing/sound_output.h"
#include "store/dataform.h"
#include "platform/filemove.h"
#include "platform/paths.h"
#include "support/scratch_mount.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Fills a buffer whose bytes step by 7 from the seed, keeping the low 8 bits: seed 1 gives 1, 8,
// 15, 22 and so on. Different seeds and sizes give different contents, so a later readFile
// comparison shows which file ended up at which path.
QByteArray soundBytes(int size, char seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>(seed + i * 7);
    return b;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Makes the parent folders first, so tests can write straight into fresh nested paths such as
    // root/in/a.wav.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The write must take every byte; a short write would leave a file that later byte comparisons
    // could mistake for a damaged move.
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so comparing it with expected
    // non-empty bytes fails, and a missing file compares equal to an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

dev_t deviceOf(const QString& path)
{
    struct stat st {};
    // Gives 0 when stat fails. The cross-file-system tests compare these device numbers to skip
    // when the scratch folder shares the data root's device.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

// Each test gets a fresh parameter block reached through the global option pointer, a zeroed
// failure count and a clock that reads the fixture's now field. Assigning now moves the time that
// the halt rule sees.
class SoundOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DataForm = nullptr;
        Toption::taperBuilder = nullptr;
        // The code under test reads its settings and writes its notices through option, so tests
        // set fields such as no_overwrite on it and check stop_processing and the texts
        // afterwards.
        block = std::make_unique<Toption>();
        option = block.get();
        sound_output::FailureCount() = 0;
        // The lambda captures this, so it must not outlive the fixture.
        sound_output::clockSeconds = [this] { return now; };
        root = home.path();
    }
    void TearDown() override
    {
        // Restores the wall clock before the fixture dies, so no later code calls a lambda that
        // still holds this fixture.
        sound_output::clockSeconds = [] { return QDateTime::currentSecsSinceEpoch(); };
        sound_output::FailureCount() = 0;
        option = nullptr;
        block.reset();
    }
    // kRescueFolder is in the parameter block's path form, "c:\rescue\", and mapPath turns it into
    // the local folder under the data root, root/rescue.
    QString rescueFolder() const { return platform::mapPath(sound_output::kRescueFolder); }
    QString rescued(const QString& name) const { return QDir(rescueFolder()).filePath(name); }
    // A move with the parameter block's reporting, from a real path to a real path.
    bool move(const QString& from, const QString& to)
    {
        return sound_output::MoveSoundFile(from, to, series_start, check_time);
    }

    testdb::ScopedHome home;
    QString root;
    std::unique_ptr<Toption> block;
    // Start time in seconds; the failure test adds its offsets to this base.
    int64_t now = 1000000;
    // Passed on each move along with the times the halt rule compares.
    int series_start = 0, check_time = 0;
};

TEST_F(SoundOutputTest, GeneratedNames)
{
    struct Case {
        int channel;
        const char* bird;
        double serial;
        int8_t month, day, hour, minute, second;
        const char* name;
    } cases[] = {
        {0, "b12", 40179.432001, 1, 3, 10, 12, 0, "b12_40179.432001_1_3_10_12_0.wav"},
        {2, "b12", 40179.432001, 1, 3, 10, 12, 0, "S2~b12_40179.432001_1_3_10_12_0.wav"},
        {5, "b12", 40179.432001, 1, 3, 10, 12, 0, "S5~b12_40179.432001_1_3_10_12_0.wav"},
        // Day = age: the month holds all bits set.
        {0, "r7", 39154.5, -1, 40, 23, 59, 58, "r7_39154.5_-1_40_23_59_58.wav"},
        {0, "r7", 39154, 12, 31, 0, 0, 0, "r7_39154_12_31_0_0_0.wav"},
        {1, "", 0, 0, 0, 0, 0, 0, "S1~_0_0_0_0_0_0.wav"},
        {0, "b1", 40000.86399999, 6, 1, 23, 59, 59, "b1_40000.86399999_6_1_23_59_59.wav"},
    };
    // Channel 0 gets no prefix and any other channel gets "S<n>~". The serial is printed without
    // trailing zeros, and a month of -1 (all bits set) is printed as -1 with the day taken as an
    // age. Example: channel 2, "b12", 40179.432001 gives "S2~b12_40179.432001_1_3_10_12_0.wav".
    for (const Case& c : cases)
        EXPECT_EQ(sound_output::GeneratedFileName(c.channel, QString::fromUtf8(c.bird), c.serial,
                                                  c.month, c.day, c.hour, c.minute, c.second),
                  QString::fromUtf8(c.name));
}

TEST_F(SoundOutputTest, OutputFoldersAreMadeOrReplacedByTheRescueFolder)
{
    option->output_folder_sound[1] = QStringLiteral("c:\\brx\\out1\\");
    // A path in the block's form is returned unchanged, and the folder it maps to, root/out1, is
    // created.
    EXPECT_EQ(sound_output::SoundOutputFolder(1), QStringLiteral("c:\\brx\\out1\\"));
    EXPECT_TRUE(QFileInfo(root + "/out1").isDir());

    option->output_folder_sound[2] = root + "/deep/down/out2";
    // A local path comes back with a trailing slash added, and every missing level of it is made.
    EXPECT_EQ(sound_output::SoundOutputFolder(2), root + "/deep/down/out2/");
    EXPECT_TRUE(QFileInfo(root + "/deep/down/out2").isDir());
    EXPECT_TRUE(option->output_error_text.isEmpty());

    // A folder below a plain file cannot be made.
    writeFile(root + "/plain", "x");
    option->output_folder_sound[3] = root + "/plain/out3/";
    // When the folder cannot be made, the rescue folder is returned in the block's form, while the
    // notice gives its local form.
    EXPECT_EQ(sound_output::SoundOutputFolder(3), QStringLiteral("c:\\rescue\\"));
    // The notice names the folder the files go to on this computer.
    EXPECT_EQ(option->output_error_text,
              "Warning: cannot create folder! sound files will be saved in " + root + "/rescue/");
    EXPECT_TRUE(QFileInfo(rescueFolder()).isDir());
    // An index with no configured folder also falls back to the rescue folder.
    EXPECT_EQ(sound_output::SoundOutputFolder(99), QStringLiteral("c:\\rescue\\"));
}

TEST_F(SoundOutputTest, AMoveOnOneFileSystemRenames)
{
    const QByteArray bytes = soundBytes(5000, 1);
    writeFile(root + "/in/a.wav", bytes);
    QDir().mkpath(root + "/out");
    EXPECT_TRUE(move(root + "/in/a.wav", root + "/out/b.wav"));
    EXPECT_FALSE(QFileInfo::exists(root + "/in/a.wav"));
    EXPECT_EQ(readFile(root + "/out/b.wav"), bytes);
    // A rename on one file system counts no failure and sets neither the halt nor a pending
    // delete.
    EXPECT_EQ(sound_output::FailureCount(), 0);
    EXPECT_FALSE(option->stop_processing);
    EXPECT_FALSE(option->delete_pending);
}

TEST_F(SoundOutputTest, AMoveToAnotherFileSystemCopiesChecksAndRemoves)
{
    // /dev/shm is used to get a source on a different device from the data root, so the move
    // cannot be a rename and has to copy.
    QTemporaryDir other(QStringLiteral("/dev/shm/virelle_move_XXXXXX"));
    if (!other.isValid() || deviceOf(other.path()) == deviceOf(root))
        GTEST_SKIP() << "no second file system beside the test's data root";
    const QByteArray bytes = soundBytes(3 << 20, 5);  // several copy blocks
    const QString source = other.path() + "/rec.wav";
    writeFile(source, bytes);
    // A modification time three days back must survive the copy, which shows the target's time is
    // taken from the source.
    const QDateTime recorded = QDateTime::currentDateTime().addDays(-3);
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(recorded, QFileDevice::FileModificationTime));
    }
    QDir().mkpath(root + "/out");
    EXPECT_TRUE(move(source, root + "/out/rec.wav"));
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(readFile(root + "/out/rec.wav"), bytes);
    EXPECT_EQ(QFileInfo(root + "/out/rec.wav").lastModified().toSecsSinceEpoch(),
              recorded.toSecsSinceEpoch());
    // Nothing but the target is left in the folder.
    EXPECT_EQ(QDir(root + "/out").entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(SoundOutputTest, AnExistingTargetIsNeverReplaced)
{
    const QByteArray mine = soundBytes(4000, 2), theirs = soundBytes(3000, 9);
    struct Case {
        bool no_overwrite;
        bool stops;
        bool source_stays;
        bool rescued;
    } cases[] = {
        {true, true, true, false},    // halt, nothing moves
        {false, false, false, true},  // the file goes to the rescue folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.no_overwrite);
        // The block persists across cases, so the flags and both texts are reset each time before
        // the next move.
        option->no_overwrite = c.no_overwrite;
        option->stop_processing = false;
        option->output_error_text.clear();
        option->error_code_text.clear();
        writeFile(root + "/in/a.wav", mine);
        writeFile(root + "/out/a.wav", theirs);
        // Emptying the rescue folder makes the second case's rescued copy land under the plain
        // name a.wav rather than a~1.wav.
        QDir(rescueFolder()).removeRecursively();

        EXPECT_FALSE(move(root + "/in/a.wav", root + "/out/a.wav"));
        EXPECT_EQ(readFile(root + "/out/a.wav"), theirs);
        EXPECT_EQ(QFileInfo::exists(root + "/in/a.wav"), c.source_stays);
        EXPECT_EQ(option->stop_processing, c.stops);
        EXPECT_EQ(QFileInfo::exists(rescued("a.wav")), c.rescued);
        if (c.stops) {
            // With no_overwrite the run halts with the fixed text, counts no failure and leaves
            // the source in place.
            EXPECT_EQ(option->output_error_text, sound_output::kTargetExistsText);
            EXPECT_EQ(sound_output::FailureCount(), 0);
        } else {
            // Otherwise the source is moved into the rescue folder, error_code_text names the
            // target it could not take, and one failure is counted.
            EXPECT_EQ(readFile(rescued("a.wav")), mine);
            EXPECT_EQ(option->error_code_text, root + "/out/a.wav");
            EXPECT_EQ(sound_output::FailureCount(), 1);
        }
    }
}

TEST_F(SoundOutputTest, RescuedFilesTakeFreeNames)
{
    QDir().mkpath(rescueFolder());
    writeFile(rescued("a.wav"), "old");
    writeFile(rescued("a~1.wav"), "older");
    writeFile(root + "/out/a.wav", "taken");
    writeFile(root + "/in/a.wav", "new");
    const sound_output::MoveReport r =
        sound_output::MoveWithoutLoss(root + "/in/a.wav", root + "/out/a.wav", rescueFolder());
    EXPECT_EQ(r.status, sound_output::MoveStatus::Rescued);
    // a.wav and a~1.wav are taken, so the next free suffix, ~2, is chosen, and the older rescued
    // files keep their contents.
    EXPECT_EQ(r.rescue_path, rescued("a~2.wav"));
    EXPECT_EQ(readFile(rescued("a~2.wav")), "new");
    EXPECT_EQ(readFile(rescued("a.wav")), "old");
    EXPECT_EQ(readFile(rescued("a~1.wav")), "older");
}

// A name near the file system's limit, taken at the target and in the rescue folder: the rescue
// name is shortened to fit. When the rescue folder cannot take the file at all, the halt says why
// the file could be stored nowhere, not that the disk may be full.
TEST_F(SoundOutputTest, ARescueNameKeepsWithinTheNameLimitAndAFileKeptSaysWhy)
{
    // 250 letters plus ".wav" make 254 bytes. Adding "~1" would make 256, above the 255-byte name
    // limit, so one letter is dropped: 249 + 2 + 4 = 255.
    const QString name = QString(250, 'n') + ".wav";  // 254 bytes
    writeFile(root + "/rejected/" + name, "an older file");
    writeFile(rescued(name), "an older rescued file");
    writeFile(root + "/in/" + name, "the recording");
    // The move reports failure because the file went to the rescue folder rather than the target,
    // yet the run goes on.
    ASSERT_TRUE(move(root + "/in/" + name, root + "/rejected/" + name) == false);
    EXPECT_FALSE(option->stop_processing) << option->output_error_text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root + "/in/" + name));
    const QString shortened = QString(249, 'n') + "~1.wav";  // 255 bytes
    EXPECT_EQ(readFile(rescued(shortened)), "the recording");
    EXPECT_EQ(readFile(rescued(name)), "an older rescued file");
    EXPECT_EQ(readFile(root + "/rejected/" + name), "an older file");

    // The rescue folder's place is a file: the file stays, and the halt names it and the reasons.
    QDir(rescueFolder()).removeRecursively();
    // A plain file at the rescue folder's path stops the folder from being made, so the file can
    // be stored neither at the target nor in the rescue folder.
    writeFile(root + "/rescue", "not a folder");
    writeFile(root + "/in/" + name, "the recording");
    EXPECT_FALSE(move(root + "/in/" + name, root + "/rejected/" + name));
    EXPECT_EQ(readFile(root + "/in/" + name), "the recording");
    EXPECT_TRUE(option->stop_processing);
    const QString said = option->output_error_text;
    EXPECT_TRUE(said.startsWith(root + "/in/" + name + " could not be saved: ")) << said.toStdString();
    EXPECT_TRUE(said.contains("exists already")) << said.toStdString();
    EXPECT_TRUE(said.contains("nor could it go into the rescue folder")) << said.toStdString();
    // The notice gives the name clash and the rescue failure, and does not suggest a full disk.
    EXPECT_FALSE(said.contains("disk is not full")) << said.toStdString();
}

TEST_F(SoundOutputTest, AFullOrReadOnlyTargetSendsTheFileToTheRescueFolder)
{
    const QByteArray bytes = soundBytes(200 << 10, 3);
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only target" : "full target");
        // Each case mounts its own small scratch file system that the 200 KiB file is expected not
        // to fit in. A skip inside the loop ends the whole test.
        ScratchMount target(64);
        if (target.path().isEmpty()) {
            GTEST_SKIP() << "this machine does not allow a file system of the test's own";
        }
        if (readOnly) {
            ASSERT_TRUE(target.makeReadOnly());
        }
        writeFile(root + "/in/a.wav", bytes);
        QDir(rescueFolder()).removeRecursively();
        EXPECT_FALSE(move(root + "/in/a.wav", target.path() + "/a.wav"));
        EXPECT_FALSE(QFileInfo::exists(target.path() + "/a.wav"));
        // A failed write must leave no partial or hidden temporary file on the target.
        EXPECT_TRUE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(root + "/in/a.wav"));
        EXPECT_EQ(readFile(rescued("a.wav")), bytes);
        // The source is gone but its bytes are in the rescue folder, and the run goes on with the
        // refused target named in error_code_text.
        EXPECT_EQ(option->error_code_text, target.path() + "/a.wav");
        EXPECT_FALSE(option->stop_processing);
    }
}

// A move that fails on a full disk says why in the system's words.
TEST_F(SoundOutputTest, AMoveOntoAFullDiskNamesTheReason)
{
    ScratchMount target(64);
    if (target.path().isEmpty())
        GTEST_SKIP() << "this machine does not allow a file system of the test's own";
    const QByteArray bytes = soundBytes(200 << 10, 4);
    writeFile(root + "/in/b.wav", bytes);
    // Calls the platform move directly and checks that the returned text holds the system's own
    // message for a full device.
    const QString why = platform::moveFileSafely(root + "/in/b.wav", target.path() + "/b.wav");
    EXPECT_TRUE(why.contains("No space left on device")) << why.toStdString();
    // The source stays whole after the failed move.
    EXPECT_EQ(readFile(root + "/in/b.wav"), bytes);
    EXPECT_TRUE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(SoundOutputTest, AFileThatFitsNowhereStaysWhereItIsAndStopsTheRun)
{
    QTemporaryDir other(QStringLiteral("/dev/shm/virelle_move_XXXXXX"));
    if (!other.isValid() || deviceOf(other.path()) == deviceOf(root))
        GTEST_SKIP() << "no second file system beside the test's data root";
    // 64 KiB is far above the 8 KiB write limit set below, so both the copy to the target and the
    // copy to the rescue folder fail.
    const QByteArray bytes = soundBytes(64 << 10, 4);
    const QString source = other.path() + "/a.wav";
    writeFile(source, bytes);
    QDir().mkpath(root + "/out");
    QDir().mkpath(rescueFolder());

    // Every write past 8 KB fails, as on a full disk.
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit tight = before;
    tight.rlim_cur = 8 << 10;
    // Writes past RLIMIT_FSIZE raise SIGXFSZ, whose default action ends the process. Ignoring it
    // makes the write fail with an error instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    // The limit covers only this call and is lifted straight after, so the checks and later tests
    // can write normally.
    const bool moved = move(source, root + "/out/a.wav");
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(moved);
    EXPECT_EQ(readFile(source), bytes);
    EXPECT_FALSE(QFileInfo::exists(root + "/out/a.wav"));
    EXPECT_TRUE(QDir(root + "/out").entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(rescueFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(option->stop_processing);
    // The halt says why: the copy could not be written at the target nor in the rescue folder.
    EXPECT_TRUE(option->output_error_text.startsWith(source + " could not be saved: "))
        << option->output_error_text.toStdString();
    EXPECT_TRUE(option->output_error_text.contains("nor could it go into the rescue folder"))
        << option->output_error_text.toStdString();
    // With no copy made anywhere, no delete of the source is left pending and the source keeps its
    // bytes.
    EXPECT_FALSE(option->delete_pending);
    EXPECT_EQ(option->error_code_text, root + "/out/a.wav");
}

TEST_F(SoundOutputTest, ASourceThatCannotBeRemovedStaysAloneAndStopsTheRun)
{
    ScratchMount input(1024);
    if (input.path().isEmpty())
        GTEST_SKIP() << "this machine does not allow a file system of the test's own";
    const QByteArray bytes = soundBytes(10000, 6);
    writeFile(input.path() + "/a.wav", bytes);
    // The source's file system is made read-only after writing, so the copy can succeed but the
    // source cannot be removed.
    ASSERT_TRUE(input.makeReadOnly());
    QDir().mkpath(root + "/out");
    EXPECT_FALSE(move(input.path() + "/a.wav", root + "/out/a.wav"));
    // No second copy is left anywhere: the file stays where it was, once.
    EXPECT_EQ(readFile(input.path() + "/a.wav"), bytes);
    EXPECT_TRUE(QDir(root + "/out").entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(rescueFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(option->stop_processing);
    EXPECT_FALSE(option->delete_pending);
    // The run halts and one failure is counted, and the copy at the target is gone, so exactly one
    // copy exists: the source.
    EXPECT_EQ(sound_output::FailureCount(), 1);
}

TEST_F(SoundOutputTest, RepeatedFailuresHaltAndTheCountRestartsAfterEachHalt)
{
    // A failure: the target exists, overwriting is allowed, the file goes to the rescue folder.
    writeFile(root + "/out/a.wav", "taken");
    // Sets the clock, clears the halt, writes a fresh source and moves it onto the taken target.
    // The file is rescued each time, and the lambda returns whether that failure halted the run.
    auto fail = [&](int64_t at) {
        now = at;
        option->stop_processing = false;
        writeFile(root + "/in/a.wav", "sound");
        EXPECT_FALSE(move(root + "/in/a.wav", root + "/out/a.wav"));
        EXPECT_FALSE(QFileInfo::exists(root + "/in/a.wav"));
        return option->stop_processing;
    };
    struct Case {
        int limit;
        std::vector<int64_t> times;
        std::vector<bool> stops;
    } cases[] = {
        // The third failure within 600 s halts; so does the sixth, after the count restarted.
        {3, {0, 10, 20, 30, 40, 50}, {false, false, true, false, false, true}},
        // The third failure comes 600 s after the first: no halt, a new series begins.
        {3, {0, 10, 600, 610, 620, 630}, {false, false, false, false, false, true}},
        {0, {0, 1, 2, 3, 4, 5}, {false, false, false, false, false, false}},
        {1, {0, 1000}, {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        // Each case starts from a zero count, since the previous case may have ended partway
        // through a series.
        sound_output::FailureCount() = 0;
        // The limit is the number of failures allowed within a series. Case 3 shows that a limit
        // of 0 never halts, and case 4 shows that a limit of 1 halts on every failure, even 1000 s
        // apart.
        option->problems_before_halt = c.limit;
        for (size_t i = 0; i < c.times.size(); ++i) {
            // In case 2, the failure at 600 s begins a new series. After that, the failures at 610
            // and 620 do not halt, and the one at 630 does.
            EXPECT_EQ(fail(1000000 + c.times[i]), c.stops[i]) << "failure " << i + 1;
            if (c.stops[i]) {
                // Each halt of this rule gives the fixed repeated-problems text.
                EXPECT_EQ(option->output_error_text, sound_output::kProblemsSavingText);
            }
        }
    }
}

}  // namespace
