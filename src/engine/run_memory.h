#pragma once
// Memory of the engine's per-run buffers. A window keeps its engine, and the engine keeps its
// buffers from run to run; a fresh engine (a new window, the first file of a batch or of a live
// channel) gets its room here: the system is asked to map it at once, with huge pages where
// whole ones fit, so that the first run does not stop at every page it first writes.
#include <cstddef>
#include <cstring>
#include <new>
#include <thread>
#include <type_traits>
#include <utility>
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

// Room of `bytes` that reads 0 where it was never written, with huge pages where whole ones fit,
// mapped only as it is first written (or populated); nullptr when the system has none.
void* ZeroBytes(size_t bytes);
// Gives back room from ZeroBytes (nothing for nullptr).
void FreeBytes(void* data, size_t bytes);

// Values of a plain type in room of their own, 0 until written. Growing keeps the values held and
// adds values that are 0 without writing them: the caller may have the new room mapped by a
// Populator while it goes on.
template <typename T>
class ZeroRoom {
    static_assert(std::is_trivially_copyable_v<T>, "the room holds plain values");

public:
    ZeroRoom() = default;
    ~ZeroRoom() { FreeBytes(data_, size_ * sizeof(T)); }
    ZeroRoom(const ZeroRoom&) = delete;
    ZeroRoom& operator=(const ZeroRoom&) = delete;

    T* data() { return data_; }
    const T* data() const { return data_; }
    size_t size() const { return size_; }
    // The values the room holds (it holds as many as its size).
    size_t capacity() const { return size_; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }

    // Holds at least n values: those held stay, the new ones are 0. Answers the new room
    // (nullptr and 0 when the room was large enough). Throws std::bad_alloc when there is none.
    std::pair<void*, size_t> Grow(size_t n)
    {
        if (n <= size_)
            return {nullptr, 0};
        void* fresh = ZeroBytes(n * sizeof(T));
        if (!fresh)
            throw std::bad_alloc();
        if (size_ > 0)
            std::memcpy(fresh, data_, size_ * sizeof(T));
        FreeBytes(data_, size_ * sizeof(T));
        data_ = static_cast<T*>(fresh);
        const size_t held = size_;
        size_ = n;
        return {data_ + held, (n - held) * sizeof(T)};
    }
    // Gives the room back.
    void Release()
    {
        FreeBytes(data_, size_ * sizeof(T));
        data_ = nullptr;
        size_ = 0;
    }

private:
    T* data_ = nullptr;
    size_t size_ = 0;
};

// Maps room for writing on a thread of its own while its owner goes on, front to back and the
// ranges side by side, so that a run writing them from their starts seldom waits for the system
// to give it a page. Mapping changes no value: the owner may write the room meanwhile. The owner
// waits (Wait, or the destructor) before it gives the room back or moves it.
class Populator {
public:
    Populator() = default;
    ~Populator() { Wait(); }
    Populator(const Populator&) = delete;
    Populator& operator=(const Populator&) = delete;

    // Starts mapping the ranges (after the last ranges are done); nothing for no range.
    void Start(std::vector<std::pair<void*, size_t>> ranges);
    // Returns when the ranges of the last Start are mapped.
    void Wait();

private:
    std::thread thread_;
};

} // namespace run_memory
