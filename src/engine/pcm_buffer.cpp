/*
 * Turns blocks of 16-bit samples into float buffers and pools those buffers so samples can be read
 * back by file position. TakeBuffer hands out a free buffer, else recycles the oldest used one,
 * and always appends it to used_, so used_ stays in fill order. ReadRange walks that order and
 * joins consecutive pieces of a range. Each buffer carries the pool's non-owned filter, which Fill
 * applies.
 */
#include "engine/pcm_buffer.h"

#include <algorithm>

void CKX_PcmBufferFilter::FilterPcm(int16_t*, int) {}

void CKX_PcmBufferFilter::FilterFloat(float*, int) {}

CKX_PcmBuffer::CKX_PcmBuffer(int capacity)
    : samples_(static_cast<size_t>(std::max(capacity, 0)) + 1, 0.0f), capacity_(std::max(capacity, 0))
{
}

void CKX_PcmBuffer::Fill(int16_t* samples, int64_t start, int count)
{
    // Clamping keeps the writes inside samples_, and start_ and end_ describe only what is kept:
    // 5000 samples into a 4096-sample buffer from 0 hold [0, 4096). The filter changes the
    // caller's array in place.
    count = std::clamp(count, 0, capacity_);
    start_ = start;
    end_ = start + count;
    count_ = count;
    if (filter_)
        filter_->FilterPcm(samples, count);
    for (int i = 0; i < count; ++i)
        samples_[static_cast<size_t>(i)] = static_cast<float>(samples[i]);
    if (filter_)
        filter_->FilterFloat(samples_.data(), count);
}

int CKX_PcmBuffer::CopyRange(int64_t from, int64_t to, float* out) const
{
    // A buffer that does not hold from answers 0, so ReadRange can try the next one.
    if (count_ <= 0 || from < start_ || from >= end_ || to <= from)
        return 0;
    const int64_t last = std::min(to, end_);
    const int n = static_cast<int>(last - from);
    std::copy_n(samples_.data() + (from - start_), n, out);
    return n;
}

void CKX_PcmBuffer::Reset()
{
    start_ = -1;
    end_ = -1;
    count_ = 0;
}

CKX_PcmBufferMgr::CKX_PcmBufferMgr() = default;

void CKX_PcmBufferMgr::DeleteAll()
{
    used_.clear();
    free_.clear();
}

void CKX_PcmBufferMgr::SetBufferCount(int count)
{
    DeleteAll();
    // At least one buffer is always made.
    bufferCount_ = std::max(count, 1);
    for (int i = 0; i < bufferCount_; ++i)
        free_.push_back(std::make_unique<CKX_PcmBuffer>(bufferSize_));
}

void CKX_PcmBufferMgr::ResetBuffers()
{
    SetBufferCount(bufferCount_);
}

CKX_PcmBuffer* CKX_PcmBufferMgr::TakeBuffer()
{
    std::unique_ptr<CKX_PcmBuffer> buffer;
    if (!free_.empty()) {
        buffer = std::move(free_.front());
        free_.pop_front();
    } else if (!used_.empty()) {
        buffer = std::move(used_.front());
        used_.pop_front();
        // Emptied so that the old positions are no longer found by ReadRange.
        buffer->Reset();
    } else {
        buffer = std::make_unique<CKX_PcmBuffer>(bufferSize_);
    }
    // Set on every take, so a pool filter changed later reaches recycled buffers too.
    buffer->SetFilter(filter_);
    used_.push_back(std::move(buffer));
    return used_.back().get();
}

int64_t CKX_PcmBufferMgr::ReadRange(int64_t from, int64_t to, float* out) const
{
    int64_t total = 0;
    if (used_.empty() || to <= from)
        return 0;
    int64_t pos = from;
    for (const auto& buffer : used_) {
        const int n = buffer->CopyRange(pos, to, out + total);
        pos += n;
        total += n;
        // With [0, 4096) then [4096, 8192) held, reading [4000, 4200) copies 96 from the first
        // buffer and then 104 from the second, and stops at 200.
        if (total == to - from)
            break;
    }
    return total;
}
