#pragma once
// Splits a two-channel 16-bit wave file into one-channel wave files.
#include "engine/wav_format.h"

#include <QFile>
#include <QString>

#include <cstdint>

class CWavFileSplitter {
public:
    // Samples read from the source at a time (16-bit values).
    static constexpr int kBlockSize = 256000;

    CWavFileSplitter() = default;
    virtual ~CWavFileSplitter();
    CWavFileSplitter(const CWavFileSplitter&) = delete;
    CWavFileSplitter& operator=(const CWavFileSplitter&) = delete;

    // Opens a wave file as the source (the checks of the reader); false with ErrorText() on failure.
    bool OpenStereoSource(const QString& path);
    // Writes one channel of the source into a new one-channel wave file at outputPath (replacing
    // any file there): which 1 is the left channel (the first value of each sample frame), 0 the
    // right one. The samples run from the source's data offset to the end of its data chunk.
    // Needs an open two-channel 16-bit source; false (and nothing kept) otherwise or when the
    // output cannot be written. When meanMagnitude is given it receives the mean of the absolute
    // sample values in whole numbers (each truncated, summed, divided by the count; 0 for none).
    bool ExtractChannel(int which, const QString& outputPath, int64_t* meanMagnitude = nullptr);
    // The canonical mono header for the source's rate (sizes 0; ExtractChannel fills them in).
    void FillMonoHeader(WavHeader& header) const;
    void Close();

    const WavLayout& Layout() const { return layout_; }
    const QString& ErrorText() const { return error_; }

private:
    QFile source_;
    WavLayout layout_;
    bool open_ = false;
    QString error_;
};
