// Outlining an interval of a sound by clicks on its image (or by a drag finished by the
// release), the interval's feature statistics in the sound's labels, and the repeat of the last
// outline from the Edit menu.
#include "explore/ui/exploration.h"

#include "processing/option.h"
#include "engine/ui/image_control.h"
#include "platform/dialogs.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/pagecontrol.h"
#include "platform/ui/radiogroup.h"

#include <QCheckBox>
#include <QCursor>
#include <QMenu>
#include <QSlider>
#include <QTabWidget>
#include <algorithm>
#include <exception>

namespace {

// Shown by both click handlers when the sound's stretch radio is at item 0; the click then changes
// no outline state.
const QString kFitScreen = QStringLiteral(
    "Sorry, you cannot outline sounds in fit-screen mode. Please change the 'draw interval' mode "
    "to unscaled ");
// Shown by IntervalStatistics when MeasureInterval reports no signal, after which the caller
// leaves the interval drawn but not marked as outlined.
const QString kNoSignal = QStringLiteral(
    "No signal identified -- please try again. If you do see sound in the outlined area, try "
    "changing the derivative power (yellow slide bar)");

}  // namespace

// Draws a one-pixel vertical line at picture column x, red for an interval's start or a point and
// blue for its end; sound 1's line reaches further down than sound 2's.
void TForm1::MarkLine(int sound, int x, const QColor& colour)
{
    TImageControl& image = *S(sound).c.image;
    // With no picture loaded there is nothing to draw on, so the call does nothing.
    if (image.Picture().isNull())
        return;
    image.SetPenWidth(1);
    image.SetPenColor(colour);
    image.Line(x, 0, x, sound == 1 ? 250 : 240);
}

// ---------------------------------------------------------------- clicks

void TForm1::Image1MouseDown(Qt::MouseButton button, int x, int y)
{
    Q_UNUSED(y);
    try {
        if (!sound1_loaded)
            return;
        ui::Page* page = display->currentPage();
        if (button == Qt::RightButton && (page == Song1 || page == Song2)) {
            // Right-click on either song page opens the save_features popup at the pointer's
            // horizontal position; PreparePopupItems is told whether sound 1's outline is still
            // unfinished (state other than 2).
            PreparePopupItems(outline_state1 != 2);
            save_features->popup(QPoint(QCursor::pos().x(), 150));
            return;
        }
        x = explore::HoldClick(x, frames1);
        // click_x1 is what the pointer-move handler compares against: a left-button move more than
        // one pixel right of it, while outline_state1 is 1, shows the drag cursor and sets
        // dragging, so the release can finish the outline.
        click_x1 = x;
        // In point mode a click does not outline, but setting state 1 and start1 lets a drag from
        // this point, followed by its release, still complete an interval.
        if (s1.features_display->currentIndex() == 0 && page == Song1) {
            // A point: its features go to the pointer list.
            DrawSoundImage(1);
            DrawTimeLabels(1);
            MarkLine(1, x, Qt::red);
            save_features_at_pointerClick(this);
            // The point starts the interval anew: the last Calc's labels were of the one before.
            ClearPeriodPanel(1);
            outline_state1 = 1;
            start1 = x;
            marked_start1 = x;
            return;
        }
        // Checked only after point mode, so a point can still be read in fit-screen mode; sound
        // 2's handler refuses before reaching point mode.
        if (s1.stretch->itemIndex() == 0) {
            ui::showMessageAt(kFitScreen, 162, 140);
            return;
        }
        const int mode = s1.CalcMode->itemIndex();
        // OutlineClick decides from the current state, the clicked column and the calc mode
        // whether this click starts, completes, cancels or clears, and gives the interval's start
        // and end.
        const explore::OutlineStep step =
            explore::OutlineClick(outline_state1, start1, x, frames1, mode, sound_flags1,
                                  static_cast<int>(calc1.sound_frames.size()));
        if (step.kind == explore::OutlineStep::Cancelled
            || step.kind == explore::OutlineStep::Cleared) {
            paging1.drag_cursor->hide();
            outline_state1 = 0;
            outlined1 = false;
            interval_stats1 = false;
            // Only a clear resets the entropy threshold from the slider, as the slider value times
            // -0.02; a slider at 50 gives -1.0.
            if (step.kind == explore::OutlineStep::Cleared && option)
                option->entropy_detect_thresh =
                    static_cast<float>(-s1.entropyTb->value() * 0.02);
            DrawSoundImage(1);
            DrawTimeLabels(1);
            start1 = step.start;
            end1 = step.end;
            // The interval is now the whole page: the last Calc's labels were of the outline.
            ClearPeriodPanel(1);
            // outline_state1 was just zeroed, so this test turns only on sound 2 having no outline
            // in progress.
            if (step.kind == explore::OutlineStep::Cleared && outline_state1 == 0
                && outline_state2 == 0)
                EnableFeatureMenuItems(0);
            return;
        }
        // A new start.
        if (outline_state1 == 0) {
            outlined1 = false;
            interval_stats1 = false;
            ClearPeriodPanel(1);
            start1 = step.start;
            marked_start1 = step.start;
            MarkLine(1, step.start, Qt::red);
            outline_state1 = 1;
            SetPlayerRange(1);
        }
        if (step.kind == explore::OutlineStep::Completed)
            CompleteOutline(1, step.end, false);
        EnableFeatureMenuItems(0);
        DrawTimeLabels(1);
        // The start marker is passed only once the outline is complete (state 2); otherwise 0 is
        // passed.
        DrawOutlineMarkers(s1.image, outline_state1 == 2 ? start1 : 0, end1);
        CopyOutlinedPicture(1);
    } catch (const std::exception&) {
        // Any std::exception is counted rather than propagated; state already changed before the
        // throw stays changed.
        CountError();
    }
}

