// Buffers of a run mapped at once.
#include "engine/run_memory.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace run_memory {

void MapNow(void* data, size_t bytes)
{
    HugeWhenTouched(data, bytes);
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr uintptr_t kPage = 4096;
    const uintptr_t from = reinterpret_cast<uintptr_t>(data);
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
    const uintptr_t hugeFrom = (from + kHuge - 1) & ~(kHuge - 1), hugeTo = (from + bytes) & ~(kHuge - 1);
    if (hugeFrom < hugeTo)
        madvise(reinterpret_cast<void*>(hugeFrom), hugeTo - hugeFrom, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace run_memory
