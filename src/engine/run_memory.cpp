// Buffers of a run mapped at once.
#include "engine/run_memory.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace run_memory {

void MapNow(void* data, size_t bytes)
{
#ifdef __linux__
    constexpr uintptr_t kPage = 4096, kHuge = uintptr_t{2} << 20;
    const uintptr_t from = reinterpret_cast<uintptr_t>(data);
    const uintptr_t to = from + bytes;
    const uintptr_t hugeFrom = (from + kHuge - 1) & ~(kHuge - 1), hugeTo = to & ~(kHuge - 1);
    if (hugeFrom < hugeTo)
        madvise(reinterpret_cast<void*>(hugeFrom), hugeTo - hugeFrom, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    const uintptr_t pageFrom = (from + kPage - 1) & ~(kPage - 1), pageTo = to & ~(kPage - 1);
    if (pageFrom < pageTo)
        madvise(reinterpret_cast<void*>(pageFrom), pageTo - pageFrom, MADV_POPULATE_WRITE);
#endif
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace run_memory
