#pragma once
// Memory of the engine's per-run buffers. A window keeps its engine, and the engine keeps its
// buffers from run to run; a fresh engine (a new window, the first file of a batch or of a live
// channel) gets its room here: the system is asked to map it at once, with huge pages where
// whole ones fit, so that the first run does not stop at every page it first writes.
#include <cstddef>
#include <vector>

namespace run_memory {

// Maps the whole pages of [data, data + bytes) for writing now (their contents stay), with huge
// pages where whole ones fit. Does nothing where the system cannot.
void MapNow(void* data, size_t bytes);
// Asks for huge pages where whole ones fit in [data, data + bytes), mapped only as they are
// first written: for room of which a run may use a little.
void HugeWhenTouched(void* data, size_t bytes);

// Room for at least n values in v (the values it holds stay); new room is mapped at once, or,
// with `now` false, only where it is written (in huge pages where whole ones fit): for room of
// which a run may use a little.
template <typename T>
void Reserve(std::vector<T>& v, size_t n, bool now = true)
{
    if (v.capacity() >= n)
        return;
    std::vector<T> room;
    room.reserve(n);
    if (now)
        MapNow(room.data(), n * sizeof(T));
    else
        HugeWhenTouched(room.data(), n * sizeof(T));
    room.assign(v.begin(), v.end());
    v.swap(room);
}

// v holds n values, each `value` (v.assign(n, value)), in room mapped at once.
template <typename T>
void Assign(std::vector<T>& v, size_t n, const T& value)
{
    if (v.capacity() < n) {
        v.clear();
        Reserve(v, n);
    }
    v.assign(n, value);
}

} // namespace run_memory
