/*
 * Builds one table of member and control pairs, once, and a check that walks it. Each entry
 * carries two readers of the same Toption: one returns the stored member, the other recomputes
 * from the control's position, item index or check state the value that member should hold, in the
 * member's own unit; a boolean on either side becomes 0 or 1. OutOfStep calls both readers for
 * every entry and turns each mismatch into a line of text, so a test only needs to expect an empty
 * list.
 */
#pragma once
// Every member of the parameter block that a control of the Options window stands for, with the
// value that control shows for it: the tests check that the block holds what its controls show,
// whichever window moved them and in whatever order. (entropy_detect_thresh is left out: no
// computation reads it, and the live windows write it on a scale of their own.)
#include "processing/option.h"

#include <QStringList>
#include <cmath>
#include <functional>
#include <vector>

namespace blockcontrols {

// The two names only label the report; the two readers do the comparing.
struct ControlledMember {
    const char* member;
    const char* control;
    // What the block holds, and the value the control shows for it, as numbers.
    std::function<double(const Toption&)> held;
    // Must give the member's value, not the control's raw position, so any scale between the two
    // lives here.
    std::function<double(const Toption&)> shown;
};

// Answers a double, so the scale factors in the entries below are applied in floating point.
inline double Position(const OptTrackBar& bar)
{
    return bar.position();
}

// The vector is built on the first call and shared by every later one; the report follows its
// order.
inline const std::vector<ControlledMember>& Members()
{
    using T = const Toption&;
    // Several entries read one control, so one wrong position shows in all of them. For
    // frequency_range, position 2 gives a factor of 2^0 = 1, position 3 gives 2 and position 1
    // gives 0.5, while frequency_range_hz is sampling_rate / 2^(4 - position): the full rate at 4,
    // a quarter at 2. freq_range_low holds only at position 1 and freq_range_high only at 3. The
    // static_cast<float> entries round the shown value to float, so a float member is compared
    // with the same rounding, e.g. entropy_threshold_TB at 25 gives -2.5.
    static const std::vector<ControlledMember> members = {
        {"advance_window", "advance", [](T o) { return o.advance_window; },
         [](T o) { return Position(o.advance); }},
        {"FFT_window", "data_window", [](T o) { return o.FFT_window; },
         [](T o) { return Position(o.data_window); }},
        // The label shows 86 Hz a step; the spectrum's bins are 43 Hz wide.
        {"spectrum_range", "spectrum_rangeTb", [](T o) { return o.spectrum_range; },
         [](T o) { return Position(o.spectrum_rangeTb) * 86 / 43; }},
        {"frequency_factor", "frequency_range", [](T o) { return o.frequency_factor; },
         [](T o) { return std::pow(2.0, Position(o.frequency_range) - 2); }},
        {"freq_range_low", "frequency_range", [](T o) { return o.freq_range_low; },
         [](T o) { return o.frequency_range.position() == 1; }},
        {"freq_range_high", "frequency_range", [](T o) { return o.freq_range_high; },
         [](T o) { return o.frequency_range.position() == 3; }},
        {"frequency_range_hz", "frequency_range", [](T o) { return o.frequency_range_hz; },
         [](T o) { return o.sampling_rate / std::pow(2.0, 4 - Position(o.frequency_range)); }},
        {"min_freq_bin", "min_freq", [](T o) { return o.min_freq_bin; },
         [](T o) { return Position(o.min_freq); }},
        {"max_freq_bin", "max_freq", [](T o) { return o.max_freq_bin; },
         [](T o) { return Position(o.max_freq); }},
        {"amplitude_baseline", "amp_baseTb", [](T o) { return o.amplitude_baseline; },
         [](T o) { return Position(o.amp_baseTb); }},
        {"simple_pitch_averaging", "pitch_averaging",
         [](T o) { return o.simple_pitch_averaging; },
         [](T o) { return o.pitch_averaging.itemIndex() == 0; }},
        {"pitch_cepstrum", "pitch_method", [](T o) { return o.pitch_cepstrum; },
         [](T o) { return o.pitch_method.itemIndex() != 3; }},
        {"pitch_mean_frequency", "pitch_method", [](T o) { return o.pitch_mean_frequency; },
         [](T o) { return o.pitch_method.itemIndex() == 1; }},
        {"pitch_dynamic", "pitch_method", [](T o) { return o.pitch_dynamic; },
         [](T o) { return o.pitch_method.itemIndex() == 2; }},
        {"harmonic_pitch_thresh", "harmonic_pitch", [](T o) { return o.harmonic_pitch_thresh; },
         [](T o) { return Position(o.harmonic_pitch) * 86; }},
        {"goodness_pitch_thresh", "goodness_thresh_TB",
         [](T o) { return o.goodness_pitch_thresh; },
         [](T o) { return Position(o.goodness_thresh_TB); }},
        {"entropy_pitch_thresh", "entropy_threshold_TB",
         [](T o) { return o.entropy_pitch_thresh; },
         [](T o) { return static_cast<float>(Position(o.entropy_threshold_TB) * -0.1); }},
        {"upper_pitch_bin", "upper_cepst", [](T o) { return o.upper_pitch_bin; },
         [](T o) { return Position(o.upper_cepst); }},
        {"lower_pitch_bin", "lower_cepst", [](T o) { return o.lower_pitch_bin; },
         [](T o) { return Position(o.lower_cepst); }},
        {"yin_min_freq", "minfr_tb", [](T o) { return o.yin_min_freq; },
         [](T o) { return Position(o.minfr_tb); }},
        {"state_transition_Num", "state_transition_TB",
         [](T o) { return o.state_transition_Num; },
         [](T o) { return Position(o.state_transition_TB) * 0.1; }},
        {"continuity_on", "calc_continuity", [](T o) { return o.continuity_on; },
         [](T o) { return o.calc_continuity.checked(); }},
        {"min_syllable_dur", "min_syllable_durTb", [](T o) { return o.min_syllable_dur; },
         [](T o) { return Position(o.min_syllable_durTb); }},
        {"min_stop_dur", "min_stop_durTb", [](T o) { return o.min_stop_dur; },
         [](T o) { return Position(o.min_stop_durTb); }},
        {"bout_stop_frames", "bout_stop", [](T o) { return o.bout_stop_frames; },
         [](T o) { return Position(o.bout_stop); }},
        {"min_peak_bin", "min_peak_freq", [](T o) { return o.min_peak_bin; },
         [](T o) { return o.min_peak_freq.position() / 86; }},
        {"noise_detect_on", "noise_detect", [](T o) { return o.noise_detect_on; },
         [](T o) { return o.noise_detect.itemIndex() != 0; }},
        {"noise_ratio_thresh", "Noise_ratio", [](T o) { return o.noise_ratio_thresh; },
         [](T o) { return static_cast<float>(Position(o.Noise_ratio) * 0.01); }},
        {"syllable_duration_save", "SyllMinDurTb", [](T o) { return o.syllable_duration_save; },
         [](T o) { return static_cast<float>(Position(o.SyllMinDurTb) * 1.4); }},
        {"bout_duration_save", "BoutMinDurTB", [](T o) { return o.bout_duration_save; },
         [](T o) { return static_cast<float>(Position(o.BoutMinDurTB) * 1.4); }},
        {"min_syllables_per_file", "min_syllables", [](T o) { return o.min_syllables_per_file; },
         [](T o) { return Position(o.min_syllables); }},
        {"problems_before_halt", "problems_track", [](T o) { return o.problems_before_halt; },
         [](T o) { return Position(o.problems_track); }},
        {"pitchWLb", "pitchWTB", [](T o) { return o.pitchWLb; },
         [](T o) { return Position(o.pitchWTB) * 0.1; }},
        {"FMWLB", "FMWTB", [](T o) { return o.FMWLB; },
         [](T o) { return Position(o.FMWTB) * 0.1; }},
        {"entropyWLB", "entropyWTB", [](T o) { return o.entropyWLB; },
         [](T o) { return Position(o.entropyWTB) * 0.1; }},
        {"goodnessWLB", "goodnessWTB", [](T o) { return o.goodnessWLB; },
         [](T o) { return Position(o.goodnessWTB) * 0.1; }},
        {"AMWLB", "AMWTB", [](T o) { return o.AMWLB; },
         [](T o) { return Position(o.AMWTB) * 0.1; }},
        {"TimeWarpLB", "TimeWarpTB", [](T o) { return o.TimeWarpLB; },
         [](T o) { return Position(o.TimeWarpTB) * 0.01; }},
        {"no_overwrite", "allow_overwrite", [](T o) { return o.no_overwrite; },
         [](T o) { return !o.allow_overwrite.checked(); }},
        {"boost_amplitude", "boost_amp", [](T o) { return o.boost_amplitude; },
         [](T o) { return o.boost_amp.checked(); }},
        {"day_is_age", "age_or_day", [](T o) { return o.day_is_age; },
         [](T o) { return o.age_or_day.itemIndex() == 0; }},
    };
    // The reference stays valid after the call, since the vector is a function-local static.
    return members;
}

// "member = held, control control shows shown" for every member out of step with its control.
inline QStringList OutOfStep(const Toption& o)
{
    // Empty when every member is in step with its control.
    QStringList out;
    // Every entry is checked even after a mismatch, so one call names all members out of step at
    // once.
    for (const ControlledMember& m : Members()) {
        // A boolean member or control comparison arrives here as 0 or 1, so true against false
        // differs by 1.
        const double held = m.held(o), shown = m.shown(o);
        // The tolerance is relative, with an absolute floor of 1e-6 below a magnitude of 1: shown
        // 2000 accepts held 2000.001 (limit 0.002), while shown 0 rejects held 0.00001.
        if (std::abs(held - shown) > 1e-6 * std::max(1.0, std::abs(shown)))
            out << QStringLiteral("%1 = %2, %3 shows %4")
                       .arg(QLatin1String(m.member))
                       .arg(held)
                       .arg(QLatin1String(m.control))
                       .arg(shown);
    }
    // One line per mismatch, formatted as "member = held, control shows shown".
    return out;
}

}  // namespace blockcontrols
