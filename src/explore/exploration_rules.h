#pragma once
// The computations of the exploration window and its open-sound dialog that need no widgets:
// how long a file is and which paging the dialog proposes, why its list leaves a file out, the
// animal a file name stands for, which sound a re-segmentation serves, the sound flags of a range
// of frames, the time and frequency axes, the display gain, the smoothing of feature curves, the
// page steps, the preview cursor and the positions the players play. The window's handlers call
// these; they run headless.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace explore {

// ---------------------------------------------------------------- the open-sound dialog

// What the dialog shows and proposes for a file of `samples` samples at `rate` Hz, with paging
// proposed from `threshold` seconds on.
struct DurationFacts {
    int seconds = 0;               // whole seconds (samples div rate)
    bool too_long = false;         // longer than 50 s: the warning shows
    bool page_by_page = true;      // "page by page" can be chosen: any file of 1 s or more
    bool propose_full_file = true; // shorter than the threshold: "full file" is chosen for it
};
DurationFacts FileDuration(int64_t samples, int rate, int threshold);

// Why the dialog's file list (names ending in .wav, in any letter case; hidden files left out)
// does not show a file the reader could read: `name` without folder, `lvd` when the reader read
// it as a .lvd recording. The advice to rename is given only where a new name helps.
QString UnlistedFileReason(const QString& name, bool lvd);

// The animal a sound file's name (without folder) stands for in the lab notebook: its first
// character and those after it up to the first "_" or ".", at most seven characters, never the
// name's last character ("abc_2010.wav" gives "abc").
QString AnimalOfFileName(const QString& name);

// ---------------------------------------------------------------- animals of sound files

// Age in whole days of an animal hatched on `hatched` when its sound file was written
// (`written`, the file's modification time); times of day play no part.
int AgeInDays(const QDate& hatched, const QDateTime& written);
// Whether an age is shown (0 .. 99999 days); any other age shows "-" for the animal.
bool AgeShown(int age);

// ---------------------------------------------------------------- segmentation

// The sound a re-segmentation serves (1 or 2): the slider that sent it names its sound; else a
// request names one (sound 1's first); else the window's current target.
int ChooseSound(bool sent_by_sound1, bool sent_by_sound2, bool request1, bool request2,
                bool target_sound1);

// Rewrites flags[first .. end - 1]: 1 for a sound frame (is_sound), and for the first
// min_stop_dur + 1 silent frames after one. The range's first frames follow no sound: when
// silent they are marked silent, as an analysis run marks a file's first frames.
void MarkSoundFrames(int first, int end, int min_stop_dur, const std::function<bool(int)>& is_sound,
                     uint8_t* flags);

// The row of the line drawn across a sound image at a threshold slider's position (0 .. 125):
// it follows the slider's thumb, from row 20 to row 245.
inline int ThresholdLineY(int position)
{
    return position * 9 / 5 + 20;
}

// Decimals a threshold label shows for a value: none above 999, one otherwise.
inline int ThresholdDecimals(double value)
{
    return value > 999 ? 0 : 1;
}

// A settings value as a whole number; nothing for any other text (an empty one included).
std::optional<int> SettingInteger(const QString& text);

// ---------------------------------------------------------------- axes and gain

// One label of the time axis under a sound image: its column and its text (ms).
struct TimeLabel {
    int x = 0;
    QString text;
};
// The labels under an image `width` columns wide, at `ms_per_frame`. Paged: six labels, from the
// page's first frame (page_start - 1000) over the page's 1000 frames; whole: one every 200
// columns from 0, in whole multiples of 200 frames' time.
std::vector<TimeLabel> TimeLabels(bool paged, int page_start, double ms_per_frame, int width);

// The labels under an image `width` columns wide shown stretched ("fit screen") over `shown`
// pixels, with `text_width` the pixels a label's text takes at its natural size. The labels
// are those of TimeLabels, thinned to every 1st, 2nd, 5th, 10th, 20th, 50th ... so that each
// stands at least kFitLabelGap pixels clear of the next; x is the label's left edge in the
// shown pixels. A label that would run past the right edge ends at it, unless it would then
// come nearer than the gap to the one before, when it is left out.
inline constexpr int kFitLabelGap = 12;
std::vector<TimeLabel> FitScreenTimeLabels(bool paged, int page_start, double ms_per_frame,
                                           int width, int shown,
                                           const std::function<int(const QString&)>& text_width);

