#pragma once
// The state of the exploration window (TForm1) beside its engines: the two sounds' files,
// outlines and pages, the lists' counters, the scoring's flags and the segmentation's requests.
// The window derives from ExplorationState, so that its handlers name each as a member of the
// window.
#include "engine/pcm_eq.h"
#include "engine/wav_iterator.h"
#include "explore/exploration_store.h"
#include "explore/outline.h"

#include <QString>
#include <array>
#include <cstdint>

// Pointers to the engine's per-frame arrays, taken after each analysis of a sound.
struct FeatureRefs {
    float *pitch = nullptr, *FM = nullptr, *am = nullptr, *entropy = nullptr,
          *goodness = nullptr, *mean_frequency = nullptr, *amplitude = nullptr,
          *mean_frequency_amp = nullptr, *pitch_norm = nullptr, *FM_norm = nullptr,
          *entropy_norm = nullptr, *goodness_norm = nullptr, *am_norm = nullptr,
          *continuity_t = nullptr, *continuity_f = nullptr, *principal_frequency = nullptr,
          *DAS = nullptr;
};

struct ExplorationState {
    // ================================================================= sounds
    QString analysed_path;
    QString sound1_path, sound2_path;
    bool sound1_loaded = false, sound2_loaded = false;
    int frames1 = 0, frames2 = 0;
    int start1 = 1, end1 = -1, start2 = 1, end2 = -1;
    int outline_state1 = 0, outline_state2 = 0;
    bool outlined1 = false, outlined2 = false;
    bool interval_has_signal1 = false, interval_has_signal2 = false;
    int click_x1 = 0, click_x2 = 0;
    bool dragging = false;
    // The interval last outlined on sound 1 (0: none yet).
    int marked_start1 = 0, marked_end1 = 0;
    int stats_sound = 0;
    bool interval_changed = true;
    FeatureRefs features1, features2;
    uint8_t* sound_flags1 = nullptr;
    uint8_t* sound_flags2 = nullptr;
    int samples = 0;
    int advance_used1 = 0, advance_used2 = 0;
    // The stored notebook comment each sound's comment box stands for, read or saved (by sound,
    // 1 and 2; empty: none, so that its Save writes over no stored comment).
    std::array<explore::ShownComment, 3> comment_of{};

    // ---- pages of a sound shown page by page
    bool page_forward = true;
    int page_first = 0, page_end = 0;
    bool page_next1 = false, page_back1 = false, page_next2 = false, page_back2 = false;
    // Whether the sound is shown page by page (as the dialog left it), the frame after its page,
    // its page counter and the frames of its whole file.
    bool pagination1 = false, pagination2 = false;
    int page_start1 = 0, page_start2 = 0;
    int page_pos1 = 0, page_pos2 = 0;
    int frame_count1 = 0, frame_count2 = 0;
    bool preview_toggle1 = true, preview_toggle2 = true;
    bool paging_changed = false;
    bool display_ready1 = false, display_ready2 = false;
    // Each sound's high-pass filter and its states at the block starts of the sound's file
    // reached so far: a page load takes them up where the loads before it left them, so a page
    // far into a long file is filtered from its own start, not from the file's first sample.
    struct SoundFilter {
        CKX_PcmEq filter;
        CWavFilterStates reached;
    };
    std::array<SoundFilter, 2> sound_filters;

    // ---- result lists, scoring and the batch (their pages fill them)
    int pointer_row1 = 1, pointer_row2 = 1;
    int vector_row1 = 0, vector_row2 = 0;
    int stats_row1 = 1, stats_row2 = 1;
    int similarity_row = 1, batch_row = 1, comparison_row = 1;
    bool gui_drawing = true;
    bool scoring_now = false, scored = false;
    bool batch_running = false;
    // The batch was started through automation: how it ends goes to its log and standard
    // error, not into a box that waits for a click.
    bool batch_for_caller = false;
    // A scoring is under way (the window answers events between its steps, but takes no input
    // but "Break", and the automation object refuses calls); Break asks it to stop.
    bool scoring_running = false, scoring_stop = false;
    float threshold_time_courses = 1.08f, threshold_mean_values = 0.32f;
    float sg5[6] = {}, sg7[8] = {};
    int next_section_row = 1;

    // ---- segmentation
    bool target_sound1 = false;
    bool resegment_request1 = false, resegment_request2 = false;
    bool secondary_request1 = false, secondary_request2 = false;
    bool aux_objects1 = false, aux_objects2 = false;
    // Exceptions counted by CountError in this window.
    int error_count = 0;
    // The window's first opening of sound 1 takes the folder of settings row 1.
    bool first_opening = true;

    // ================================================================= similarity scoring
    int comparison_offset = 0;  // the scroll bar's value the pictures are placed for
    bool comparison_scrolling = false;  // the bar is moving them
    float zoom_offset = 0;
    bool interval_outlined = false;
    std::array<int, 4> strips_interval{};  // the intervals the strips show
    int length1 = 0, length2 = 0, half_window = 0;
    int section_count = 1, section_score_sum = 0, section_cell_sum = 0;

    // ================================================================= outlines and records
    // The statistics of the interval measured last on each sound.
    explore::IntervalStats interval1, interval2;
    bool interval_stats1 = false, interval_stats2 = false;
    // The statistics labels of each sound show a measurement (until it is forgotten), and the
    // sound whose measurement the peak positions show (0 none).
    bool stats_shown1 = false, stats_shown2 = false;
    int peak_positions_sound = 0;
    // The interval of sound 1 whose statistics the labels show: its frames and the analysis
    // (the count of `analyses`) they were measured on.
    struct MeasuredInterval {
        unsigned analysis = 0;
        int start = -1, end = -1;
    } measured1;
    // The serial number the next syllable record takes (both sounds).
    int record_serial = 0;
    bool save_image_sound2 = false;

    // ================================================================= period and feature space
    // What the last "Calc" of a sound computed, and on which interval (the file's frames): what
    // the sound's period labels show, which "Save" stores. `refusal` says why it gave no period
    // when one was asked for (the interval too short or silent, the sound not open or too
    // short for a frame).
    struct PeriodResult {
        bool computed = false;
        int start = 0, end = 0;
        double start_ms = 0;
        bool has_mean = false, has_period = false;
        double mean = 0;
        double median = 0, random = 0;
        QString refusal;
    };
    PeriodResult period_result1, period_result2;
    // The sound a press on Image8 outlines: 0 sound 1, 1 sound 2 (SelectSound's item).
    int feature_space_sound = 0;

    // ================================================================= similarity batch
    bool list2_active = false;
    // How many analyses each sound's engine has made (index 1 and 2): an opening, a page,
    // "Update display" and a batch load each raise its count.
    std::array<unsigned, 3> analyses{};
    // Each engine's count after the batch's last load of it: the engine holds what the batch
    // loaded while its count stands there.
    std::array<unsigned, 3> batch_analysis{};
    // The sounds a batch load changed, whose pages are brought up to date when the run stops,
    // and those whose picture the load did not draw (the page shows none until then).
    std::array<bool, 3> batch_page_due{}, batch_undrawn{};
};
