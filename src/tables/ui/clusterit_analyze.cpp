// The clustering window: analysis, drawing, tracing and writing.
#include "tables/ui/clusterit.h"

#include "charts/ui/markchart.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "processing/option.h"
#include "store/dataform.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <cmath>

using platform::db::DbError;

namespace {

const QString kCaption = QStringLiteral("Clustering");

// Every warning of this window goes through one OK box under the same caption. The handlers show
// their error and return, so no error escapes into the event loop.
void Warn(const QString& text)
{
    ui::messageBox(text, kCaption, ui::btnOk, ui::Icon::Warning);
}

}  // namespace

// Adds one step and clamps at the maximum, so a callback that fires more often than the range
// allows keeps the bar full instead of pushing it past its end. The repaint draws the bar at once,
// while the long computation still holds the UI thread.
void TclusterIt::StepBar(QProgressBar* bar)
{
    bar->setValue(std::min(bar->maximum(), bar->value() + 1));
    bar->repaint();
}

int TclusterIt::ReadInterval(CFeatureMatrix& matrix,
                             const std::array<bool, clustering::kItems>& flags)
{
    // Without a data form or options, it answers 0, the same as a table with too few rows, and
    // callers cannot tell the two apart.
    if (!DataForm || !option)
        return 0;
    const clustering::IntervalRequest request = clustering::MakeRequest(
        analyze_all->isChecked(), Location->value(), thresh->value(),
        int(std::trunc(maxDurationThresh->value())), intervalSize->value(), DataForm->record_count);
    const clustering::IntervalReading reading =
        clustering::ReadInterval(*DataForm, request, flags, clustering::ScaleOf(*option), matrix,
                                 showData->isChecked());
    // When too few rows came back, the stage labels and Memo1 keep what the previous interval
    // showed.
    if (!reading.enough)
        return 0;
    Stage->setText(reading.first_file);
    toStage->setText(reading.last_file);
    for (const QString& line : reading.lines)
        Memo1->appendPlainText(line);
    return reading.n;
}

// The order matters. The interval is read into a copy, pairs are computed, the charts are cleared,
// the pair count sets Iterations and maxClust, and the pairs are clustered and drawn. Only then is
// the traced cluster chosen and a failed trace step finished.
bool TclusterIt::StartClick()
{
    if (!DataForm || !option)
        return false;
    const bool whole = analyze_all->isChecked();
    if (!whole && small_table_) {
        Warn(QStringLiteral("The table %1 has %2 records, fewer than twice the interval size (%3). "
                            "Tick \"Analyze entire table\" or choose a smaller interval.")
                 .arg(CurrentTable())
                 .arg(DataForm->record_count)
                 .arg(intervalSize->value()));
        return false;
    }
    std::array<bool, clustering::kItems> flags{};
    // Item i of the features list becomes flag i, so the list must hold at least kItems items.
    for (int i = 0; i < clustering::kItems; ++i)
        flags[i] = features->item(i)->checkState() == Qt::Checked;

    // Reading into a copy means a refused or failed read returns early with the previous analysis
    // still in clusters. The copy only moves into the clusters inside ComputePairDistances.
    CFeatureMatrix staged = clusters.feature_matrix;
    int n = 0;
    try {
        n = ReadInterval(staged, flags);
    } catch (const clustering::Refused& e) {
        Warn(e.text);
        return false;
    } catch (const DbError& e) {
        Warn(QStringLiteral("The syllables could not be read: %1").arg(e.message()));
        return false;
    }
    // In whole-table mode, an empty reading still goes on to the pair computation.
    if (n == 0 && !whole) {
        ui::showMessageAt(QStringLiteral("Could not fine enough data -- try moving the 'time "
                                         "control' to an earlier interval"),
                          100, 140);
        return false;
    }
    // The count asked for, not the count read, is compared with the limit. The box only informs,
    // and the analysis continues.
    const int asked = whole ? DataForm->record_count : intervalSize->value();
    if (asked > clustering::kMaxSyllables)
        ui::messageBox(QStringLiteral("Only the first 19,000 records will be clustered."), kCaption,
                       ui::btnOk, ui::Icon::Information);

    // For example, n = 1000 gives a range of 0 to 10, and StepBar holds the bar at 10 if more
    // steps come.
    prog->setRange(0, n / 101 + 1);
    prog->setValue(0);
    const auto result = clusters.ComputePairDistances(
        std::move(staged), n, flags, float(TreshDist->value()), [this] { StepBar(prog); });
    prog->setValue(0);
    if (result == CSyllableClusters::PairsResult::too_many_pairs) {
        Warn(QStringLiteral("More than 20,000,000 pairs of syllables lie under the distance "
                            "threshold. Lower the distance threshold or the interval size and "
                            "analyze again."));
        return false;
    }
    if (result == CSyllableClusters::PairsResult::no_room) {
        Warn(QStringLiteral("There is not enough memory for the pairs of this interval. Lower the "
                            "distance threshold or the interval size and analyze again."));
        return false;
    }
    // A first round begins with no stored means.
    if (tracer.first_round)
        tracer.ClearFirstRoundMeans();
    ClearAllClick();

    // A fresh analysis offers all its pairs.
    const long long p = (long long)clusters.pair_list.size();
    // The cap keeps the value inside an int. For example, 25,000 pairs give 25 + 1 = 26, and
    // Iterations is set to its maximum so that every pair is offered.
    const int top = int(std::min<long long>(p / 1000 + 1, 1000000000LL));
    Iterations->setMaximum(top);
    Iterations->setValue(top);
    maxClust->setValue(double(p));

    ClusterPairs();
    restart->setEnabled(true);
    repeat->setEnabled(true);
    reset->setEnabled(true);
    // With warnings unticked for the call, ChosenClusterClick asks for no identifier in the middle
    // of an analysis. The user's setting is put back afterwards.
    const bool warn = warnings->isChecked();
    warnings->setChecked(false);
    ChosenClusterClick();
    warnings->setChecked(warn);
    // ShowClusters only sets the flag, and the failure is handled here after the drawing has
    // ended.
    if (step_failed_)
        FinishFailedStep();
    return true;
}

