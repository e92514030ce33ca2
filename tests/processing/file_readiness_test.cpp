// Whole sound files: the header check, the listing in any letter case and the look from one
// tick to the next (a file is taken once it stayed as it was; a broken one is given up after
// 30 s of looking; one that keeps growing never is).
#include "processing/file_readiness.h"
#include "wav_builder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray Samples(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += wavtest::le16(static_cast<uint16_t>(i * 37));
    return b;
}

// A mono 16-bit file of `samples` samples whose header declares `declared` samples.
QByteArray Wave(int samples, int declared)
{
    const QByteArray data = Samples(samples);
    return wavtest::monoWaveHeader(44100, static_cast<uint32_t>(2 * declared)) + data;
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

}  // namespace

TEST(FileReadiness, AWaveFileIsWholeWhenItsHeaderAgreesWithItsLength)
{
    QTemporaryDir dir;
    struct Case {
        const char* what;
        QByteArray bytes;
        bool whole;
        const char* why;
    } cases[] = {
        {"whole", Wave(1000, 1000), true, ""},
        {"half written", Wave(500, 1000), false, "not complete"},
        {"header only", Wave(0, 1000), false, "no samples"},
        {"sizes not written yet", Wave(1000, 0), false, "no samples"},
        {"8-bit samples",
         "RIFF" + wavtest::le32(36 + 100) + "WAVE"
             + wavtest::chunk("fmt ", wavtest::fmtBody(1, 1, 44100, 8))
             + wavtest::chunk("data", QByteArray(100, '\x10')),
         false, "8-bit"},
        {"no wave file", QByteArray("just some text, saved as .wav"), false, "not a wave file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("f.wav"));
        Write(path, c.bytes);
        QString why;
        EXPECT_EQ(WaveFileComplete(path, &why), c.whole);
        EXPECT_TRUE(why.contains(QLatin1String(c.why))) << why.toStdString();
    }
    EXPECT_FALSE(WaveFileComplete(dir.filePath(QStringLiteral("missing.wav"))));
}

TEST(FileReadiness, ListsWaveFilesInAnyLetterCaseInNameOrderRegardlessOfCase)
{
    QTemporaryDir dir;
    for (const char* name : {"b.WAV", "A.wav", "c.Wav", "a2.wav", "notes.txt", ".hidden.wav"})
        Write(dir.filePath(QLatin1String(name)), "x");
    QDir(dir.path()).mkdir(QStringLiteral("folder.wav"));
    QStringList names;
    for (const QString& f : ListSoundFilesAnyCase(dir.path()))
        names << QFileInfo(f).fileName();
    EXPECT_EQ(names, QStringList({"A.wav", "a2.wav", "b.WAV", "c.Wav"}));
    EXPECT_TRUE(ListSoundFilesAnyCase(dir.filePath(QStringLiteral("none"))).isEmpty());
}

TEST(FileReadiness, AFileIsReadyOnceItStayedAsItWasAndIsWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.wav"));
    FileReadiness watch;
    using S = FileReadiness::State;
    // Written in place: the header first, the samples in chunks.
    Write(path, Wave(0, 3000));
    EXPECT_EQ(watch.Look(path, 0).state, S::Changing);
    for (int n : {1000, 2000}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(Samples(1000));
        f.close();
        EXPECT_EQ(watch.Look(path, n).state, S::Changing) << n;
        // Unchanged since the last look, but not whole: it waits.
        const FileReadiness::Verdict v = watch.Look(path, n + 100);
        EXPECT_EQ(v.state, S::Waiting) << n;
        EXPECT_TRUE(v.why.contains(QLatin1String("not complete")));
    }
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(Samples(1000));
    }
    // The last chunk: changed at this look, ready at the next.
    EXPECT_EQ(watch.Look(path, 5000).state, S::Changing);
    EXPECT_EQ(watch.Look(path, 5200).state, S::Ready);
    watch.Forget(path);
    EXPECT_EQ(watch.Look(path, 5400).state, S::Changing);
    QFile::remove(path);
    EXPECT_EQ(watch.Look(path, 5600).state, S::Gone);
    EXPECT_EQ(watch.Watched(), 0);
}

TEST(FileReadiness, AnUnreadableFileIsGivenUpAfterThirtySecondsUnchanged)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.wav"));
    const QString growing = dir.filePath(QStringLiteral("growing.wav"));
    Write(broken, "RIFF....WAVEjunk");
    Write(growing, Wave(0, 100000));
    FileReadiness watch;
    using S = FileReadiness::State;
    EXPECT_EQ(watch.Look(broken, 0).state, S::Changing);
    EXPECT_EQ(watch.Look(broken, 1000).state, S::Waiting);
    EXPECT_EQ(watch.Look(broken, 30999).state, S::Waiting);
    EXPECT_EQ(watch.Look(broken, 31000).state, S::Overdue);
    // A file that keeps growing is never given up, however long it takes.
    EXPECT_EQ(watch.Look(growing, 0).state, S::Changing);
    for (qint64 t = 20000; t <= 200000; t += 20000) {
        QFile f(growing);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(Samples(100));
        f.close();
        EXPECT_EQ(watch.Look(growing, t).state, S::Changing) << t;
    }
}
