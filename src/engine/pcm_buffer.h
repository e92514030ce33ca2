#pragma once
// Sample buffers of the sound-file reader: a block of 16-bit samples read from a file becomes a
// buffer of floats (the 16-bit values themselves, unscaled), optionally passed through a filter on
// the way. A small pool of such buffers lets the reader serve samples by position without keeping
// the whole file in memory.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// A filter applied to each block as it is loaded.
class CKX_PcmBufferFilter {
public:
    // The filter's memory between two blocks. The reader keeps one per block boundary, so every
    // block is filtered from the state that the whole sequence before it leaves there, whatever
    // order the blocks are read in.
    using State = std::array<float, 8>;

    virtual ~CKX_PcmBufferFilter() = default;
    // Filters 16-bit samples in place before they are converted.
    virtual void FilterPcm(int16_t* samples, int count);
    // Filters the converted samples in place.
    virtual void FilterFloat(float* samples, int count);

    // Back to the state of a filter that has seen nothing.
    virtual void ResetState() {}
    virtual State SaveState() const { return {}; }
    virtual void RestoreState(const State&) {}
    // What decides the filter's output: two filters of equal settings give the same samples
    // from the same state. A reader hands the states it kept at block starts only to a filter
    // of the same settings; empty (this default) for a filter whose states are never handed on.
    virtual std::string Settings() const { return {}; }
};

// One buffer of samples: positions [Start(), End()) of the file, or empty (both -1).
class CKX_PcmBuffer {
public:
    explicit CKX_PcmBuffer(int capacity);
    virtual ~CKX_PcmBuffer() = default;

    // Holds count 16-bit samples from position start on. With a filter, the samples are filtered
    // in place (FilterPcm), converted, and the floats filtered (FilterFloat). A count beyond the
    // capacity is cut to it.
    void Fill(int16_t* samples, int64_t start, int count);
    // Copies the held samples of [from, to), beginning with from; 0 when from is not held or the
    // range is empty.
    int CopyRange(int64_t from, int64_t to, float* out) const;
    // Empty again; the filter stays.
    void Reset();

    void SetFilter(CKX_PcmBufferFilter* filter) { filter_ = filter; }
    CKX_PcmBufferFilter* Filter() const { return filter_; }
    int Capacity() const { return capacity_; }
    int Count() const { return count_; }
    int64_t Start() const { return start_; }
    int64_t End() const { return end_; }
    const float* Samples() const { return samples_.data(); }

private:
    std::vector<float> samples_;
    int capacity_;
    int count_ = 0;
    CKX_PcmBufferFilter* filter_ = nullptr;  // not owned
    int64_t end_ = -1;
    int64_t start_ = -1;
};

// The pool: a fixed number of buffers, recycled in the order in which they were filled.
class CKX_PcmBufferMgr {
public:
    CKX_PcmBufferMgr();
    virtual ~CKX_PcmBufferMgr() = default;
    CKX_PcmBufferMgr(const CKX_PcmBufferMgr&) = delete;
    CKX_PcmBufferMgr& operator=(const CKX_PcmBufferMgr&) = delete;

    // Deletes every buffer and makes count new empty ones of BufferSize() samples.
    void SetBufferCount(int count);
    // SetBufferCount with the current count: drops every held sample.
    void ResetBuffers();
    // Capacity of the buffers made from now on.
    void SetBufferSize(int size) { bufferSize_ = size; }
    // A buffer to fill: a free one, else the one filled longest ago (emptied). It becomes the
    // newest of the used buffers and carries the pool's filter.
    CKX_PcmBuffer* TakeBuffer();
    // Copies held samples of [from, to): walks the used buffers from the oldest to the newest and
    // takes from each what continues the range; answers the number copied.
    int64_t ReadRange(int64_t from, int64_t to, float* out) const;

    // The filter handed to buffers taken from now on (not owned; nullptr for none).
    void SetFilter(CKX_PcmBufferFilter* filter) { filter_ = filter; }
    CKX_PcmBufferFilter* Filter() const { return filter_; }

    int BufferCount() const { return bufferCount_; }
    int BufferSize() const { return bufferSize_; }
    // Buffers holding samples, oldest first.
    const std::deque<std::unique_ptr<CKX_PcmBuffer>>& Used() const { return used_; }
    int FreeCount() const { return static_cast<int>(free_.size()); }

private:
    void DeleteAll();

    int bufferCount_ = 3;
    int bufferSize_ = 4096;
    std::deque<std::unique_ptr<CKX_PcmBuffer>> used_;
    std::deque<std::unique_ptr<CKX_PcmBuffer>> free_;
    CKX_PcmBufferFilter* filter_ = nullptr;  // not owned
};