void TclusterIt::ClusterPairs()
{
    const long long p = (long long)clusters.pair_list.size();
    // u is one less than the smaller of maxClust and the pair count. The max with 0 covers an
    // empty pair list, where u is -1. For example, maxClust 5000 with 3000 pairs gives u = 2999
    // and a range of 0 to 3.
    const long long u = std::min<long long>((long long)std::trunc(maxClust->value()), p) - 1;
    prog2->setRange(0, int(std::max(0LL, u) / 1000 + 1));
    prog2->setValue(0);
    clusters.ClusterPairs((long long)std::trunc(maxClust->value()), Limits(),
                          [this] { StepBar(prog2); });
    PlotAllData();
    ShowClusters(true);
}

// Reclusters the pairs already computed, without reading the table again, so changed limits or
// maxClust take effect at once.
void TclusterIt::redoClick()
{
    ClearAllClick();
    ClusterPairs();
    if (step_failed_)
        FinishFailedStep();
}

double TclusterIt::PlotValue(int syllable, int axis) const
{
    // Maps the radio item of an axis to a matrix column. For example, item 2 plots column 3 and
    // item 9 plots column 10.
    static constexpr int columns[10] = {0, 1, 3, 2, 5, 4, 6, 7, 8, 10};
    const int item = (axis == 0 ? featureX : featureY)->itemIndex();
    // With no item chosen, itemIndex is -1, and every syllable plots at 0.
    if (item < 0 || item > 9)
        return 0;
    return clusters.feature_matrix.at(syllable, columns[item]);
}

uint32_t TclusterIt::IdentifierColour(int id) const
{
    // Without an identifier the colour is light grey. Otherwise identifiers cycle through entries
    // 1 to 18, so 18 maps to 18, 19 maps to 1 and 37 maps to 1, and entry 0 is never used here.
    if (id < 1)
        return 0xC0C0C0;
    return colour_table[(id - 1) % 18 + 1];
}

void TclusterIt::PlotAllData()
{
    ClearAllClick();
    const QRgb red = TMarkChart::FromBgr(0x0000FF);
    // Syllables are numbered from 1 in the matrix. In movie mode each is coloured by the
    // identifier stored in its cluster column, otherwise all are red.
    for (int s = 1; s <= clusters.syllables; ++s) {
        QRgb colour = red;
        if (movie_on)
            colour = TMarkChart::FromBgr(IdentifierColour(
                int(std::trunc(clusters.feature_matrix.at(s, clustering::kClusterColumn)))));
        chart3->MarkAt(colour, marker_style, PlotValue(s, 0), PlotValue(s, 1));
    }
    chart3->Redraw();
}