void TForm1::Image2MouseDown(Qt::MouseButton button, int x, int y)
{
    Q_UNUSED(y);
    try {
        if (!sound2_loaded)
            return;
        // Unlike sound 1's handler, a right-click here returns on any page, opening the popup only
        // on the song pages.
        if (button == Qt::RightButton) {
            ui::Page* page = display->currentPage();
            if (page == Song1 || page == Song2) {
                PreparePopupItems(outline_state2 != 2);
                save_features->popup(QPoint(QCursor::pos().x(), 150));
            }
            return;
        }
        if (s2.stretch->itemIndex() == 0) {
            ui::showMessageAt(kFitScreen, 162, 140);
            return;
        }
        x = explore::HoldClick(x, frames2);
        click_x2 = x;
        // Point mode here sets start2 but no marked start, so the Outline menu command repeats
        // only sound 1's outlines.
        if (s2.features_display->currentIndex() == 0 && display->currentPage() == Song2) {
            DrawSoundImage(2);
            DrawTimeLabels(2);
            MarkLine(2, x, Qt::red);
            save_features_at_pointerClick(this);
            ClearPeriodPanel(2);
            outline_state2 = 1;
            start2 = x;
            return;
        }
        const int mode = s2.CalcMode->itemIndex();
        const explore::OutlineStep step =
            explore::OutlineClick(outline_state2, start2, x, frames2, mode, sound_flags2,
                                  static_cast<int>(calc2.sound_frames.size()));
        if (step.kind == explore::OutlineStep::Cancelled
            || step.kind == explore::OutlineStep::Cleared) {
            paging2.drag_cursor->hide();
            outline_state2 = 0;
            outlined2 = false;
            interval_stats2 = false;
            if (step.kind == explore::OutlineStep::Cleared && option)
                option->entropy_detect_thresh =
                    static_cast<float>(-s2.entropyTb->value() * 0.02);
            DrawSoundImage(2);
            DrawTimeLabels(2);
            start2 = step.start;
            end2 = step.end;
            ClearPeriodPanel(2);
            return;
        }
        if (outline_state2 == 0) {
            outlined2 = false;
            interval_stats2 = false;
            ClearPeriodPanel(2);
            start2 = step.start;
            MarkLine(2, step.start, Qt::red);
            outline_state2 = 1;
            SetPlayerRange(2);
        }
        if (step.kind == explore::OutlineStep::Completed)
            CompleteOutline(2, step.end, false);
        EnableFeatureMenuItems(0);
        DrawTimeLabels(2);
        CopyOutlinedPicture(2);
    } catch (const std::exception&) {
        CountError();
    }
}

