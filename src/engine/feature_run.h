#pragma once
// The frame loop over a whole sound file: reads every analysis window of the master channel,
// has the engine compute it and measure the slave channels, and runs the whole-file passes.
#include <cstdint>

class CKX_FeatureCalc;
class CWavIterator;

// readers[0] is the open master channel, readers[1 .. slaves] the slave channels (0 to 5).
// Answers 1 when the file is accepted, 0 when it is not, when it holds fewer samples than one
// frame advance, or when a transform failed. The readers are closed at the end of a full run.
int AnalyseWholeFile(CKX_FeatureCalc& calc, CWavIterator* const* readers, int slaves);
