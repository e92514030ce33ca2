#pragma once
// Small helpers shared by the engine's source files.
#include <cstddef>
#include <vector>

namespace feature_util {

// v[i], or a zero value where v has no element i.
template <typename T>
inline T valueAt(const std::vector<T>& v, int i)
{
    return i >= 0 && static_cast<size_t>(i) < v.size() ? v[static_cast<size_t>(i)] : T{};
}

} // namespace feature_util
