// Area-averaging reduction of a picture, in the toolkit's fixed-point steps: every weight is in
// 1/16384ths of a destination pixel; a reduced axis gives each destination pixel a first
// partial weight and then equal weights (Cp) until its 16384 are used; an enlarged axis blends
// two neighbours with a weight in 1/256ths.
#include "engine/picture_reducer.h"

#include <algorithm>

namespace {

// The first source index of every destination index.
std::vector<int> Points(int s, int d)
{
    std::vector<int> p(static_cast<size_t>(d));
    const bool up = d >= s;
    int64_t val = up ? 0x8000LL * s / d - 0x8000 : 0;
    const int64_t inc = (static_cast<int64_t>(s) << 16) / d;
    for (int i = 0; i < d; ++i) {
        p[static_cast<size_t>(i)] = static_cast<int>(std::max<int64_t>(0, val >> 16));
        val += inc;
    }
    return p;
}

// The weights of every destination index: reduced, the first weight and (above bit 16) the
// equal weight of the following source indices; enlarged, the weight of the next index.
std::vector<int> Weights(int s, int d)
{
    std::vector<int> p(static_cast<size_t>(d));
    const int64_t inc = (static_cast<int64_t>(s) << 16) / d;
    if (d >= s) {
        int64_t val = 0x8000LL * s / d - 0x8000;
        for (int i = 0; i < d; ++i) {
            const int pos = static_cast<int>(val >> 16);
            p[static_cast<size_t>(i)] =
                pos < 0 || pos >= s - 1 ? 0 : static_cast<int>((val >> 8) - ((val >> 8) & 0xffffff00));
            val += inc;
        }
    } else {
        int64_t val = 0;
        const int cp = static_cast<int>(((static_cast<int64_t>(d) << 14) + s - 1) / s);
        for (int i = 0; i < d; ++i) {
            const int ap = static_cast<int>(((0x10000 - (val & 0xffff)) * cp) >> 16);
            p[static_cast<size_t>(i)] = ap | (cp << 16);
            val += inc;
        }
    }
    return p;
}

// How many source indices after the first a reduced destination index reads.
int Extent(int weights)
{
    const int c = weights >> 16, first = weights & 0xffff;
    int n = 1;
    for (int j = (1 << 14) - first; j > c; j -= c)
        ++n;
    return n;
}

struct Sum {
    int r = 0, g = 0, b = 0;
};

// The weighted sum of one source row over a reduced destination column (weights in 1/16384).
inline Sum Across(const uint32_t* pix, int weights)
{
    const int c = weights >> 16, first = weights & 0xffff;
    auto add = [](Sum& s, uint32_t p, int w) {
        s.r += static_cast<int>((p >> 16) & 0xff) * w;
        s.g += static_cast<int>((p >> 8) & 0xff) * w;
        s.b += static_cast<int>(p & 0xff) * w;
    };
    Sum s;
    add(s, *pix, first);
    int j;
    for (j = (1 << 14) - first; j > c; j -= c)
        add(s, *++pix, c);
    if (j > 0)  // a last weight of 0 reads nothing (it may lie past the source)
        add(s, pix[1], j);
    return s;
}

inline uint32_t Pixel(int r, int g, int b)
{
    return 0xFF000000u | static_cast<uint32_t>((r & 0xff) << 16) |
           static_cast<uint32_t>((g & 0xff) << 8) | static_cast<uint32_t>(b & 0xff);
}

}  // namespace

PictureReducer::PictureReducer(int source_width, int source_height, int width, int height)
    : source_width_(source_width), source_height_(source_height), width_(width), height_(height)
{
    reduces_ = source_width > 0 && source_height > 0 && width > 0 && height > 0 && width < source_width;
    if (!reduces_)
        return;
    rows_up_ = height >= source_height;
    xpoints_ = Points(source_width, width);
    xweights_ = Weights(source_width, width);
    ypoints_ = Points(source_height, height);
    yweights_ = Weights(source_height, height);
    last_.resize(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        last_[static_cast<size_t>(x)] =
            std::min(xpoints_[static_cast<size_t>(x)] + Extent(xweights_[static_cast<size_t>(x)]),
                     source_width - 1);
}

void PictureReducer::Reduce(const uint32_t* source, int stride, int first_column, int x0, int x1,
                            Rgb32Picture& out) const
{
    if (!reduces_ || out.width != width_ || out.height != height_)
        return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width_);
    if (x0 >= x1)
        return;
    if (rows_up_) {
        // Every source row is summed across once: the result's rows blend the same source rows
        // again and again (two neighbours, by 1/256ths, or the one row).
        const size_t n = static_cast<size_t>(x1 - x0);
        std::vector<Sum> across(static_cast<size_t>(source_height_) * n);
        for (int r = 0; r < source_height_; ++r) {
            const uint32_t* row = source + static_cast<ptrdiff_t>(r) * stride;
            Sum* a = across.data() + static_cast<size_t>(r) * n;
            for (int x = x0; x < x1; ++x)
                a[x - x0] = Across(row + (xpoints_[static_cast<size_t>(x)] - first_column),
                                   xweights_[static_cast<size_t>(x)]);
        }
        for (int y = 0; y < height_; ++y) {
            uint32_t* d = out.Line(y);
            const int yw = yweights_[static_cast<size_t>(y)];
            const Sum* a = across.data() + static_cast<size_t>(ypoints_[static_cast<size_t>(y)]) * n;
            if (yw > 0) {
                const Sum* b = a + n;
                for (size_t i = 0; i < n; ++i) {
                    const int r = a[i].r * (256 - yw) + b[i].r * yw;
                    const int g = a[i].g * (256 - yw) + b[i].g * yw;
                    const int bl = a[i].b * (256 - yw) + b[i].b * yw;
                    d[static_cast<size_t>(x0) + i] = Pixel(r >> 22, g >> 22, bl >> 22);
                }
            } else {
                for (size_t i = 0; i < n; ++i)
                    d[static_cast<size_t>(x0) + i] = Pixel(a[i].r >> 14, a[i].g >> 14, a[i].b >> 14);
            }
        }
        return;
    }
    for (int y = 0; y < height_; ++y) {
        uint32_t* d = out.Line(y);
        const int yw = yweights_[static_cast<size_t>(y)];
        const uint32_t* row = source + static_cast<ptrdiff_t>(ypoints_[static_cast<size_t>(y)]) * stride;
        for (int x = x0; x < x1; ++x) {
            const int xw = xweights_[static_cast<size_t>(x)];
            const uint32_t* sp = row + (xpoints_[static_cast<size_t>(x)] - first_column);
            Sum s = Across(sp, xw);
            // Rows averaged as the columns are, on sums kept to 4 bits less; a full-scale sum
            // reaches 2^32, which the 32-bit words of the scaling wrap to the same top byte.
            auto part = [](int sum, int weight) {
                return static_cast<uint32_t>(sum >> 4) * static_cast<uint32_t>(weight);
            };
            const int cy = yw >> 16, first = yw & 0xffff;
            uint32_t r = part(s.r, first), g = part(s.g, first), b = part(s.b, first);
            int j;
            for (j = (1 << 14) - first; j > cy; j -= cy) {
                sp += stride;
                s = Across(sp, xw);
                r += part(s.r, cy);
                g += part(s.g, cy);
                b += part(s.b, cy);
            }
            if (j > 0) {
                s = Across(sp + stride, xw);
                r += part(s.r, j);
                g += part(s.g, j);
                b += part(s.b, j);
            }
            d[x] = Pixel(static_cast<int>(r >> 24), static_cast<int>(g >> 24), static_cast<int>(b >> 24));
        }
    }
}
