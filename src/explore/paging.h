#pragma once
// Paging of a long sound in the exploration window: which page "<<" and a click on the preview
// strip load, the page counter's limits, and the one mapping between the preview strip's pixels
// and the file's frames that the strip's cursor, its drag, a click on the strip and the advance
// slider's cursor width all use. A frame count or strip width of 0 maps everything to 0 and
// divides nothing.
#include <cstdint>

namespace explore {

// Frames of one page (one frame per pixel of the sound image).
inline constexpr int kPageFrames = 1000;
// The narrowest cursor the strip shows.
inline constexpr int kMinCursorWidth = 5;

// The frame of the file at pixel x of a strip `width` pixels wide over a file of `frames`
// frames (x kept inside the strip).
int StripFrame(int x, int width, int frames);
// The pixel of the strip where frame `frame` lies.
int StripPixel(int frame, int width, int frames);
// The pixels a span of `span` frames covers.
int StripSpan(int span, int width, int frames);

// The cursor over the strip for the page that ends before frame `page_start`: its left pixel
// (from the strip's origin) and its width (at least kMinCursorWidth).
struct StripCursor {
    int left = 0;
    int width = kMinCursorWidth;
};
StripCursor PageCursor(int page_start, int width, int frames);

// The cursor's width when the advance slider moves to `position` while the sound's page was
// analysed at advance `advance_used`: the page's 1000 frames at the new advance; with no frames
// known yet, 100 pixels per ms of frame spacing.
int AdvanceCursorWidth(int position, int advance_used, int width, int frames,
                       double ms_per_frame);

// "<<": the page end the backward move loads from: 2000 frames back, the first page at or
// below 2000.
int PageBackStart(int page_start);
// "<<": the page counter after the move (two back, at least 1).
int PageBackCounter(int page_pos);

// A click at pixel x of the strip: the frame the page load starts at, and the page counter
// before that load (the load moves it on by one, the jump then takes one back, at least 1).
struct StripJump {
    int frame = 0;
    int page_pos = 1;
};
StripJump JumpToPixel(int x, int width, int frames);

// Whether the pointer at column x of a page offers "<<" (left of column 50, a page before it,
// the page end above 1000) and ">>" (right of column 950, a page after it).
bool OffersPageBack(int x, bool paged, bool page_back, int page_start);
bool OffersPageNext(int x, bool paged, bool page_next);

}  // namespace explore
