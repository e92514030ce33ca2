// Whether the analysis of a sound fits the memory the program can still take.
#include "processing/analysis_memory.h"

#include "engine/feature_calc.h"
#include "engine/wav_iterator.h"
#include "platform/memory.h"
#include "platform/paths.h"

#include <algorithm>
#include <cmath>

QString SoundLengthText(double seconds)
{
    // Whole seconds, with negatives taken as 0. Hours have no limit; minutes and seconds take two
    // digits each. Example: 3725.9 gives "1:02:05".
    const int64_t s = static_cast<int64_t>(std::max(0.0, std::floor(seconds)));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString AnalysisMemoryRefusal(const QString& file, double seconds, int64_t need, int64_t held,
                              int64_t free, const QString& source)
{
    // No refusal when the free memory is unknown (negative), or when the need, less the memory
    // already held (negative held counts as 0), fits in what is free. Example: a need of 500 with
    // 200 held and 250 free leaves 300, more than 250, so it is refused.
    if (free < 0 || need - std::max<int64_t>(held, 0) <= free)
        return {};
    return QStringLiteral("The sound file %1 lasts %2; its analysis would need %3 of memory, and "
                          "the program can take only %4 more now (%5). It was not analysed.")
        .arg(platform::fileNameOf(file), SoundLengthText(seconds), platform::memoryText(need),
             platform::memoryText(free), source);
}

QString AnalysisLengthRefusal(const QString& file, int64_t samples, int rate)
{
    // An empty string means the sound is accepted; only sounds longer than kMostRunSamples are
    // refused.
    if (samples <= CKX_FeatureCalc::kMostRunSamples)
        return {};
    // A rate of 0 or less is taken as 1, so the lengths in the message stay finite.
    const double r = rate > 0 ? rate : 1;
    const double read = static_cast<double>(CKX_FeatureCalc::kMostRunSamples) / r;
    const double all = static_cast<double>(samples) / r;
    return QStringLiteral("The sound file %1 lasts %2; an analysis of a whole sound reads at most "
                          "%3 samples (%4 at %5 Hz), so its last %6 would be left out. It was not "
                          "analysed.")
        .arg(platform::fileNameOf(file), SoundLengthText(all))
        .arg(CKX_FeatureCalc::kMostRunSamples)
        .arg(SoundLengthText(read))
        .arg(rate)
        .arg(SoundLengthText(std::ceil(all - read)));
}

QString AnalysisLengthRefusal(const QString& file, const CWavIterator& reader)
{
    return AnalysisLengthRefusal(file, reader.SampleCount(), reader.SampleRate());
}

QString AnalysisMemoryRefusal(const QString& file, const CWavIterator& reader,
                              const CKX_FeatureCalc& engine, const RunParameters& parameters,
                              int slaves, bool page, int64_t filed_per_frame)
{
    const int64_t samples = reader.SampleCount();
    const int advance = static_cast<int>(parameters.advance_window);
    // An empty sound, or an advance below 1, is not checked and so never refused.
    if (samples <= 0 || advance < 1)
        return {};
    // A page run always has kPageFrames frames. Otherwise there is one frame per advance over the
    // samples read (at most kMostRunSamples), plus one. Example: 10000 samples with an advance of
    // 512 give 19 + 1 = 20.
    const int64_t frames = page ? CKX_FeatureCalc::kPageFrames
                                : std::min(samples, CKX_FeatureCalc::kMostRunSamples) / advance + 1;
    const int64_t need = static_cast<int64_t>(engine.RunMemory(parameters, samples, slaves, page))
                         + std::max<int64_t>(filed_per_frame, 0) * frames;
    const platform::FreeMemory free = platform::freeMemory();
    // When the free memory cannot be found, the analysis goes ahead.
    if (free.bytes < 0)
        return {};
    const double seconds =
        reader.SampleRate() > 0 ? static_cast<double>(samples) / reader.SampleRate() : 0;
    return AnalysisMemoryRefusal(file, seconds, need, static_cast<int64_t>(engine.HeldMemory()),
                                 free.bytes, free.source);
}
