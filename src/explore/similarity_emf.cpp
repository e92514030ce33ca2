// A metafile that wraps one bitmap (see similarity_emf.h).
#include "explore/similarity_emf.h"

#include <QtEndian>
#include <algorithm>

namespace explore {

namespace {

void Put32(QByteArray& out, uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void Put16(QByteArray& out, uint16_t v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void PutI32(QByteArray& out, int32_t v) { Put32(out, static_cast<uint32_t>(v)); }

}  // namespace

QByteArray MetafileOfBitmap(int width, int height,
                            const std::function<const uint32_t*(int y)>& line)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    const uint32_t bits = uint32_t(width) * uint32_t(height) * 4u;
    constexpr uint32_t kHeader = 108, kStretchFixed = 80, kInfo = 40, kEof = 20;
    const uint32_t stretch = kStretchFixed + kInfo + bits;
    const uint32_t total = kHeader + stretch + kEof;
    // 96 pixels per inch: a pixel is 2540 / 96 hundredths of a millimetre.
    const int32_t frame_w = static_cast<int32_t>(int64_t(width) * 2540 / 96);
    const int32_t frame_h = static_cast<int32_t>(int64_t(height) * 2540 / 96);

    QByteArray out;
    out.reserve(int(total));
    // EMR_HEADER
    Put32(out, 1);
    Put32(out, kHeader);
    for (int32_t v : {0, 0, width - 1, height - 1})  // bounds, device units
        PutI32(out, v);
    for (int32_t v : {0, 0, frame_w, frame_h})  // frame, 0.01 mm
        PutI32(out, v);
    Put32(out, 0x464D4520u);  // " EMF"
    Put32(out, 0x10000u);
    Put32(out, total);
    Put32(out, 3);  // records
    Put16(out, 1);  // handles
    Put16(out, 0);
    Put32(out, 0);  // description
    Put32(out, 0);
    Put32(out, 0);  // palette entries
    PutI32(out, 1920);  // reference device, pixels
    PutI32(out, 1080);
    PutI32(out, 508);  // and millimetres
    PutI32(out, 286);
    Put32(out, 0);  // pixel format
    Put32(out, 0);
    Put32(out, 0);  // OpenGL
    PutI32(out, 508000);  // micrometres
    PutI32(out, 285750);
    // EMR_STRETCHDIBITS
    Put32(out, 81);
    Put32(out, stretch);
    for (int32_t v : {0, 0, width - 1, height - 1})
        PutI32(out, v);
    for (int32_t v : {0, 0, 0, 0, width, height})  // destination, source origin and size
        PutI32(out, v);
    Put32(out, kStretchFixed);          // bitmap info offset
    Put32(out, kInfo);                  // and size
    Put32(out, kStretchFixed + kInfo);  // bits offset
    Put32(out, bits);                   // and size
    Put32(out, 0);                      // DIB_RGB_COLORS
    Put32(out, 0x00CC0020u);            // SRCCOPY
    PutI32(out, width);
    PutI32(out, height);
    // BITMAPINFOHEADER: 32 bits per pixel, bottom row first.
    Put32(out, kInfo);
    PutI32(out, width);
    PutI32(out, height);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);
    Put32(out, bits);
    PutI32(out, 3780);
    PutI32(out, 3780);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = height - 1; y >= 0; --y) {
        const uint32_t* row = line(y);
        for (int x = 0; x < width; ++x)
            Put32(out, row[x]);
    }
    // EMR_EOF
    Put32(out, 14);
    Put32(out, kEof);
    Put32(out, 0);
    Put32(out, 16);
    Put32(out, kEof);
    return out;
}

}  // namespace explore
