#pragma once
// A metafile that holds one bitmap: the header record, one stretched device-independent bitmap
// record (32-bit pixels, bottom row first) and the end record. Pictures of the Similarity page
// are saved this way when their name ends in ".emf".
#include <QByteArray>
#include <cstdint>
#include <functional>

namespace explore {

// line(y) gives row y (0 at the top) of width pixels, 0xAARRGGBB.
QByteArray MetafileOfBitmap(int width, int height,
                            const std::function<const uint32_t*(int y)>& line);

}  // namespace explore
