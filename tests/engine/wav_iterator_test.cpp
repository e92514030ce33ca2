/*
 * Tests how CWavIterator opens and reads wave and .lvd recordings: which layouts it accepts, which
 * it refuses and with what message, how ReadSamples moves a position and ends it at -1, how stereo
 * and decimated .lvd sources become scratch copies under the home's tmp folder, and what limits
 * apply to chunk counts, sample rates and non-regular files. Each test builds its input byte by
 * byte with the wavtest helpers in a temporary folder, opens it, and compares the floats read with
 * the 16-bit samples written. Each test gets a fresh ScopedHome, whose tmp folder scratchFiles
 * lists to count the copies readers leave behind.
 */
#include "engine/wav_iterator.h"
#include "support/testdb.h"
#include "wav_builder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <sys/stat.h>

namespace {

using namespace wavtest;

// Reads the whole sound in one call from FirstSample, sized by SampleCount. A short read is
// recorded as a failed expectation, but the buffer is still returned with its unread tail at 0.0,
// so the caller's comparison fails too.
std::vector<float> readAll(CWavIterator& reader)
{
    std::vector<float> out(static_cast<size_t>(reader.SampleCount()));
    int64_t pos = reader.FirstSample();
    const int64_t got = reader.ReadSamples(pos, out.data(), reader.SampleCount());
    EXPECT_EQ(got, reader.SampleCount());
    return out;
}

// Every int16 value is exact as a float, so this states what the reader must deliver: the raw
// sample values, unscaled.
std::vector<float> asFloats(const std::vector<int16_t>& s)
{
    return std::vector<float>(s.begin(), s.end());
}

// dir_ holds each test's input files. home_ supplies the home folder whose tmp subfolder receives
// the reader's scratch copies and which fixed folder paths are mapped to.
class WavIteratorTest : public ::testing::Test {
protected:
    void SetUp() override { home_ = std::make_unique<testdb::ScopedHome>(); }

    // Returns the path even when the write failed. The failure is recorded as a test failure, and
    // the following Open then reports on a missing or partial file.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }
    // Lists only plain files, so tests can assert when scratch copies appear and when they are
    // removed.
    QStringList scratchFiles() const
    {
        return QDir(home_->path() + "/tmp").entryList(QDir::Files);
    }

