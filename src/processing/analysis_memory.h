#pragma once
// Whether the analysis of a sound fits the memory the program can still take. A whole-file
// analysis holds every frame of the sound (some 100 bytes a frame, a frame a millisecond), so a
// recording of many hours can need more memory than the machine has free: such a file is
// refused before its analysis begins, with a message that names it, its length and the memory
// it needs, and the program goes on.
#include <QString>

#include <cstdint>

class CKX_FeatureCalc;
class CWavIterator;
struct RunParameters;

// A length of sound as h:mm:ss (0:00:12, 12:37:48).
QString SoundLengthText(double seconds);

// The message that refuses a whole analysis of `file` (`samples` samples at `rate` Hz) that
// holds more samples than a whole-file run reads (CKX_FeatureCalc::kMostRunSamples: 12:35:51 at
// 44100 Hz); "" when it holds no more. Such a sound opens page by page in the exploration window.
// Before, the run read the first samples only and said nothing of the rest.
QString AnalysisLengthRefusal(const QString& file, int64_t samples, int rate);
// The same for the open sound of `reader`.
QString AnalysisLengthRefusal(const QString& file, const CWavIterator& reader);

// The message that refuses the analysis of `file` (`seconds` of sound) that needs `need` bytes
// of which `held` are held for it already (room an engine uses again), when the program can take
// `free` bytes more (what set that figure is named by `source`); "" when it fits or nothing is
// known (free below 0).
QString AnalysisMemoryRefusal(const QString& file, double seconds, int64_t need, int64_t held,
                              int64_t free, const QString& source);

// The same for an analysis by `engine` with `parameters` of the open sound of `reader` (a page
// with `page`), with `slaves` slave channels and `filed_per_frame` bytes a frame that the
// analysis's results take besides the engine (a filer's copy), against what the process can
// take now (platform::freeMemory) and the room the engine holds already.
QString AnalysisMemoryRefusal(const QString& file, const CWavIterator& reader,
                              const CKX_FeatureCalc& engine, const RunParameters& parameters,
                              int slaves = 0, bool page = false, int64_t filed_per_frame = 0);
