// Segmentation choices: slider positions and the thresholds and smoothing lambdas they stand for.
#include "engine/segmentationset.h"

#include <cmath>

double SegmentationSet::HpSmallFromPosition(int position)
{
    return static_cast<double>(position) * 100.0;
}

double SegmentationSet::HpBigFromPosition(int position)
{
    // The exponent is rounded to single precision first, as the stored lambdas always were.
    const float exponent = static_cast<float>(static_cast<long double>(position)
                                              * static_cast<long double>(1.0 / 30.0));
    return std::exp(static_cast<double>(exponent));
}

int SegmentationSet::HpSmallPosition(double hp_small)
{
    return static_cast<int>(hp_small * 0.01);
}

int SegmentationSet::HpBigPosition(double hp_big)
{
    if (!(hp_big > 0.0))
        return 0;
    return static_cast<int>(std::lround(std::log(hp_big) * 30.0));
}

float SegmentationSet::SliderToThreshold(unsigned feature, float x, int range)
{
    // Products in extended precision, rounded once to single precision.
    using ld = long double;
    const ld pos = static_cast<ld>(x);
    ld t;
    switch (feature) {
        case 1:
        case 2:
            t = (ld(125) - pos) * static_cast<ld>(range / 125);
            break;
        case 3:
            t = (ld(125) - pos) * ld(36);
            break;
        case 4:
            t = (ld(125) - pos) * static_cast<ld>(0.72);
            break;
        case 5:
            t = (static_cast<ld>(62.5) - pos) * static_cast<ld>(0.016);
            break;
        case 6:
            t = -pos * static_cast<ld>(0.064);
            break;
        case 7:
        case 8:
            t = (ld(125) - pos) * static_cast<ld>(2.4);
            break;
        default:
            t = (ld(125) - pos) * static_cast<ld>(0.8);
            break;
    }
    return static_cast<float>(t);
}