    QTemporaryDir dir_;
    std::unique_ptr<testdb::ScopedHome> home_;
};

// Every accepted layout carries the same 5000 samples at 22050 Hz mono, so each case must read
// back exactly s, whatever chunks surround the data.
TEST_F(WavIteratorTest, AcceptedWaveLayouts)
{
    const std::vector<int16_t> s = testSignal(5000);
    const QByteArray fmt = chunk("fmt ", fmtBody(1, 1, 22050, 16));
    const QByteArray data = chunk("data", pcm16(s));
    std::vector<int16_t> oddData = s;  // data chunk of an odd byte count: the last byte is no sample
    // The extra byte makes the data body 10001 bytes. chunk pads it to an even length, and the
    // reader must still count 10001 / 2 = 5000 samples, dropping the half sample.
    QByteArray oddBytes = pcm16(oddData) + QByteArray(1, '\x7f');
    const struct {
        const char* name;
        QByteArray bytes;
        size_t samples;
    } cases[] = {
        {"canonical", riff(fmt + data), s.size()},
        {"list before data", riff(fmt + chunk("LIST", QByteArray("INFOISFT\x06\0\0\0Lavf58", 18)) + data), s.size()},
        {"fact and bext before data", riff(fmt + chunk("fact", le32(5000)) + chunk("bext", QByteArray(602, 'b')) + data), s.size()},
        {"odd-sized chunk padded", riff(chunk("junk", QByteArray(7, 'j')) + fmt + data), s.size()},
        {"chunks after data", riff(fmt + data + chunk("LIST", QByteArray(40, 'x'))), s.size()},
        {"format chunk of 18 bytes", riff(chunk("fmt ", fmtBody(1, 1, 22050, 16, le16(0))) + data), s.size()},
        {"extensible 16-bit pcm", riff(chunk("fmt ", fmtBody(0xFFFE, 1, 22050, 16, extensibleExtra(1, 16))) + data), s.size()},
        {"data size beyond the file", riff(fmt + chunk("data", pcm16(s), 1000000)), s.size()},
        {"truncated inside a sample", riff(fmt + chunk("data", pcm16(s) + QByteArray(1, '\x01'), 1000000)).chopped(1), s.size()},
        {"odd data size", riff(fmt + chunk("data", oddBytes)), s.size()},
    };
    // In the "data size beyond the file" case, the size field claims 1000000 bytes while 10000 are
    // present, so the count must come from the bytes actually present. The "truncated" case chops
    // the pad byte and leaves one stray byte after the 10000 sample bytes; the count is still
    // 5000.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QString::fromLatin1(c.name).replace(' ', '_') + ".wav", c.bytes);
        CWavIterator reader;
        // Open returns 0 for these mono files. The error text is printed only to explain a
        // failure.
        ASSERT_EQ(reader.Open(path), 0) << reader.ErrorText().toStdString();
        EXPECT_EQ(reader.SampleRate(), 22050u);
        EXPECT_EQ(reader.Channels(), 1u);
        EXPECT_FALSE(reader.IsLvd());
        ASSERT_EQ(reader.SampleCount(), static_cast<int64_t>(c.samples));
        // Compares against the first c.samples of s; every case here expects all 5000.
        EXPECT_EQ(readAll(reader), asFloats(std::vector<int16_t>(s.begin(), s.begin() + static_cast<long>(c.samples))));
    }
}

// A refused file must fail with kOpenFailed and a message containing the case's phrase. It must
// also leave the reader closed, with zero samples and no readable data.
TEST_F(WavIteratorTest, RefusedFilesFailWithAMessage)
{
    const std::vector<int16_t> s = testSignal(100);
    const QByteArray data = chunk("data", pcm16(s));
    // In "cut in the header", left(20) keeps the 12-byte RIFF header and only the 8-byte header of
    // the format chunk, so the message blames the format chunk rather than the data. In "short
    // format chunk", the 12-byte body is below the 16 bytes a format chunk needs.
    const QByteArray fmt = chunk("fmt ", fmtBody(1, 1, 44100, 16));
    const struct {
        const char* name;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"8-bit", riff(chunk("fmt ", fmtBody(1, 1, 44100, 8)) + data), "8-bit"},
        {"24-bit", riff(chunk("fmt ", fmtBody(1, 1, 44100, 24)) + data), "24-bit"},
        {"float", riff(chunk("fmt ", fmtBody(3, 1, 44100, 32)) + data), "floating-point"},
        {"extensible float", riff(chunk("fmt ", fmtBody(0xFFFE, 1, 44100, 32, extensibleExtra(3, 32))) + data), "floating-point"},
        {"three channels", riff(chunk("fmt ", fmtBody(1, 3, 44100, 16)) + data), "3 channels"},
        {"no channels", riff(chunk("fmt ", fmtBody(1, 0, 44100, 16)) + data), "no channels"},
        {"rate zero", riff(chunk("fmt ", fmtBody(1, 1, 0, 16)) + data), "sample rate"},
        {"no data chunk", riff(fmt + chunk("LIST", QByteArray(10, 'x'))), "no data"},
        {"data before format", riff(data + fmt), "before its format"},
        {"short format chunk", riff(chunk("fmt ", QByteArray(12, '\x01')) + data), "too short"},
        {"not riff", QByteArray(200, 'z'), "not a wave file"},
        {"cut in the header", riff(fmt + data).left(20), "format chunk"},
        {"empty", QByteArray(), "not a wave file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QString::fromLatin1(c.name).replace(' ', '_') + ".wav", c.bytes);
        CWavIterator reader;
        EXPECT_EQ(reader.Open(path), CWavIterator::kOpenFailed);
        EXPECT_TRUE(reader.ErrorText().contains(QLatin1String(c.says))) << reader.ErrorText().toStdString();
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(reader.SampleCount(), 0);
        // Reading from a reader whose Open failed gives 0 samples, even from position 0.
        int64_t pos = 0;
        float out[4];
        EXPECT_EQ(reader.ReadSamples(pos, out, 4), 0);
    }

    CWavIterator reader;
    // A missing file and an empty path fail as well; the missing file must still get an
    // explanation.
    EXPECT_EQ(reader.Open(dir_.filePath("missing.wav")), CWavIterator::kOpenFailed);
    EXPECT_FALSE(reader.ErrorText().isEmpty());
    EXPECT_EQ(reader.Open(QString()), CWavIterator::kOpenFailed);
    // No refused file may leave a scratch copy behind.
    EXPECT_TRUE(scratchFiles().isEmpty());
}

