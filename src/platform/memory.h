#pragma once
// The memory this process can still take: what the machine has free (MemAvailable of
// /proc/meminfo), held to the process's own limits where one is set (its control group's memory
// limit, its address-space limit) and to VIRELLE_MEMORY_LIMIT (megabytes), which lowers the
// figure for a test or for a machine shared with other work without changing the machine.
#include <QString>

#include <cstdint>

namespace platform {

struct FreeMemory {
    // Bytes the process can still take; -1 when nothing could be read (no limit known).
    int64_t bytes = -1;
    // What set the figure, in words ("free memory of the machine", "VIRELLE_MEMORY_LIMIT", ...).
    QString source;
};

FreeMemory freeMemory();

// A byte count for the user: "850 MB", "1.2 GB" (powers of 1000, as the system's tools show).
QString memoryText(int64_t bytes);

}  // namespace platform