bool TclusterIt::Identifier(int& value)
{
    // Succeeds only for a whole number from 0 to 99 in the cluster name field.
    return clustering::ParseIdentifier(clusterName->text().toStdString(), 0, 99, value);
}

void TclusterIt::ShowClusters(bool write)
{
    prog2->setValue(0);
    chart->Redraw();
    const bool whole = analyze_all->isChecked();
    const int slot_count = showClust->value();
    // One mean vector for each of the first showClust slots, matched against the means stored in
    // the first round.
    std::vector<CClusterTracer::TraceMeans> means(slot_count);
    for (int q = 0; q < slot_count; ++q)
        means[q] = CClusterTracer::FromColumnMeans(clusters.SlotMeans(q));

    bool failed = false;
    // The first round only stores the means of each slot. Later rounds find the slot nearest the
    // stored means, make it the traced cluster, and fail when the match lies outside the
    // tolerance.
    if (tracer.first_round && write) {
        for (int q = 0; q < slot_count; ++q)
            tracer.StoreFirstRound(q, means[q]);
    } else {
        const CClusterTracer::Match match = tracer.Nearest(means);
        if (write) {
            tracer.traced_cluster = match.slot;
            failed = CClusterTracer::Fails(match, tolerance->value());
        }
    }
    int identifier = 0;
    const bool haveIdentifier = Identifier(identifier);
    // A failed step draws as a first round and writes nothing.
    const bool asFirst = tracer.first_round || failed;

    // Groups record numbers by the value they receive, so each value is written in one call after
    // the drawing.
    std::map<int, std::vector<int>> writes;
    // Indexed from 1. Syllables that no shown slot claims are drawn in blue on the residuals
    // chart.
    std::vector<char> shown(clusters.syllables + 1, 0);
    label_counts.fill(0);
    shown_count = 0;
    for (int q = 0; q < slot_count; ++q) {
        int label = q;
        // In interval mode after the first round, only the traced slot takes the chosen cluster's
        // label and colour. Every other slot falls to label 15, which is shown in left_over.
        if (!whole && !asFirst)
            label = q == tracer.traced_cluster ? std::max(0, ChosenCluster->itemIndex()) : 15;
        const QRgb colour = TMarkChart::FromBgr(colour_table[label + 1]);
        int count = 0;
        for (int s : clusters.SlotMembers(q)) {
            ++count;
            shown[s] = 1;
            chart2->MarkAt(colour, marker_style, PlotValue(s, 0), PlotValue(s, 1));
            clustering::WriteCase c;
            c.whole_table = whole;
            // Nothing is written when the step failed or the cluster name is not a valid
            // identifier. WriteValue answers kNoWrite when a record should keep its stored value.
            c.writes = write && !failed && haveIdentifier;
            c.first_round = asFirst;
            c.traced_slot = q == tracer.traced_cluster;
            c.write_permit = writePremit->isChecked();
            c.overwrite = overwriteClusters->isChecked();
            c.stored = int(std::trunc(clusters.feature_matrix.at(s, clustering::kClusterColumn)));
            c.rank = q + rank_base;
            c.identifier = identifier;
            const int value = clustering::WriteValue(c);
            if (value != clustering::kNoWrite)
                writes[value].push_back(
                    int(std::trunc(clusters.feature_matrix.at(s, clustering::kRecnumColumn))));
        }
        shown_count += count;
        label_counts[label] = count;
        (label < 15 ? clust[label] : left_over)->setText(QString::number(count));
    }
    const QRgb blue = TMarkChart::FromBgr(0xFF0000);
    for (int s = 1; s <= clusters.syllables; ++s)
        if (!shown[s])
            chart->MarkAt(blue, marker_style, PlotValue(s, 0), PlotValue(s, 1));

    counter->setText(QString::number(shown_count));
    vectorSize->setText(QString::number(clusters.pair_list.size()));
    prog->setValue(0);
    chart->Redraw();
    chart2->Redraw();
    chart3->Redraw();
    redo->setEnabled(true);
    const int n = clusters.syllables;
    // Residuals are an integer percentage. For example, 200 syllables with 150 shown gives 25, and
    // no syllables gives 100.
    residuals->setText(QString::number(n > 0 ? (n - shown_count) * 100 / n : 100));

    // A write error is shown after the charts are already drawn, and the drawing stays.
    if (!writes.empty() && DataForm) {
        try {
            clustering::WriteClusterValues(*DataForm, CurrentTable(), writes);
        } catch (const clustering::Refused& e) {
            Warn(e.text);
        } catch (const DbError& e) {
            Warn(QStringLiteral("The cluster identifiers were not written: %1").arg(e.message()));
        }
    }
    if (failed)
        step_failed_ = true;
}