// The scale an image is drawn with (a larger one is darker). Automatic: the sound's peak power
// x 1e-11 (derivative images) or x 2e-11 (others), at least 1. Otherwise from the gain slider's
// position: e^(position / 1500) for the spectral derivatives, e^((position + 3000) x 0.0005) for
// the other images.
double DisplayGain(bool automatic, int position, bool derivative, double peak_power);

// The caption of the k-th (1..5) frequency label beside an image of a sound at `sampling_rate`
// with the frequency-range slider at `range_position` (1, 2, 3): the first three characters of
// k x m x rate / 44100 (m = 1, 2, 4) and "kHz". Nothing for another position.
std::optional<QString> FrequencyLabel(int k, int range_position, double sampling_rate);

// ---------------------------------------------------------------- feature curves

// Smooths v[4 .. frames - 5] in place, in increasing order, with the centre and the 1-, 2- and
// 3-frame weights c[0..3]: a frame sees its three left neighbours smoothed already and its three
// right ones not yet.
void SmoothInPlace(float* v, int frames, const float c[4]);
// The 7-point weights of the window (Savitzky-Golay, order 2, derivative 0): centre, then the 1-,
// 2- and 3-frame weights.
void SevenPointWeights(float c[4]);

// ---------------------------------------------------------------- pages

// The page state of a sound shown page by page.
struct PageState {
    int page_start = 0;   // the frame after the page shown (its first frame is 1000 earlier)
    int page_pos = 0;     // page counter
    int frame_count = 0;  // frames of the whole file
    bool page_next = false;
    int page_first = 0;   // the first frame the page run computes
    int page_end = 0;     // the frame the page run stops at
};
// One page step from the page that starts at `start`: the whole file holds `samples` samples at
// an advance of `advance` samples; forward moves 1000 frames on.
PageState StepPage(PageState state, int start, int64_t samples, float advance, bool forward);
// Whether a page before the shown one exists.
inline bool PageBack(int page_start)
{
    return page_start > 1;
}

// The cursor over a preview strip `width` pixels wide that marks the page shown: left and width.
struct CursorPlace {
    int left = 36;
    int width = 0;
};
CursorPlace PreviewCursor(int width, int frame_count, int page_start, bool paged);
// The four texts of the preview strip's time scale, the seconds of the file's four fifths: three
// characters each, or the whole seconds when they take more (a point left at the end goes).
QStringList PreviewScaleTexts(int frame_count, double ms_per_frame);
// One label of the preview strip's time scale: its text and the pixel of the strip where its
// left edge stands.
struct ScaleLabel {
    QString text;
    int left = 0;
};
// Where the four texts of PreviewScaleTexts stand under a strip `width` pixels wide: each is
// centred on the strip's pixel for the time it reads (about (k + 1) fifths of the file), so
// that a click on the strip above it opens the page at that time, whatever the strip's width
// and the file's length. A label that would reach past an end of the strip is moved inside it;
// one that would come nearer than kScaleLabelGap pixels to the label before it is left out (a
// narrow strip shows fewer labels, never labels over each other). `text_width` gives a text's
// width in the scale's font.
inline constexpr int kScaleLabelGap = 4;
std::vector<ScaleLabel> PreviewScaleLabels(int frame_count, double ms_per_frame, int width,
                                           const std::function<int(const QString&)>& text_width);

// ---------------------------------------------------------------- players

// What a player plays of an interval (frames start .. end of the image, the image's first frame
// being frame `offset` of the file): from start to end, in ms from the file's start, never
// before 0.
struct PlayRange {
    int64_t start_ms = 0;
    int64_t end_ms = 0;
};
PlayRange IntervalPlayRange(int offset, int start, int end, double ms_per_frame);

}  // namespace explore
