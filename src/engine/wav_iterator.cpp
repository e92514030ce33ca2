/*
 * Serves the samples of one sound file as floats. Open reads a wave or .lvd file, decimating an
 * .lvd into a scratch copy or splitting a stereo wave into mono scratch files, and then reads one
 * mono 16-bit stream that ReadSamples hands out block by block through the buffer pool. With a
 * filter set, filter_states_[k] is the filter's state at the start of block k, so any block is
 * filtered as if all blocks before it had been. TakeFilterStates and AdoptFilterStates carry that
 * list to a later reading of the same unchanged file. SetFilter must follow Open, whose Close
 * drops the filter.
 */
#include "engine/wav_iterator.h"

#include "engine/wav_splitter.h"
#include "platform/paths.h"

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

// Reads eight bytes as a big-endian IEEE double, the form of the four numbers in an .lvd header.
double bigEndianDouble(const char* bytes)
{
    const quint64 bits = qFromBigEndian<quint64>(bytes);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void putBigEndianDouble(double v, char* out)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof v);
    qToBigEndian<quint64>(bits, out);
}

}  // namespace

// block_ must hold block_size_ samples, as ReadRawBlock reads up to that many into it.
CWavIterator::CWavIterator() : block_(4097, 0), scratch_buffer_(4096)
{
    buffers_.SetBufferSize(block_size_);
    buffers_.SetBufferCount(3);
}

CWavIterator::~CWavIterator()
{
    Close();
}

namespace {

// The size and modification time of a file (-1 and 0 when it cannot be read).
void FileIdentity(const QString& path, qint64& size, qint64& modified_ms)
{
    const QFileInfo info(path);
    size = info.exists() ? info.size() : -1;
    modified_ms = info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0;
}

}  // namespace

int CWavIterator::Open(const QString& path, int stereoChannel)
{
    // Close keeps the old file's filter states in closed_states_ and they are dropped here, so a
    // caller that wants them calls TakeFilterStates before Open.
    Close();
    closed_states_ = CWavFilterStates();
    error_.clear();
    const QString mapped = platform::mapPath(path);
    // Taken before the file is read: a change while it opens makes the states kept from this
    // reading differ from those of a later reading.
    FileIdentity(mapped, source_size_, source_modified_ms_);
    const int result = OpenFile(mapped, stereoChannel);
    if (result != kOpenFailed) {
        source_path_ = mapped;
        stereo_choice_ = stereoChannel;
    }
    return result;
}

void CWavIterator::Close()
{
    if (filter_ && file_.isOpen())
        closed_states_ = TakeFilterStates();
    CloseFile();
    filter_ = nullptr;
    filter_settings_.clear();
    buffers_.SetFilter(nullptr);
    scratch_buffer_.SetFilter(nullptr);
    filter_states_.clear();
}

void CWavIterator::CloseFile()
{
    if (file_.isOpen())
        file_.close();
    open_path_.clear();
    for (const QString& scratch : std::as_const(scratch_files_))
        QFile::remove(scratch);
    scratch_files_.clear();
    header_ = WavHeader();
    std::fill(std::begin(lvd_header_), std::end(lvd_header_), 0.0);
    is_lvd_ = false;
    sample_count_ = 0;
    data_start_ = 0;
    data_end_ = 0;
    cut_short_.clear();
    chosen_channel_ = -1;
    std::fill(block_.begin(), block_.end(), int16_t(0));
    buffers_.ResetBuffers();
    filter_states_.clear();
    source_path_.clear();
    stereo_choice_ = 0;
    source_size_ = -1;
    source_modified_ms_ = 0;
}

// Every failing step returns through here, so a failed Open leaves no file open and no scratch
// file behind, with error_ saying why.
int CWavIterator::Fail(const QString& message)
{
    error_ = message;
    CloseFile();
    return kOpenFailed;
}

void CWavIterator::SetFilter(CKX_PcmBufferFilter* filter)
{
    filter_ = filter;
    buffers_.SetFilter(filter);
    scratch_buffer_.SetFilter(filter);
    // Buffered blocks are dropped, as they were filled under the old filter. The list restarts
    // with the reset filter's state for block 0, and the settings are kept for AdoptFilterStates
    // to compare.
    buffers_.ResetBuffers();
    filter_states_.clear();
    filter_settings_.clear();
    if (filter_) {
        filter_->ResetState();
        filter_states_.push_back(filter_->SaveState());
        filter_settings_ = filter_->Settings();
    }
}