// A failed Open does not fall back to the earlier good file. The reader ends up closed with zero
// samples.
TEST_F(WavIteratorTest, AFailedOpenClosesThePreviousFile)
{
    CWavIterator reader;
    ASSERT_EQ(reader.Open(file("good.wav", monoWave(testSignal(300)))), 0);
    EXPECT_EQ(reader.Open(file("bad.wav", QByteArray(50, 'q'))), CWavIterator::kOpenFailed);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.SampleCount(), 0);
}

// 10000 samples read in pieces of 409: 24 full pieces cover 9816 samples, and the 25th returns
// 184. pos advances by n after each piece except the last, which sets it to -1.
TEST_F(WavIteratorTest, ReadingInPiecesDeliversEverySampleOnceAndEndsAtMinusOne)
{
    const std::vector<int16_t> s = testSignal(10000);
    CWavIterator reader;
    ASSERT_EQ(reader.Open(file("pieces.wav", monoWave(s))), 0);
    std::vector<float> got;
    int64_t pos = reader.FirstSample();
    EXPECT_EQ(pos, 0);
    float piece[409];
    while (pos != -1) {
        const int64_t before = pos;
        const int64_t n = reader.ReadSamples(pos, piece, 409);
        ASSERT_GT(n, 0);
        got.insert(got.end(), piece, piece + n);
        if (pos != -1) {
            EXPECT_EQ(pos, before + n);
        }
    }
    EXPECT_EQ(got, asFloats(s));
    // Once pos is -1, another read returns 0 and leaves pos at -1.
    EXPECT_EQ(reader.ReadSamples(pos, piece, 409), 0);
    EXPECT_EQ(pos, -1);
}