// Shared by a completing click and a drag release: it clears old period labels, draws the blue end
// line, sets the state to 2, measures the interval and, only when it holds signal, marks it
// outlined and acts on it.
void TForm1::CompleteOutline(int sound, int end, bool by_release)
{
    Sound s = S(sound);
    interval_changed = true;
    // The last Calc's labels belong to the interval before.
    ClearPeriodPanel(sound);
    s.end = end;
    if (sound == 1)
        marked_end1 = end;
    MarkLine(sound, end, Qt::blue);
    (sound == 1 ? outline_state1 : outline_state2) = 2;
    // IntervalStatistics maps stats_sound 0 to sound 1 and 1 to sound 2, so sound - 1 selects this
    // sound's arrays.
    stats_sound = sound - 1;
    const bool signal = IntervalStatistics(s.start, s.end);
    (sound == 1 ? interval_has_signal1 : interval_has_signal2) = signal;
    SetPlayerRange(sound);
    if (!signal)
        return;
    (sound == 1 ? outlined1 : outlined2) = true;
    (sound == 1 ? interval_stats1 : interval_stats2) = true;
    // A sound-2 interval is compared with sound 1's, syllable against syllable, and its
    // picture on the comparison page is aligned with sound 1's when asked.
    if (sound == 2) {
        SegmentedComparison();
        if (align && align->isChecked()) {
            // Shifts Image7 by the difference of the two starts: with start1 = 120 and start2 = 80
            // it sits 40 pixels right of Image6.
            Image7->move(Image6->x() + start1 - start2, Image7->y());
            UpdateComparisonScroll();
        }
    }
    // A release adds the interval's record through AddBtClick; a click instead saves all syllables
    // only when the calc mode is kSaveAllOutline.
    if (by_release) {
        // The record of the interval (in "Auto-segment all": every syllable of it, once).
        AddBtClick(this);
        return;
    }
    // A click completes it: in "Auto-segment all" its syllables are saved now.
    if (s.c.CalcMode->itemIndex() == explore::kSaveAllOutline)
        SaveAllSyllables(sound - 1);
}

// Resets the outline and its measured values without touching start or end; the hidden drag cursor
// and cleared dragging stop a pending release from completing it.
void TForm1::ForgetOutline(int sound)
{
    (sound == 1 ? outline_state1 : outline_state2) = 0;
    (sound == 1 ? outlined1 : outlined2) = false;
    ForgetMeasurement(sound);
    // A period computed on the previous sound is not this sound's.
    ClearPeriodPanel(sound);
    (sound == 1 ? paging1 : paging2).drag_cursor->hide();
    dragging = false;
}

// ---------------------------------------------------------------- releases

void TForm1::Image1MouseUp(int x)
{
    // Only a release ending a drag that began in state 1 completes the outline; a plain click's
    // release does nothing here.
    if (!dragging || outline_state1 != 1 || !sound1_loaded)
        return;
    dragging = false;
    x = explore::HoldClick(x, frames1);
    // dragging is already cleared, so a release at or left of the start leaves state 1 waiting for
    // another click or drag.
    if (x <= start1)
        return;
    CompleteOutline(1, x, true);
}

void TForm1::Image2MouseUp(int x)
{
    if (!dragging || outline_state2 != 1 || !sound2_loaded)
        return;
    dragging = false;
    x = explore::HoldClick(x, frames2);
    if (x <= start2)
        return;
    CompleteOutline(2, x, true);
}

// ---------------------------------------------------------------- statistics

explore::FeatureArrays TForm1::ArraysOf(int sound)
{
    Sound s = S(sound);
    CKX_FeatureCalc& e = s.calc;
    explore::FeatureArrays f;
    // Counts the frames held by every filled array: with frames = 999, 1200 sound frames, 1000
    // pitch values and 980 FM values, count is 980.
    int count = std::min(e.frames + 1, static_cast<int>(e.sound_frames.size()));
    // Only the frames every filled array holds.
    for (const std::vector<float>* v :
         {&e.pitch, &e.FM, &e.DAS, &e.am, &e.entropy, &e.amplitude, &e.mean_frequency,
          &e.principal_frequency, &e.goodness, &e.continuity_t, &e.continuity_f})
        if (!v->empty())
            count = std::min(count, static_cast<int>(v->size()));
    // Clamped so a negative frame count gives an empty range rather than a negative one.
    f.count = std::max(count, 0);
    f.flags = s.sound_flags;
    // An array the last run did not fill reads as 0.
    auto take = [&f](const std::vector<float>& v) {
        // After the loop above every non-empty array holds at least count values, so only empty
        // arrays come out as nullptr.
        return !v.empty() && static_cast<int>(v.size()) >= f.count ? v.data() : nullptr;
    };
    f.pitch = take(e.pitch);
    f.FM = take(e.FM);
    f.DAS = take(e.DAS);
    f.am = take(e.am);
    f.entropy = take(e.entropy);
    f.amplitude = take(e.amplitude);
    f.mean_frequency = take(e.mean_frequency);
    f.principal_frequency = take(e.principal_frequency);
    f.goodness = take(e.goodness);
    f.continuity_t = take(e.continuity_t);
    f.continuity_f = take(e.continuity_f);
    return f;
}