CWavFilterStates CWavIterator::TakeFilterStates()
{
    // With no live states, those that Close kept are handed over once and then forgotten.
    if (!filter_ || !file_.isOpen() || filter_states_.empty())
        return std::exchange(closed_states_, CWavFilterStates());
    CWavFilterStates kept;
    kept.file = source_path_;
    kept.stereo_choice = stereo_choice_;
    kept.chosen_channel = chosen_channel_;
    kept.file_size = source_size_;
    kept.modified_ms = source_modified_ms_;
    kept.sample_count = sample_count_;
    kept.block_size = block_size_;
    kept.filter_settings = filter_settings_;
    // The reader goes on from the first block's fresh state, as after SetFilter. The filter
    // itself is not called: this runs from Close, when its owner may be letting it go.
    const CKX_PcmBufferFilter::State fresh = filter_states_.front();
    // Example: taking states for blocks 0 to 5 leaves only block 0's here, and LoadBlock
    // recomputes the rest as it reaches them.
    kept.states = std::move(filter_states_);
    filter_states_.assign(1, fresh);
    return kept;
}

bool CWavIterator::AdoptFilterStates(CWavFilterStates&& states)
{
    if (!filter_ || !file_.isOpen() || states.states.size() <= filter_states_.size())
        return false;
    // Every identity field must match, so the states came from the same settings over the same
    // samples cut into the same blocks; empty settings or an unknown file size never match.
    if (filter_settings_.empty() || states.filter_settings != filter_settings_
        || states.file.isEmpty() || states.file != source_path_
        || states.stereo_choice != stereo_choice_ || states.chosen_channel != chosen_channel_
        || states.sample_count != sample_count_ || states.block_size != block_size_
        || states.file_size < 0 || states.file_size != source_size_
        || states.modified_ms != source_modified_ms_)
        return false;
    // The file on disk must still be the one both readings opened.
    qint64 size = -1;
    qint64 modified_ms = 0;
    FileIdentity(source_path_, size, modified_ms);
    if (size != source_size_ || modified_ms != source_modified_ms_)
        return false;
    filter_states_ = std::move(states.states);
    return true;
}

QString CWavIterator::NewScratchFile(const QString& stem, const QString& suffix)
{
    try {
        // A failure gives an empty name, which each caller turns into a Fail; names that were made
        // are removed by CloseFile.
        const QString name = platform::makeScratchFile(stem, suffix);
        scratch_files_.append(name);
        return name;
    } catch (const std::exception&) {
        return QString();
    }
}

// Returns kOpenFailed, 1 for a stereo wave read through one split channel, or 0 for any other
// file. OpenLvd and OpenStereo call it again on their scratch copies, reusing this reading's state
// without closing it.
int CWavIterator::OpenFile(const QString& path, int stereoChannel)
{
    if (path.isEmpty())
        return Fail(QStringLiteral("No sound file was given."));
    QString error;
    if (!wavformat::OpenRegularFile(file_, path, error))
        return Fail(error);
    open_path_ = path;
    is_lvd_ = QFileInfo(path).suffix().compare(QLatin1String("lvd"), Qt::CaseInsensitive) == 0;
    if (is_lvd_)
        return OpenLvd(path);

    WavLayout layout;
    if (!wavformat::ReadLayout(file_, layout, error))
        return Fail(QStringLiteral("%1 (%2)").arg(error, path));
    header_ = layout.header;
    data_start_ = layout.data_start;
    data_end_ = layout.data_end;
    sample_count_ = (data_end_ - data_start_) / 2;
    // Said of the file itself, not of the scratch file a split reads.
    const QString cut = wavformat::CutShortProblem(layout);
    // For stereo, the nested OpenFile on the scratch channel sets cut_short_ for that file, so it
    // is set here afterwards.
    const int result = header_.channels == 2 ? OpenStereo(path, stereoChannel) : 0;
    if (result != kOpenFailed)
        cut_short_ = cut;
    return result;
}

