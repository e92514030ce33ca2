#pragma once
// A run that files the synthetic song of song_files.h: the block's settings for it and the
// tables and filer it files into.
#include "processing/option.h"
#include "processing/run_filer.h"
#include "processing/sound_output.h"
#include "store/dataform.h"

#include <memory>

namespace songtest {

// The time from the file name, syllables above 30 dB of amplitude, a file kept with more than
// two of them whatever their durations; the output stage's failures counted from 0.
inline void SetSongFilingOptions(Toption& o)
{
    sound_output::FailureCount() = 0;
    o.format.setItemIndex(2);
    o.seg_active.pri_segmented_feature = 0;
    o.seg_active.deriv_thresh = 125.0f - 30 / 0.8f;
    o.min_syllables_per_file = 2;
    o.syllable_duration_save = 0;
    o.bout_duration_save = 0;
}

// The tables syll_b1, raw_b1 and file_table of animal b1, and a filer that stores syllables and
// raw features into them through the gateway.
inline std::unique_ptr<RunFiler> SongFiler(TDataForm& gateway)
{
    gateway.CreateSyllableTable("syll_b1");
    gateway.CreateRawFeaturesTable("raw_b1", 0);
    gateway.CreateFileTable();
    auto filer = std::make_unique<RunFiler>(&gateway);
    filer->choices.tables = {"syll_b1", "raw_b1", "file_table", "b1"};
    filer->choices.save_raw_features = true;
    filer->choices.save_syllables = true;
    return filer;
}

}  // namespace songtest