bool TForm1::IntervalStatistics(int a, int b)
{
    // stats_sound selects the sound: 1 measures sound 2, any other value sound 1.
    const int n = stats_sound == 1 ? 2 : 1;
    Sound s = S(n);
    const explore::FeatureArrays f = ArraysOf(n);
    const explore::IntervalStats st =
        explore::MeasureInterval(f, a, b, adjust_pitch->isChecked(), s.calc.bin_width,
                                 SoundMsPerFrame(n), s.pagination, s.page_start);
    // On no signal the previous interval figures and labels are kept as they were.
    if (!st.has_signal) {
        ui::messageBox(kNoSignal, QString(), ui::btnOk);
        return false;
    }
    (n == 1 ? interval1 : interval2) = st;
    ShowStatistics(n, st);
    // Only sound 1's measurement is recorded in measured1.
    if (n == 1)
        measured1 = {analyses[1], a, b};
    return true;
}

void TForm1::ShowStatistics(int sound, const explore::IntervalStats& st)
{
    MeasureControls& m = sound == 1 ? m1 : m2;
    // The order here must match the row order of m.stats, since row k shows values[k].
    const explore::FeatureStat* values[11] = {&st.mean_frequency, &st.principal, &st.pitch,
                                              &st.FM,  &st.DAS,      &st.AM,
                                              &st.entropy, &st.amplitude, &st.goodness,
                                              &st.cont_t, &st.cont_f};
    for (size_t k = 0; k < 11; ++k) {
        StatLabels& l = m.stats[k];
        l.avg->setValue(values[k]->mean);
        l.min->setValue(values[k]->min);
        l.max->setValue(values[k]->max);
        l.var->setValue(values[k]->spread);
    }
    m.begin->setValue(st.begin);
    m.end->setValue(st.end);
    m.duration->setValue(st.duration);
    // The peak-position labels are shared by both sounds; peak_positions_sound records which sound
    // they show, so ForgetMeasurement blanks them only for that sound.
    Pos_maxAmp1->setValue(st.pos_max_amp);
    Pos_maxFreq1->setValue(st.pos_max_freq);
    (sound == 1 ? stats_shown1 : stats_shown2) = true;
    peak_positions_sound = sound;
}

void TForm1::ForgetMeasurement(int sound)
{
    (sound == 1 ? interval_stats1 : interval_stats2) = false;
    (sound == 1 ? interval_has_signal1 : interval_has_signal2) = false;
    // Labels are blanked only once per shown measurement; the flag makes repeated calls cheap
    // no-ops.
    bool& shown = sound == 1 ? stats_shown1 : stats_shown2;
    if (!shown)
        return;
    shown = false;
    // Blank, and read as 0 by whatever takes the value.
    auto blank = [](NumLabel* l) {
        l->setValue(0);
        l->clear();
    };
    MeasureControls& m = sound == 1 ? m1 : m2;
    for (StatLabels& l : m.stats)
        for (NumLabel* label : {l.avg, l.min, l.max, l.var})
            blank(label);
    for (NumLabel* label : {m.begin, m.end, m.duration})
        blank(label);
    if (peak_positions_sound == sound) {
        blank(Pos_maxAmp1);
        blank(Pos_maxFreq1);
        peak_positions_sound = 0;
    }
}

// ---------------------------------------------------------------- the Outline command

void TForm1::ou1Click()
{
    // A mark at column 0 counts as no mark, so an outline starting at the image's left edge cannot
    // be repeated.
    if (marked_start1 == 0 || marked_end1 == 0) {
        ui::messageBox(QStringLiteral("First outline the song manually by clicking it in two "
                                      "different locations. Then use this menu command to repeat "
                                      "the same outline in a different sound."),
                       QString(), ui::btnOk, ui::Icon::Error);
        return;
    }
    if (!sound1_loaded)
        return;
    TImageControl& image = *s1.image;
    image.SetPenWidth(1);
    image.SetPenColor(Qt::red);
    image.Line(marked_start1, 0, marked_start1, 240);
    image.SetPenColor(Qt::blue);
    image.Line(marked_end1, 0, marked_end1, 240);
    start1 = marked_start1;
    end1 = marked_end1;
    ClearPeriodPanel(1);
    // stats_sound 0 makes IntervalStatistics measure sound 1 between the stored columns.
    stats_sound = 0;
    const bool signal = IntervalStatistics(marked_start1, marked_end1);
    interval_has_signal1 = signal;
    interval_stats1 = signal;
    outlined1 = signal;
    // As with a click, the outline is complete even without signal; only the outlined and stats
    // flags follow the result.
    outline_state1 = 2;
    SetPlayerRange(1);
}
