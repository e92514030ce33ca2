#pragma once
// A chart redrawn many times, as a window redraws it at every file, frame or step: the series it
// holds after a warm-up and after the last redraw, and how much the process's resident memory
// grew in between.
#include <QAbstractSeries>
#include <QChartView>
#include <QList>

#include <functional>

class TMarkChart;

namespace redraws {

// Resident memory of this process (VmRSS of /proc/self/status), in bytes; 0 where it cannot be
// read.
long long ResidentBytes();

// Whether the resident memory tells what redraws keep: not under AddressSanitizer, whose
// quarantine holds freed memory back from reuse, so the resident size grows with every
// allocation made and freed.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryTells = false;
#else
constexpr bool kResidentMemoryTells = true;
#endif

struct Outcome {
    QList<QAbstractSeries*> after_warmup;  // the charts' series after the warm-up, chart by chart
    QList<QAbstractSeries*> after_last;    // and after the last redraw
    double growth_mb = 0;                  // resident memory after the last less after the warm-up
};

// Calls `redraw` `times` times; the first `warmup` of them are the warm-up. The charts are
// painted after every redraw, as the screen would show them.
Outcome Run(const QList<QChartView*>& views, int times, int warmup,
            const std::function<void()>& redraw);

// What the series of a mark chart show against the marks of `kind` the chart keeps: empty when
// every series shows exactly its colour's marks and nothing else is shown, else what differs.
QString ShownAgainstKept(const TMarkChart& chart, int kind);

}  // namespace redraws
