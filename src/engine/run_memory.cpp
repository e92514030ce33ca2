// Buffers of a run mapped at once.
#include "engine/run_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace run_memory {

void MapNow(void* data, size_t bytes)
{
    // Huge pages are asked for first, so that whole 2 MiB spans can be populated as huge pages.
    HugeWhenTouched(data, bytes);
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr uintptr_t kPage = 4096;
    const uintptr_t from = reinterpret_cast<uintptr_t>(data);
    // The start is rounded up and the end down to 4096 bytes, so only whole pages inside the range
    // are populated. Example: 0x3000 bytes at 0x1010 populate 0x2000 to 0x4000. The result of
    // madvise is not checked.
    const uintptr_t pageFrom = (from + kPage - 1) & ~(kPage - 1), pageTo = (from + bytes) & ~(kPage - 1);
    if (pageFrom < pageTo)
        madvise(reinterpret_cast<void*>(pageFrom), pageTo - pageFrom, MADV_POPULATE_WRITE);
#endif
}

void HugeWhenTouched(void* data, size_t bytes)
{
#ifdef __linux__
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    const uintptr_t from = reinterpret_cast<uintptr_t>(data);
    // The same rounding to 2 MiB. Example: 4 MiB at 3 MiB covers 4 MiB to 6 MiB. A range holding
    // no whole huge page asks for nothing.
    const uintptr_t hugeFrom = (from + kHuge - 1) & ~(kHuge - 1), hugeTo = (from + bytes) & ~(kHuge - 1);
    if (hugeFrom < hugeTo)
        madvise(reinterpret_cast<void*>(hugeFrom), hugeTo - hugeFrom, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void* ZeroBytes(size_t bytes)
{
    // A size of 0 becomes 1, since mmap refuses a zero length. FreeBytes makes the same change, so
    // the lengths match.
    if (bytes == 0)
        bytes = 1;
#ifdef __linux__
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    HugeWhenTouched(p, bytes);
    return p;
#else
    return std::calloc(bytes, 1);
#endif
}

void FreeBytes(void* data, size_t bytes)
{
    if (!data)
        return;
#ifdef __linux__
    munmap(data, bytes == 0 ? 1 : bytes);
#else
    (void)bytes;
    std::free(data);
#endif
}

namespace {

void MapRanges(const std::vector<std::pair<void*, size_t>>& ranges)
{
    // Side by side, a huge page of each at a time: a run writes its rows in step.
    constexpr size_t kStep = size_t{2} << 20;
    // Example: ranges of 5 MiB and 2 MiB are mapped 2 MiB of each, then 2 MiB, then 1 MiB of the
    // first.
    size_t longest = 0;
    for (const auto& r : ranges)
        longest = std::max(longest, r.second);
    for (size_t at = 0; at < longest; at += kStep)
        for (const auto& r : ranges)
            if (at < r.second)
                MapNow(static_cast<char*>(r.first) + at, std::min(kStep, r.second - at));
}

} // namespace

void Populator::Start(std::vector<std::pair<void*, size_t>> ranges)
{
    // The thread is joined first, because assigning to a std::thread that is still joinable ends
    // the program.
    Wait();
    ranges.erase(std::remove_if(ranges.begin(), ranges.end(),
                                [](const auto& r) { return !r.first || r.second == 0; }),
                 ranges.end());
    if (ranges.empty())
        return;
    try {
        // The ranges are copied into the thread, which owns its list while the caller goes on.
        // When no thread starts, thread_ stays unjoinable and Wait returns at once.
        thread_ = std::thread([ranges] { MapRanges(ranges); });
    } catch (const std::system_error&) {
        // No thread to spare: the room is mapped as it is written.
    }
}

void Populator::Wait()
{
    if (thread_.joinable())
        thread_.join();
}

} // namespace run_memory