int CWavIterator::OpenLvd(const QString& path)
{
    char head[32];
    if (file_.read(head, 32) != 32)
        return Fail(QStringLiteral("The .lvd file %1 is too short to hold its header.").arg(path));
    // A wave file given a .lvd name: its header read as four doubles gives a nonsense rate.
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
        // Short enough to stand whole in the open-sound dialog's label.
        return Fail(QStringLiteral("Not a .lvd recording: it holds a wave header; name it .wav "
                                   "to open it."));
    for (int i = 0; i < 4; ++i)
        lvd_header_[i] = bigEndianDouble(head + 8 * i);
    // Element 0 is used as the sample rate and element 1 as the decimation factor; elements 2 and
    // 3 are only carried into the copy.
    const double rate = lvd_header_[0];
    const QString rateProblem = wavformat::SampleRateProblem(rate);
    if (!rateProblem.isEmpty())
        return Fail(QStringLiteral("%1 (%2)").arg(rateProblem, path));

    data_start_ = 32;
    data_end_ = data_start_ + (file_.size() - data_start_) / 2 * 2;
    sample_count_ = (data_end_ - data_start_) / 2;
    header_ = WavHeader::Mono(static_cast<uint32_t>(rate),
                              static_cast<uint32_t>(std::min<int64_t>(data_end_ - data_start_, 0xFFFFFFFFll - 36)));

    const double factor = lvd_header_[1];
    // A factor of at most 1, or NaN, reads the samples as they stand.
    if (!(factor > 1.0))
        return 0;

    // Decimation: keep every step-th raw sample, count of them, in a private copy whose header
    // says factor 1.0 and keeps the other values.
    const int64_t count = factor > static_cast<double>(sample_count_)
                              ? 0
                              : static_cast<int64_t>(static_cast<double>(sample_count_) / factor);
    // count is how many samples remain at that factor, and step is its whole part. For example, 10
    // samples at factor 2.5 give count 4 and step 2, keeping raw samples 0, 2, 4 and 6. A factor
    // above the sample count gives count 0 and a copy with only its header.
    const int64_t step = count > 0 ? static_cast<int64_t>(factor) : 1;
    const QString copyPath = NewScratchFile(QStringLiteral("single_channel"), QStringLiteral(".lvd"));
    if (copyPath.isEmpty())
        return Fail(QStringLiteral("No scratch file could be made in %1 for decimating %2.")
                        .arg(platform::scratchDir(), path));
    QFile copy(copyPath);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Fail(QStringLiteral("The scratch file %1 could not be written.").arg(copyPath));
    char outHead[32];
    putBigEndianDouble(lvd_header_[0], outHead);
    putBigEndianDouble(1.0, outHead + 8);
    putBigEndianDouble(lvd_header_[2], outHead + 16);
    putBigEndianDouble(lvd_header_[3], outHead + 24);
    bool ok = copy.write(outHead, 32) == 32 && file_.seek(data_start_);

    std::vector<char> in(1 << 20);
    std::vector<char> kept;
    kept.reserve(in.size() / 2 + 2);
    int64_t rawIndex = 0;  // index of the next raw sample read
    int64_t keptCount = 0;
    const int64_t lastNeeded = count > 0 ? (count - 1) * step : -1;
    while (ok && rawIndex <= lastNeeded) {
        const int64_t samples = std::min<int64_t>(static_cast<int64_t>(in.size()) / 2, lastNeeded + 1 - rawIndex);
        if (file_.read(in.data(), 2 * samples) != 2 * samples) {
            ok = false;
            break;
        }
        kept.clear();
        // First index in this piece that is a multiple of step.
        int64_t j = (rawIndex + step - 1) / step * step;
        for (; j < rawIndex + samples && keptCount < count; j += step, ++keptCount) {
            const char* v = in.data() + 2 * (j - rawIndex);
            kept.push_back(v[0]);
            kept.push_back(v[1]);
        }
        ok = copy.write(kept.data(), static_cast<qint64>(kept.size())) == static_cast<qint64>(kept.size());
        rawIndex += samples;
    }
    ok = ok && copy.flush();
    copy.close();
    if (!ok)
        return Fail(QStringLiteral("The .lvd file %1 could not be decimated into %2.").arg(path, copyPath));

    // Read the copy from now on.
    file_.close();
    // The copy says factor 1.0, so this reopen reads it directly; it stays in scratch_files_ until
    // CloseFile.
    const int result = OpenFile(copyPath, UseLeft);
    return result == kOpenFailed ? result : 0;
}

int CWavIterator::OpenStereo(const QString& path, int stereoChannel)
{
    file_.close();
    CWavFileSplitter splitter;
    if (!splitter.OpenStereoSource(path))
        return Fail(splitter.ErrorText());

    QString left;
    QString right;
    int64_t leftMean = 0;
    int64_t rightMean = 0;
    // UseRight skips the left file and UseLeft skips the right; any other choice extracts both so
    // that their means decide.
    if (stereoChannel != UseRight) {
        left = NewScratchFile(QStringLiteral("left_channel"), QStringLiteral(".wav"));
        if (left.isEmpty())
            return Fail(QStringLiteral("No scratch file could be made in %1 for splitting %2.")
                            .arg(platform::scratchDir(), path));
        if (!splitter.ExtractChannel(1, left, &leftMean))
            return Fail(splitter.ErrorText());
    }
    if (stereoChannel != UseLeft) {
        right = NewScratchFile(QStringLiteral("right_channel"), QStringLiteral(".wav"));
        if (right.isEmpty())
            return Fail(QStringLiteral("No scratch file could be made in %1 for splitting %2.")
                            .arg(platform::scratchDir(), path));
        if (!splitter.ExtractChannel(0, right, &rightMean))
            return Fail(splitter.ErrorText());
    }
    splitter.Close();

    // With both extracted, the file whose reported mean is larger is read, and a tie goes to the
    // right; 0 stands for the left file, 1 for the right.
    int channel = stereoChannel == UseLeft ? 0 : stereoChannel == UseRight ? 1 : (leftMean > rightMean ? 0 : 1);
    const QString chosen = channel == 0 ? left : right;
    // The other channel is not needed any more.
    const QString other = channel == 0 ? right : left;
    if (!other.isEmpty()) {
        QFile::remove(other);
        scratch_files_.removeAll(other);
    }
    if (OpenFile(chosen, UseLeft) == kOpenFailed)
        return kOpenFailed;
    chosen_channel_ = channel;
    return 1;
}