void TclusterIt::FinishFailedStep()
{
    // The flag is cleared before StartClick, so the fresh analysis comes back here only if its own
    // drawing fails again. Unticking repeat stops the idle handler from stepping on.
    step_failed_ = false;
    QApplication::beep();
    repeat->setChecked(false);
    resetClick();
    StartClick();
    ui::messageBox(QStringLiteral("Procedure failed: please try again: consider changing distance "
                                  "threshold, or changing the constraints"),
                   kCaption, ui::btnOk);
}

void TclusterIt::ChosenClusterClick()
{
    // With no radio item chosen, slot 0 is traced. When warnings is ticked, the typed text
    // (default "1") replaces the cluster name unchecked.
    tracer.Choose(std::max(0, ChosenCluster->itemIndex()));
    SaveSetting(QStringLiteral("cls_chosenCluster"), tracer.traced_cluster);
    if (warnings->isChecked()) {
        const QString id = ui::inputBox(QStringLiteral("Cluster Identification"),
                                        QStringLiteral("Type cluster identification number "
                                                       "(careful here!)"),
                                        QStringLiteral("1"));
        clusterName->setText(id);
    }
    restart->setEnabled(true);
}

void TclusterIt::restartClick()
{
    // Analyze stays disabled while tracing until reset enables it again.
    Start->setEnabled(false);
    TraceStep();
}

void TclusterIt::resetClick()
{
    tracer.Reset();
    restart->setEnabled(false);
    // Analyze is enabled only with a table open or in whole-table mode.
    Start->setEnabled(table_open_ || analyze_all->isChecked());
}

void TclusterIt::TraceStep()
{
    int identifier = 0;
    // Without a valid identifier, the repeat button is released as well, so the idle handler does
    // not warn again at every pass.
    if (!Identifier(identifier)) {
        repeat->setChecked(false);
        Warn(QStringLiteral("Type the cluster identifier (a whole number from 0 to 99) in "
                            "\"cluster name\" before tracing."));
        return;
    }
    if (!clustering::TraceMayStep(Location->value(), Location->maximum()))
        return;
    // Setting first_round to false makes the drawing compare the slots with the stored means. The
    // interval moves back by one interval size, for example from 5000 to 4000 with size 1000,
    // except once after stay_on_interval was set.
    tracer.first_round = false;
    if (tracer.stay_on_interval)
        tracer.stay_on_interval = false;
    else
        Location->setValue(Location->value() - intervalSize->value());
    StartClick();
}

void TclusterIt::MyIdleHandler(bool& done)
{
    done = true;
    if (repeat->isChecked()) {
        // The test is made before the step, because the step moves Location. Setting done to false
        // asks for another idle pass.
        const bool may = clustering::TraceMayStep(Location->value(), Location->maximum());
        TraceStep();
        // The next step follows at the next pass while the button stays down.
        done = !(may && repeat->isChecked());
        return;
    }
    // Starts the movie timer when the movie is on and the timer is idle.
    if (movie_on && !Timer1->isActive())
        Timer1->start();
}

void TclusterIt::Timer1Timer()
{
    // Stopping the timer makes each tick one-shot, and the idle handler starts the next one.
    Timer1->stop();
    try {
        const int interval = intervalSize->value();
        // Advances by the slide step and wraps to 1 near the end. For example, with a maximum of
        // 10000 and an interval of 1000, 8999 advances and 9000 wraps.
        if (Location->value() < Location->maximum() - interval)
            Location->setValue(Location->value() + slide->value());
        else
            Location->setValue(1);
        CFeatureMatrix staged = clusters.feature_matrix;
        // Reads with the features of the last analysis and keeps the old interval when the reading
        // is empty.
        const int n = ReadInterval(staged, clusters.feature_flags);
        if (n > 0)
            clusters.SetInterval(std::move(staged), n);
        PlotAllData();
    } catch (const std::exception&) {
        // The movie ends here: the idle handler would start the timer again under the box,
        // and every tick would wait for the server and show a box of its own over this one.
        movie_on = false;
        Warn(QStringLiteral("Could not read data!"));
    }
}