// The windows are placed relative to BlockSize so that they straddle block boundaries and come
// back in any order. The window from 3*bs-5 of length 2*bs+10 touches four blocks, yet it must
// still arrive whole.
TEST_F(WavIteratorTest, WindowsAnywhereInTheFileAreServedWhole)
{
    const std::vector<int16_t> s = testSignal(30000);
    CWavIterator reader;
    ASSERT_EQ(reader.Open(file("windows.wav", monoWave(s))), 0);
    const int bs = reader.BlockSize();
    const struct {
        int64_t start;
        int64_t n;
    } windows[] = {
        {0, 409}, {bs - 100, 409}, {3 * bs - 5, 2 * bs + 10}, {100, 409}, {29900, 409},
        {5 * bs, bs}, {1, 29999}, {7 * bs + 1, 1},
    };
    std::vector<float> out(40000);
    for (const auto& w : windows) {
        SCOPED_TRACE(w.start);
        int64_t pos = w.start;
        // Windows that run past the end are clipped. For example, start 29900 with n 409 expects
        // 30000 - 29900 = 100 samples.
        const int64_t expected = std::min<int64_t>(w.n, 30000 - w.start);
        ASSERT_EQ(reader.ReadSamples(pos, out.data(), w.n), expected);
        for (int64_t i = 0; i < expected; ++i)
            ASSERT_EQ(out[static_cast<size_t>(i)], s[static_cast<size_t>(w.start + i)]) << i;
        // A window ending exactly at sample 30000, such as {1, 29999} or {29900, 409}, leaves pos
        // at -1; any other window leaves pos just past its last sample.
        EXPECT_EQ(pos, w.start + expected == 30000 ? -1 : w.start + expected);
    }
    // At most three blocks are held, however the file was read.
    EXPECT_LE(reader.Buffers().Used().size(), 3u);

    // Positions outside the data give nothing.
    int64_t pos = 30000;
    // Position 30000 is one past the last sample, so the read gives nothing and marks the end with
    // -1.
    EXPECT_EQ(reader.ReadSamples(pos, out.data(), 10), 0);
    EXPECT_EQ(pos, -1);
    // A negative position also reads nothing.
    pos = -5;
    EXPECT_EQ(reader.ReadSamples(pos, out.data(), 10), 0);
    pos = 10;
    // A zero count reads nothing and leaves the position unchanged.
    EXPECT_EQ(reader.ReadSamples(pos, out.data(), 0), 0);
    EXPECT_EQ(pos, 10);
}

