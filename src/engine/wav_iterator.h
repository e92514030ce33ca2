#pragma once
// The sound-file reader: opens one 16-bit PCM wave file or one .lvd file (big-endian samples behind
// a header of four big-endian doubles) and serves its samples as floats by sample position.
//
// A two-channel wave file is split into private one-channel scratch files and the chosen channel is
// read; a .lvd file whose header asks for decimation is first thinned into a private scratch file.
// Scratch files live under the data root's tmp folder, belong to this reader alone and are removed
// when it closes.
//
// Samples come through a pool of three buffers filled block by block, optionally through a filter
// (CKX_PcmEq). The filter runs over the file's samples in order from the first one with a fresh
// state, exactly once per sample: whatever order blocks are read in, and however often, a position
// always gives the same value.
//
// The reader keeps the filter's state at the start of each block it has reached. A caller that
// attaches a new filter, or opens the file in a new reader, can hand those states on
// (TakeFilterStates, AdoptFilterStates): a block far into the file is then filtered from the
// state a run from the first sample leaves there, without running the filter over the blocks
// before it again.
#include "engine/pcm_buffer.h"
#include "engine/wav_format.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

// The filter's states at the block starts of one sound, and what they belong to: the file (its
// path, size and modification time when it was opened), the channel read and the filter's
// settings. Only a reader of that same unchanged file, channel and filter setting takes them up.
struct CWavFilterStates {
    QString file;
    int stereo_choice = 0;
    int chosen_channel = -1;
    qint64 file_size = -1;
    qint64 modified_ms = 0;
    int64_t sample_count = 0;
    int block_size = 0;
    std::string filter_settings;
    // states[b]: the filter's state at the start of block b, for blocks 0 .. size() - 1.
    std::vector<CKX_PcmBufferFilter::State> states;

    bool empty() const { return states.empty(); }
};

class CWavIterator {
public:
    // The answer of Open() when the file cannot be read.
    static constexpr int kOpenFailed = -1971;
    // Channel choice for stereo files (the Options window's "channel" radio group).
    enum StereoChannel { UseLeft = 0, UseRight = 1, UseStronger = 2 };

    CWavIterator();
    virtual ~CWavIterator();
    CWavIterator(const CWavIterator&) = delete;
    CWavIterator& operator=(const CWavIterator&) = delete;

    // Closes the reader (which also detaches any filter), then opens path (mapped with
    // platform::mapPath); a filter is attached after opening. stereoChannel picks
    // the channel of a two-channel file: 0 left, 1 right, any other value the channel with the
    // larger mean magnitude (a tie goes to the right channel).
    // Only a regular file is opened (a named pipe or a device is refused without waiting on it),
    // and only a sound of 1000 to 384000 Hz is read.
    // Answers 0 for a one-channel wave file or a .lvd file, 1 when a stereo file was split and the
    // chosen channel opened, kOpenFailed (-1971) on any failure; ErrorText() then says why and the
    // reader is left closed.
    int Open(const QString& path, int stereoChannel = UseLeft);
    // Closes the file, removes the scratch files, drops every buffered sample and detaches the filter.
    void Close();
    // Attaches a filter to the open file (nullptr detaches) and starts it from a fresh state.
    // The reader does not own it: the caller keeps it alive until the reader is closed or opens
    // another file, which both detach it. Samples buffered before are dropped, so every sample
    // served from now on is filtered; the filter's state is managed by the reader from here on.
    void SetFilter(CKX_PcmBufferFilter* filter);
    // Hands over the filter's states at the block starts reached so far, with what they belong
    // to; the reader goes on as if its filter had just been attached. After Close (an analysis
    // run closes its readers when it ends) the states the reader had reached until then, once;
    // empty when no filter was attached, and after Open.
    CWavFilterStates TakeFilterStates();
    // Takes up states handed over by a reader (this one or another) of the same file, unchanged
    // since both opened it, read on the same channel, for a filter of the same settings as the
    // one attached now, when they reach further than the reader's own. Anything else (another
    // file or channel, a file changed since, another filter setting, no filter attached) is
    // refused: false, and the reader goes on as it was.
    bool AdoptFilterStates(CWavFilterStates&& states);

    // The position of the first sample: always 0.
    int64_t FirstSample() const { return 0; }
    int64_t SampleCount() const { return sample_count_; }
    // Copies up to n samples from position on into out, advances position by the number copied
    // and answers it. When the last sample has been delivered the position becomes -1; a position
    // of -1 (or any position outside the data) on entry gives 0.
    int64_t ReadSamples(int64_t& position, float* out, int64_t n);

    bool IsOpen() const { return file_.isOpen(); }
    bool IsLvd() const { return is_lvd_; }
    // The header of the open sound (for a split stereo file: of the chosen channel's file).
    const WavHeader& Header() const { return header_; }
    uint32_t SampleRate() const { return header_.sample_rate; }
    uint16_t Channels() const { return header_.channels; }
    // The .lvd header values (rate, decimation factor and two values carried over).
    const double* LvdHeader() const { return lvd_header_; }
    // The file being read (a scratch file after a split or a decimation).
    const QString& OpenPath() const { return open_path_; }
    // Which channel of a stereo file is being read: 0 left, 1 right, -1 when the file was not split.
    int ChosenChannel() const { return chosen_channel_; }
    // Why the last Open failed, in words for the user.
    const QString& ErrorText() const { return error_; }
    // The open wave file ends before its header says its samples end (a copy or a recording
    // broken off): why, in words for the user ("... it is not complete."); "" when it is whole.
    // The samples present are read all the same; a run that files what it reads refuses such
    // a file rather than file it as whole.
    const QString& CutShort() const { return cut_short_; }
    int BlockSize() const { return block_size_; }
    const CKX_PcmBufferMgr& Buffers() const { return buffers_; }

private:
    int OpenFile(const QString& path, int stereoChannel);
    int Fail(const QString& message);
    void CloseFile();
    int OpenLvd(const QString& path);
    int OpenStereo(const QString& path, int stereoChannel);
    QString NewScratchFile(const QString& stem, const QString& suffix);
    // Reads raw block b (sample positions b * block_size on) into block_; the samples read.
    int ReadRawBlock(int64_t b);
    // Loads the block holding position into a pool buffer; the samples loaded.
    int LoadBlock(int64_t position);

    WavHeader header_;
    double lvd_header_[4] = {0, 0, 0, 0};
    bool is_lvd_ = false;
    QFile file_;
    QString open_path_;
    int block_size_ = 4096;
    int64_t sample_count_ = 0;
    std::vector<int16_t> block_;
    int64_t data_start_ = 0;
    int64_t data_end_ = 0;
    CKX_PcmBufferMgr buffers_;
    CKX_PcmBufferFilter* filter_ = nullptr;  // not owned
    std::string filter_settings_;  // the filter's Settings() when it was attached
    // Filter state at the start of block b, for the blocks reached so far.
    std::vector<CKX_PcmBufferFilter::State> filter_states_;
    // What the open file was when it was opened: the path given (mapped), the channel choice,
    // the size and modification time (-1 and 0 when it could not be read).
    QString source_path_;
    int stereo_choice_ = 0;
    qint64 source_size_ = -1;
    qint64 source_modified_ms_ = 0;
    // The states reached before the last Close, until they are taken or a file opens.
    CWavFilterStates closed_states_;
    CKX_PcmBuffer scratch_buffer_;
    QStringList scratch_files_;
    int chosen_channel_ = -1;
    QString error_;
    QString cut_short_;
};
