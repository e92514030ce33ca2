/*
 * Converts between preview-strip pixels and file frames by integer scaling, and derives the page
 * starts, counters and edge offers that the strip cursor, "<<" and strip clicks use. Each mapping
 * returns 0 for a zero width or frame count before dividing.
 */
#include "explore/paging.h"

#include <algorithm>

namespace explore {

int StripFrame(int x, int width, int frames)
{
    if (width <= 0 || frames <= 0)
        return 0;
    x = std::clamp(x, 0, width);
    // The product is formed in 64 bits so width times a long file's frame count cannot overflow;
    // e.g. x 250 on a 500-pixel strip over 100000 frames gives frame 50000.
    return static_cast<int>(static_cast<int64_t>(x) * frames / width);
}

int StripPixel(int frame, int width, int frames)
{
    if (width <= 0 || frames <= 0)
        return 0;
    return static_cast<int>(static_cast<int64_t>(width) * frame / frames);
}

int StripSpan(int span, int width, int frames)
{
    return StripPixel(span, width, frames);
}

StripCursor PageCursor(int page_start, int width, int frames)
{
    StripCursor c;
    if (width <= 0 || frames <= 0)
        return c;
    // The page ends before page_start, so its left edge is 1000 frames earlier, held at 0.
    c.left = StripPixel(std::max(page_start - kPageFrames, 0), width, frames);
    c.width = std::max(StripSpan(kPageFrames, width, frames), kMinCursorWidth);
    return c;
}

int AdvanceCursorWidth(int position, int advance_used, int width, int frames,
                       double ms_per_frame)
{
    if (frames <= 0)
        return std::max(static_cast<int>(ms_per_frame * 100), kMinCursorWidth);
    // E.g. position 2 after advance 1, width 500, 100000 frames: 2 / 1 × 1000 × 500 / 100000 = 10
    // pixels.
    const double w = static_cast<double>(position) / std::max(advance_used, 1) * kPageFrames
                     * width / std::max(frames, 1);
    return std::max(static_cast<int>(w), kMinCursorWidth);
}

int PageBackStart(int page_start)
{
    return page_start <= 2 * kPageFrames ? 0 : page_start - 2 * kPageFrames;
}

int PageBackCounter(int page_pos)
{
    return std::max(page_pos - 2, 1);
}

StripJump JumpToPixel(int x, int width, int frames)
{
    StripJump j;
    j.frame = StripFrame(x, width, frames);
    j.page_pos = j.frame / kPageFrames;
    return j;
}

bool OffersPageBack(int x, bool paged, bool page_back, int page_start)
{
    return x < 50 && paged && page_back && page_start > kPageFrames;
}

bool OffersPageNext(int x, bool paged, bool page_next)
{
    return x > 950 && paged && page_next;
}

}  // namespace explore