// Reads block b into block_, converting each sample in place from big-endian (.lvd) or
// little-endian (wave). Returns the samples read: fewer than block_size_ for the last block or a
// short read, and 0 past the end or on failure.
int CWavIterator::ReadRawBlock(int64_t b)
{
    const int64_t start = b * block_size_;
    if (!file_.isOpen() || start < 0 || start >= sample_count_)
        return 0;
    const int64_t n = std::min<int64_t>(block_size_, sample_count_ - start);
    if (!file_.seek(data_start_ + 2 * start))
        return 0;
    const qint64 got = file_.read(reinterpret_cast<char*>(block_.data()), 2 * n);
    if (got <= 0)
        return 0;
    const int m = static_cast<int>(got / 2);
    for (int i = 0; i < m; ++i) {
        const auto* bytes = reinterpret_cast<const uchar*>(block_.data() + i);
        block_[static_cast<size_t>(i)] = is_lvd_ ? qFromBigEndian<int16_t>(bytes) : qFromLittleEndian<int16_t>(bytes);
    }
    return m;
}

int CWavIterator::LoadBlock(int64_t position)
{
    if (!file_.isOpen() || position < 0 || position >= sample_count_)
        return 0;
    // Example: with only block 0's state known, a position in block 3 first runs blocks 0, 1 and 2
    // through scratch_buffer_ to learn the states at the starts of blocks 1 to 3. A short block on
    // the way stops this, and nothing is loaded.
    const int64_t b = position / block_size_;
    if (filter_) {
        // Run the filter over the blocks before this one that were never reached, to learn the
        // state it starts this block with.
        while (static_cast<int64_t>(filter_states_.size()) <= b) {
            const int64_t k = static_cast<int64_t>(filter_states_.size()) - 1;
            const int m = ReadRawBlock(k);
            if (m < block_size_)
                return 0;
            filter_->RestoreState(filter_states_[static_cast<size_t>(k)]);
            scratch_buffer_.Fill(block_.data(), k * block_size_, m);
            filter_states_.push_back(filter_->SaveState());
        }
    }
    const int m = ReadRawBlock(b);
    if (m == 0)
        return 0;
    CKX_PcmBuffer* buffer = buffers_.TakeBuffer();
    if (filter_)
        filter_->RestoreState(filter_states_[static_cast<size_t>(b)]);
    buffer->Fill(block_.data(), b * block_size_, m);
    // The state after b is stored only when b is the furthest block known and is full, which keeps
    // one state per block start.
    if (filter_ && static_cast<int64_t>(filter_states_.size()) == b + 1 && m == block_size_)
        filter_states_.push_back(filter_->SaveState());
    // Returns how many loaded samples lie at or after position: position b * block_size_ + 10 in a
    // full block gives block_size_ - 10.
    return static_cast<int>(std::max<int64_t>(0, b * block_size_ + m - position));
}

// position is both in and out. It advances by the samples returned and becomes -1 at the end, even
// when it already stood at or past it; a negative position or n <= 0 returns 0 and leaves position
// as it is.
int64_t CWavIterator::ReadSamples(int64_t& position, float* out, int64_t n)
{
    if (position < 0 || n <= 0)
        return 0;
    if (position >= sample_count_) {
        position = -1;
        return 0;
    }
    n = std::min(n, sample_count_ - position);
    int64_t total = 0;
    while (total < n) {
        // Takes what the loaded buffers hold of the range. When that falls short, the block at
        // position is loaded and the loop tries again; a block that cannot be loaded ends the read
        // early, with position where it stopped.
        const int64_t copied = buffers_.ReadRange(position, position + (n - total), out + total);
        position += copied;
        total += copied;
        if (total == n || LoadBlock(position) == 0)
            break;
    }
    if (position == sample_count_)
        position = -1;
    return total;
}