// Two recordings from the folder named by VIRELLE_TEST_DATA are checked against their own bytes.
TEST_F(WavIteratorTest, RealRecordingsOpenWithTheirRateAndSamples)
{
    const struct {
        const char* name;
        uint32_t rate;
    } cases[] = {{"bf_gy6or6_song_16bit_32k.wav", 32000}, {"bf_gy6or6_song_16bit_44k.wav", 44100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QString(VIRELLE_TEST_DATA) + "/" + c.name;
        QFile raw(path);
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        CWavIterator reader;
        ASSERT_EQ(reader.Open(path), 0) << reader.ErrorText().toStdString();
        EXPECT_EQ(reader.SampleRate(), c.rate);
        // The data size is taken at byte 40 and the samples at byte 44, which holds only for the
        // canonical 44-byte header. For 16-bit mono, the sample count is the data size divided by
        // 2.
        const uint32_t dataSize = qFromLittleEndian<uint32_t>(bytes.constData() + 40);
        ASSERT_EQ(reader.SampleCount(), static_cast<int64_t>(dataSize / 2));
        const std::vector<float> all = readAll(reader);
        for (size_t i = 0; i < all.size(); ++i)
            ASSERT_EQ(all[i], qFromLittleEndian<int16_t>(bytes.constData() + 44 + 2 * i)) << i;
        EXPECT_GT(*std::max_element(all.begin(), all.end()), 1000.0f);  // it is a song, not silence
    }
}

// In a stereo file, Open returns 1 and the reader then presents a single channel: Channels reports
// 1. The right channel is scaled down to a quarter so that UseStronger must pick the left. Choice
// 7 is not one of the named choices and yields channel 0. The second file puts a 33-byte LIST
// chunk, padded to 34, between format and data and uses 32000 Hz.
TEST_F(WavIteratorTest, StereoFilesAreSplitAndTheChosenChannelRead)
{
    std::vector<int16_t> left = testSignal(9000, 1);
    std::vector<int16_t> right = testSignal(9000, 2);
    for (auto& v : right)
        v = static_cast<int16_t>(v / 4);  // the right channel is weaker
    const QString plain = file("stereo.wav", stereoWave(left, right));
    // before is inserted between the format chunk and the data chunk by stereoWave.
    const QString withList = file("stereo_list.wav", stereoWave(left, right, 32000, chunk("LIST", QByteArray(33, 'L'))));
    const struct {
        QString path;
        int choice;
        int channel;
    } cases[] = {
        {plain, CWavIterator::UseLeft, 0},   {plain, CWavIterator::UseRight, 1},
        {plain, CWavIterator::UseStronger, 0}, {withList, CWavIterator::UseRight, 1},
        {withList, CWavIterator::UseStronger, 0}, {plain, 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " choice " + std::to_string(c.choice));
        CWavIterator reader;
        ASSERT_EQ(reader.Open(c.path, c.choice), 1) << reader.ErrorText().toStdString();
        EXPECT_EQ(reader.ChosenChannel(), c.channel);
        EXPECT_EQ(reader.Channels(), 1u);
        EXPECT_EQ(reader.SampleRate(), c.path == withList ? 32000u : 44100u);
        EXPECT_EQ(readAll(reader), asFloats(c.channel == 0 ? left : right));
    }
}

// Both channels hold the same magnitudes in reverse order, so their strengths tie, and the tie
// must go to channel 1.
TEST_F(WavIteratorTest, StereoChannelsOfEqualStrengthGiveTheRightChannel)
{
    const std::vector<int16_t> left = {100, -200, 300, -400};
    const std::vector<int16_t> right = {-400, 300, -200, 100};
    CWavIterator reader;
    ASSERT_EQ(reader.Open(file("tie.wav", stereoWave(left, right)), CWavIterator::UseStronger), 1);
    EXPECT_EQ(reader.ChosenChannel(), 1);
    EXPECT_EQ(readAll(reader), asFloats(right));
}

// Each stereo Open writes its chosen channel to its own scratch file under the home's tmp folder,
// with mode 0600. That file is removed by Close, by opening another file, or by the destructor,
// whichever comes first.
TEST_F(WavIteratorTest, SplitFilesArePrivateToEachReaderAndRemovedAtClose)
{
    const std::vector<int16_t> left = testSignal(5000, 3);
    const std::vector<int16_t> right = testSignal(5000, 4);
    const QString path = file("shared.wav", stereoWave(left, right));
    auto a = std::make_unique<CWavIterator>();
    CWavIterator b;
    ASSERT_EQ(a->Open(path, CWavIterator::UseLeft), 1);
    ASSERT_EQ(b.Open(path, CWavIterator::UseRight), 1);
    EXPECT_NE(a->OpenPath(), b.OpenPath());
    EXPECT_TRUE(a->OpenPath().startsWith(home_->path() + "/tmp/"));
    EXPECT_EQ(scratchFiles().size(), 2);
    // Readable and writable by their owner only.
    for (const QString& scratch : {a->OpenPath(), b.OpenPath()}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(scratch).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << scratch.toStdString();
    }
    EXPECT_EQ(readAll(*a), asFloats(left));
    EXPECT_EQ(readAll(b), asFloats(right));

    const QString aScratch = a->OpenPath();
    a->Close();
    EXPECT_FALSE(QFileInfo::exists(aScratch));
    // Closing a does not affect b, which still reads its own copy.
    EXPECT_EQ(readAll(b), asFloats(right));  // b still reads its own copy
    b.Open(file("mono.wav", monoWave(left)));
    EXPECT_TRUE(scratchFiles().isEmpty());   // opening another file drops b's copy
    // UseStronger still writes one copy, holding only the channel it chose.
    ASSERT_EQ(b.Open(path, CWavIterator::UseStronger), 1);
    EXPECT_EQ(scratchFiles().size(), 1);     // only the chosen channel is kept
    // a was already closed, so destroying it removes nothing and the count stays at 1.
    a.reset();
    {
        CWavIterator c;
        // Opening a stereo file with the default choice also returns 1 and makes a copy, which
        // lives only as long as c.
        ASSERT_EQ(c.Open(path), 1);
        EXPECT_EQ(scratchFiles().size(), 2);
    }
    EXPECT_EQ(scratchFiles().size(), 1);     // the destructor removed c's copy
    b.Close();
    EXPECT_TRUE(scratchFiles().isEmpty());
}

// An .lvd file is four big-endian doubles (rate, factor and two further values) followed by
// big-endian 16-bit samples. The ramp i*61-30000 gives 1000 distinct values, so any wrong index
// shows.
TEST_F(WavIteratorTest, LvdFilesAreReadBigEndianAndDecimatedWhenAsked)
{
    std::vector<int16_t> raw(1000);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<int16_t>(static_cast<int>(i) * 61 - 30000);
    const struct {
        const char* name;
        double factor;
        size_t step;
        // A factor above 1 keeps every step-th sample, and the count is 1000 / factor. For 4.0
        // that is step 4 and 250 samples. For 2.5 it is step 2 and 400 samples, at indices 0 to
        // 798. For 1e300 it is 0 samples. Factors of 1 or less are read unchanged. The ".LVD" case
        // shows the extension is matched in any case.
        size_t count;
    } cases[] = {
        {"plain.lvd", 1.0, 1, 1000}, {"below_one.lvd", 0.5, 1, 1000}, {"by_four.LVD", 4.0, 4, 250},
        {"by_two_and_a_half.lvd", 2.5, 2, 400}, {"huge_factor.lvd", 1e300, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWavIterator reader;
        ASSERT_EQ(reader.Open(file(c.name, lvd(20000.0, c.factor, raw))), 0) << reader.ErrorText().toStdString();
        EXPECT_TRUE(reader.IsLvd());
        EXPECT_EQ(reader.SampleRate(), 20000u);
        EXPECT_EQ(reader.Channels(), 1u);
        ASSERT_EQ(reader.SampleCount(), static_cast<int64_t>(c.count));
        const std::vector<float> all = readAll(reader);
        for (size_t i = 0; i < c.count; ++i)
            ASSERT_EQ(all[i], raw[i * c.step]) << i;
        const bool decimated = c.factor > 1.0;
        // After decimation, the header reports a factor of 1.0, since the samples served are
        // already reduced; the other two values pass through unchanged.
        EXPECT_EQ(reader.LvdHeader()[1], decimated ? 1.0 : c.factor);
        EXPECT_EQ(reader.LvdHeader()[2], 3.25);
        EXPECT_EQ(reader.LvdHeader()[3], -7.5);
        // Only decimated files need a scratch copy, and Close removes it.
        EXPECT_EQ(scratchFiles().size(), decimated ? 1 : 0);
        reader.Close();
        EXPECT_TRUE(scratchFiles().isEmpty());
    }
}

// Broken .lvd headers must fail, and the message must quote the declared rate as read, whether 0,
// NaN or negative.
TEST_F(WavIteratorTest, BrokenLvdFilesAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        QByteArray bytes;
        QString says;  // what the message says
    } cases[] = {
        {"short.lvd", lvd(44100, 1, {}).left(20), " is too short to hold its header."},
        {"zero_rate.lvd", lvd(0, 1, {1, 2, 3}), "declares a sample rate of 0 Hz"},
        {"nan_rate.lvd", lvd(nan, 1, {1, 2, 3}), "declares a sample rate of nan Hz"},
        {"negative_rate.lvd", lvd(-8000, 1, {1, 2, 3}), "declares a sample rate of -8000 Hz"},
        // A 44100-Hz wave file renamed: not read as a .lvd header of a nonsense rate.
        {"renamed_wave.lvd", monoWave(std::vector<int16_t>(4410, 7), 44100),
         "Not a .lvd recording: it holds a wave header; name it .wav to open it."},
        {"renamed_stereo.LVD", stereoWave({1, 2}, {3, 4}),
         "Not a .lvd recording: it holds a wave header; name it .wav to open it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWavIterator reader;
        const QString path = file(c.name, c.bytes);
        EXPECT_EQ(reader.Open(path), CWavIterator::kOpenFailed);
        EXPECT_TRUE(reader.ErrorText().contains(c.says)) << reader.ErrorText().toStdString();
        EXPECT_EQ(reader.SampleCount(), 0);
    }
    // A header with no samples is an empty sound, not an error.
    CWavIterator reader;
    // A complete header with no samples opens with 0 and an empty sound.
    EXPECT_EQ(reader.Open(file("empty.lvd", lvd(44100, 1, {}))), 0);
    EXPECT_EQ(reader.SampleCount(), 0);
}

TEST_F(WavIteratorTest, OnlyRegularFilesAreOpened)
{
    // A named pipe would block an ordinary open until some writer came; it, a folder and a
    // device are refused at once with what they are. A link to a sound file is read as usual.
    const std::vector<int16_t> s = testSignal(300);
    const QString song = file("song.wav", monoWave(s));
    const QString pipe = dir_.filePath("pipe.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString lvdPipe = dir_.filePath("pipe.lvd");
    ASSERT_EQ(::mkfifo(QFile::encodeName(lvdPipe).constData(), 0600), 0);
    const QString linkToPipe = dir_.filePath("link_to_pipe.wav");
    ASSERT_TRUE(QFile::link(pipe, linkToPipe));
    const QString folder = dir_.filePath("folder.wav");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString linkToSong = dir_.filePath("link_to_song.wav");
    ASSERT_TRUE(QFile::link(song, linkToSong));
    const struct {
        QString path;
        const char* kind;  // nullptr: opened
    } cases[] = {
        {pipe, "a named pipe"},   {lvdPipe, "a named pipe"}, {linkToPipe, "a named pipe"},
        {folder, "a folder"},     {"/dev/null", "a device"}, {linkToSong, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Both choices are tried, so that the refusal does not depend on the channel choice. For
        // the linked mono song, neither choice changes what is read.
        for (int choice : {int(CWavIterator::UseLeft), int(CWavIterator::UseRight)}) {
            CWavIterator reader;
            if (!c.kind) {
                ASSERT_EQ(reader.Open(c.path, choice), 0) << reader.ErrorText().toStdString();
                EXPECT_EQ(readAll(reader), asFloats(s));
                continue;
            }
            EXPECT_EQ(reader.Open(c.path, choice), CWavIterator::kOpenFailed);
            EXPECT_FALSE(reader.IsOpen());
            const QString why = reader.ErrorText();
            // The message must say the path is not a regular file, say what it is, and give the
            // path as passed. For the link to a pipe, that is the link's own path.
            EXPECT_TRUE(why.contains("not a regular file")) << why.toStdString();
            EXPECT_TRUE(why.contains(c.kind)) << why.toStdString();
            EXPECT_TRUE(why.contains(c.path)) << why.toStdString();
        }
    }
    // No refused path may leave a scratch copy.
    EXPECT_TRUE(scratchFiles().isEmpty());
}

TEST_F(WavIteratorTest, ChunksBeforeTheDataAreLimited)
{
    // At most 10000 chunks may stand before the data: the format chunk and 9999 others still
    // open (their headers straddle the reader's buffer), one more is refused, and so is a
    // crafted file of a million empty chunks.
    const std::vector<int16_t> s = testSignal(2000);
    const QByteArray fmt = chunk("fmt ", fmtBody(1, 1, 32000, 16));
    const QByteArray data = chunk("data", pcm16(s));
    // Each empty junk chunk is 8 bytes of header alone, so 9999 of them add 79992 bytes. The limit
    // is therefore reached by count, not by size.
    auto empties = [](int n) {
        QByteArray one = chunk("junk", QByteArray());
        return one.repeated(n);
    };
    const struct {
        const char* name;
        QByteArray bytes;
        bool opens;
    } cases[] = {
        {"10000 before data", riff(fmt + empties(9999) + data), true},
        {"10001 before data", riff(fmt + empties(10000) + data), false},
        {"a million before data", riff(fmt + empties(1000000) + data), false},
        {"a million before the format", riff(empties(1000000) + fmt + data), false},
        {"a large chunk past the buffer", riff(fmt + chunk("LIST", QByteArray(200000, 'L')) + empties(5) + data), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWavIterator reader;
        const int result = reader.Open(file(QString::fromLatin1(c.name).replace(' ', '_') + ".wav", c.bytes));
        if (c.opens) {
            ASSERT_EQ(result, 0) << reader.ErrorText().toStdString();
            EXPECT_EQ(readAll(reader), asFloats(s));
        } else {
            EXPECT_EQ(result, CWavIterator::kOpenFailed);
            EXPECT_TRUE(reader.ErrorText().contains("more than 10000 chunks")) << reader.ErrorText().toStdString();
        }
    }
}

// Rates from 1000 to 384000 Hz inclusive are accepted, for wave and .lvd alike. A refusal must
// quote the rate as the file gives it, for example 999.9 Hz, or 2e9 as 2000000000 Hz, together
// with the allowed range.
TEST_F(WavIteratorTest, SampleRatesOutsideTheReadableRangeAreRefused)
{
    const std::vector<int16_t> s = testSignal(500);
    const struct {
        const char* name;
        QByteArray bytes;
        uint32_t rate;   // 0: refused
        const char* says;
    } cases[] = {
        {"w1.wav", monoWave(s, 1), 0, "1 Hz"},
        {"w999.wav", monoWave(s, 999), 0, "999 Hz"},
        {"w1000.wav", monoWave(s, 1000), 1000, nullptr},
        {"w384000.wav", monoWave(s, 384000), 384000, nullptr},
        {"w384001.wav", monoWave(s, 384001), 0, "384001 Hz"},
        {"wmax.wav", monoWave(s, 4294967295u), 0, "4294967295 Hz"},
        {"stereo1.wav", stereoWave(s, s, 1), 0, "1 Hz"},
        {"l1.lvd", lvd(1, 1, s), 0, "1 Hz"},
        {"l999.lvd", lvd(999.9, 1, s), 0, "999.9 Hz"},
        {"l1000.lvd", lvd(1000, 1, s), 1000, nullptr},
        {"l384000.lvd", lvd(384000, 1, s), 384000, nullptr},
        {"l384001.lvd", lvd(384001, 1, s), 0, "384001 Hz"},
        {"l2e9.lvd", lvd(2e9, 1, s), 0, "2000000000 Hz"},
        {"l2e9_decimated.lvd", lvd(2e9, 4, s), 0, "2000000000 Hz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWavIterator reader;
        const int result = reader.Open(file(c.name, c.bytes));
        if (c.rate) {
            ASSERT_EQ(result, 0) << reader.ErrorText().toStdString();
            EXPECT_EQ(reader.SampleRate(), c.rate);
            EXPECT_EQ(readAll(reader), asFloats(s));
        } else {
            EXPECT_EQ(result, CWavIterator::kOpenFailed);
            const QString why = reader.ErrorText();
            EXPECT_TRUE(why.contains(QLatin1String(c.says)) && why.contains("from 1000 to 384000 Hz"))
                << why.toStdString();
        }
    }
    // Even the decimated .lvd with a refused rate leaves no scratch copy.
    EXPECT_TRUE(scratchFiles().isEmpty());
}

// The file is written to in1/x.wav under the scoped home and opened through a drive-letter path
// with backslashes. Reading back s shows that the reader maps that path's folders under the home.
TEST_F(WavIteratorTest, FixedFolderPathsAreMappedToTheDataRoot)
{
    const std::vector<int16_t> s = testSignal(64);
    ASSERT_TRUE(QDir().mkpath(home_->path() + "/in1"));
    ASSERT_TRUE(writeFile(home_->path() + "/in1/x.wav", monoWave(s)));
    CWavIterator reader;
    ASSERT_EQ(reader.Open(QStringLiteral("c:\\brx\\in1\\x.wav")), 0) << reader.ErrorText().toStdString();
    EXPECT_EQ(readAll(reader), asFloats(s));
}

}  // namespace
