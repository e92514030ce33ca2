// Whether an analysis fits the memory the program can take, and the message that refuses one
// that does not.
#include "processing/analysis_memory.h"

#include "platform/memory.h"
#include "support/sparse_wave.h"

#include <gtest/gtest.h>

namespace {

TEST(AnalysisMemory, ARefusalNamesTheFileItsLengthAndTheMemoryItNeeds)
{
    const int64_t MB = 1000 * 1000;
    struct Case {
        const char* what;
        double seconds;
        int64_t need, held, free;
        QString message;  // "" when the analysis fits
    };
    const Case cases[] = {
        {"fits", 60, 100 * MB, 0, 200 * MB, ""},
        {"fits exactly", 60, 200 * MB, 0, 200 * MB, ""},
        {"fits in the room held already", 3600, 500 * MB, 400 * MB, 200 * MB, ""},
        {"nothing known of the free memory", 45000, 9000 * MB, 0, -1, ""},
        {"too large", 12 * 3600 + 37 * 60 + 48, 5234 * MB, 10 * MB, 200 * MB,
         "The sound file long.wav lasts 12:37:48; its analysis would need 5.2 GB of memory, and "
         "the program can take only 200 MB more now (VIRELLE_MEMORY_LIMIT). It was not analysed."},
        {"a minute too large", 59.9, 400 * MB, 0, 1 * MB,
         "The sound file long.wav lasts 0:00:59; its analysis would need 400 MB of memory, and the "
         "program can take only 1 MB more now (VIRELLE_MEMORY_LIMIT). It was not analysed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AnalysisMemoryRefusal("/data/day1/long.wav", c.seconds, c.need, c.held, c.free,
                                        "VIRELLE_MEMORY_LIMIT"),
                  c.message);
    }
}

// A whole analysis reads at most 2 000 000 000 samples: a longer sound is refused, with its
// length, where the analysis would stop and how much of its end would be left out. Before, the
// analysis read the first 2 000 000 000 samples and said nothing of the rest.
TEST(AnalysisMemory, ASoundLongerThanAWholeAnalysisReadsIsRefused)
{
    struct Case {
        const char* what;
        int64_t samples;
        int rate;
        QString message;  // "" when a whole analysis reads it all
    };
    const Case cases[] = {
        {"12 hours", int64_t{12} * 3600 * 44100, 44100, ""},
        {"exactly as many samples as it reads", 2000000000, 44100, ""},
        {"one sample more", 2000000001, 44100,
         "The sound file long.wav lasts 12:35:51; an analysis of a whole sound reads at most "
         "2000000000 samples (12:35:51 at 44100 Hz), so its last 0:00:01 would be left out. It "
         "was not analysed."},
        {"12.7 hours", 2016252000, 44100,
         "The sound file long.wav lasts 12:42:00; an analysis of a whole sound reads at most "
         "2000000000 samples (12:35:51 at 44100 Hz), so its last 0:06:09 would be left out. It "
         "was not analysed."},
        {"12 hours at 48000 Hz", int64_t{12} * 3600 * 48000, 48000,
         "The sound file long.wav lasts 12:00:00; an analysis of a whole sound reads at most "
         "2000000000 samples (11:34:26 at 48000 Hz), so its last 0:25:34 would be left out. It "
         "was not analysed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AnalysisLengthRefusal("/data/day1/long.wav", c.samples, c.rate), c.message);
    }
}

TEST(AnalysisMemory, TheMemoryLimitLowersWhatTheProgramCanTake)
{
    const platform::FreeMemory machine = platform::freeMemory();
    ASSERT_GT(machine.bytes, 0) << "the free memory of this machine cannot be read";
    {
        sparsewave::MemoryLimit limit(1);
        const platform::FreeMemory lowered = platform::freeMemory();
        EXPECT_EQ(lowered.bytes, 1000 * 1000);
        EXPECT_EQ(lowered.source, "VIRELLE_MEMORY_LIMIT");
    }
    // Unset again, the machine's figure (and its own limits) hold; a limit above them changes
    // nothing.
    EXPECT_NE(platform::freeMemory().source, "VIRELLE_MEMORY_LIMIT");
    sparsewave::MemoryLimit high(1000 * 1000 * 1000);
    EXPECT_NE(platform::freeMemory().source, "VIRELLE_MEMORY_LIMIT");
}

}  // namespace
