// The Rhythm page: mean distance and period of an outlined interval of either sound and their
// rows in the similarity table, the rhythm spectrum of sound 1 with its chart and text lines;
// and the durations of states of the options page.
#include "explore/ui/exploration.h"

#include "engine/ui/image_control.h"
#include "explore/similarity.h"
#include "processing/option.h"
#include "store/dataform.h"
#include "platform/dialogs.h"
#include "platform/ui/builders.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/pagecontrol.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/windowfit.h"
#include "explore/ui/wait_while.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

// The rhythm chart: dragging zooms the frequency range (mode 0), moves the chart (mode 1) or
// zooms a window (mode 2); a right click shows the whole spectrum again.
class RhythmChartView : public QChartView {
public:
    explicit RhythmChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent)
    {
        SetMode(0);
    }
    // Mode 0 gives a horizontal rubber band (zooms the frequency axis only), mode 2 a rectangular
    // one, and any other value, mode 1 included, none. The drag mode is always NoDrag, so
    // QGraphicsView's own drag never competes with the panning done in the mouse handlers below.
    void SetMode(int mode)
    {
        mode_ = mode;
        setRubberBand(mode == 0   ? QChartView::HorizontalRubberBand
                      : mode == 2 ? QChartView::RectangleRubberBand
                                  : QChartView::NoRubberBand);
        setDragMode(QGraphicsView::NoDrag);
    }
    int Mode() const { return mode_; }

protected:
    // A right click resets the zoom in every mode and is consumed here, so the base class never
    // starts a rubber band for it. In mode 1 a left press starts a pan from the pointer's position
    // instead of reaching the base class.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::RightButton) {
            chart()->zoomReset();
            event->accept();
            return;
        }
        if (mode_ == 1 && event->button() == Qt::LeftButton) {
            last_ = event->position();
            panning_ = true;
            event->accept();
            return;
        }
        // Every other press goes to QChartView, which draws the rubber band of modes 0 and 2.
        QChartView::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (panning_) {
            // The offset since the previous move event; last_ is updated at each step, so each
            // scroll is incremental. Dragging 10 pixels right gives d.x() = 10 and scrolls by -10.
            // x is negated and y is not because the widget's y grows downward while the chart's
            // grows upward, so the plot follows the pointer both ways.
            const QPointF d = event->position() - last_;
            last_ = event->position();
            chart()->scroll(-d.x(), d.y());
            event->accept();
            return;
        }
        QChartView::mouseMoveEvent(event);
    }
    // The release that ends a pan is consumed. So is a right-button release, so the base class
    // gets no release for the press it never saw and adds nothing to the reset.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (panning_) {
            panning_ = false;
            event->accept();
            return;
        }
        if (event->button() == Qt::RightButton) {
            event->accept();
            return;
        }
        QChartView::mouseReleaseEvent(event);
    }

private:
    // One of 0, 1 or 2, as set by SetMode; it decides how a left press is handled.
    int mode_ = 0;
    // True only between a left press in mode 1 and the next release.
    bool panning_ = false;
    // The widget position of the previous pan step.
    QPointF last_;
};

// The p value of a period slider's position, as the similarity threshold slider shows it.
double PValue(int position)
{
    // A value-initialised row. A position that ThresholdForPosition does not accept shows as p =
    // 0.
    explore::ThresholdRow row{};
    return explore::ThresholdForPosition(position, row) ? row.p : 0;
}

// Shown by CalcPeriod with the interval's frame count and the required count appended.
const QString kPeriodTooShort = QStringLiteral(
    "Period calculation requires at least 1s of outlined sound, it is recomendeed to have at "
    "least 3s outlined to obtain a stable estimate");

}  // namespace

// ---------------------------------------------------------------- building

void TForm1::BuildPeriodPages()
{
    // ---- Rhythm: the period panels
    QWidget* body = ui::PageBody(Rhythm);
    body->setMinimumSize(1200, 640);
    auto* periods = ui::Named(new QGroupBox(QStringLiteral("Mean distance and period"), body),
                              "period_panel", {8, 8, 420, 250});
    // Object names and captions of each sound's row; index 0 is sound 1, index 1 is sound 2.
    struct PanelNames {
        const char *calc, *save, *mean, *median, *random;
        QString calc_caption, title;
    };
    const PanelNames names[2] = {
        {"calc_period", "save_period", "meanEuclideanDist", "median_period", "random_period",
         QStringLiteral("Calc"), QStringLiteral("Sound 1")},
        {"calc_period2", "save_period2", "meanEuclideanDist2", "median_period2",
         "random_period2", QStringLiteral("calc"), QStringLiteral("Sound 2")}};
    ui::Label(periods, nullptr, QStringLiteral("Mean distance"), {90, 22, 100, 18});
    ui::Label(periods, nullptr, QStringLiteral("Median (ms)"), {196, 22, 110, 18});
    ui::Label(periods, nullptr, QStringLiteral("Random (ms)"), {310, 22, 110, 18});
    // Row k stands at y = 44 + 34k: sound 1 at 44, sound 2 at 78. Its buttons sit 200 pixels
    // further right, so Calc is at x 8 and 208, under the "Calc sound 1/2" labels at y 184.
    for (int k = 0; k < 2; ++k) {
        PeriodPanel& p = k == 0 ? period1 : period2;
        const PanelNames& N = names[k];
        const int y = 44 + k * 34;
        ui::Label(periods, nullptr, N.title, {8, y + 4, 60, 18});
        p.mean = ui::Number(periods, N.mean, 0, 2, {90, y + 4, 90, 18});
        p.median = ui::Number(periods, N.median, 0, 2, {196, y + 4, 90, 18});
        p.random = ui::Number(periods, N.random, 0, 2, {310, y + 4, 90, 18});
        p.calc = ui::Button(periods, N.calc, N.calc_caption, {8 + k * 200, 200, 90, 26});
        p.save = ui::Button(periods, N.save, QStringLiteral("Save"), {102 + k * 200, 200, 80, 26});
        p.save->setToolTip(QStringLiteral("Save the mean distance and periods in the similarity "
                                          "table"));
    }
    // Nothing is computed yet.
    ClearPeriodPanel(1);
    ClearPeriodPanel(2);
    ui::Label(periods, nullptr, QStringLiteral("Calc sound 1"), {8, 184, 90, 16});
    ui::Label(periods, nullptr, QStringLiteral("calc sound 2"), {208, 184, 90, 16});
    // Checked by default: CalcPeriod goes on past the mean distance to the period.
    period_estimate = ui::Check(periods, "period_estimate", QStringLiteral("Period"), true,
                                {8, 116, 80, 20});
    ui::Label(periods, nullptr, QStringLiteral("reject threshold P"), {96, 112, 120, 16});
    // The handlers are connected only at the end, so each value label is seeded here with the p of
    // its slider's starting position (7 and 5).
    TBperiod = ui::Slider(periods, "TBperiod", 0, 15, 7);
    TBperiod->setGeometry(96, 128, 130, 20);
    ThreshNum2 = ui::Number(periods, "ThreshNum2", PValue(7), 2, {230, 128, 40, 18});
    ui::Label(periods, nullptr, QStringLiteral("accept threshold P"), {96, 148, 120, 16});
    TBperThresh = ui::Slider(periods, "TBperThresh", 0, 15, 5);
    TBperThresh->setGeometry(96, 164, 130, 20);
    ThreshNum3 = ui::Number(periods, "ThreshNum3", PValue(5), 2, {230, 164, 40, 18});

    // ---- Rhythm: the spectrum of sound 1
    rhythm_range = ui::Radio(body, "rhythm_range", QStringLiteral("Frequency range"),
                             {QStringLiteral("0-3Hz"), QStringLiteral("0-8Hz"),
                              QStringLiteral("0-80Hz")},
                             1);
    rhythm_range->setGeometry(440, 8, 120, 96);
    rhythm_feature = ui::Radio(body, "rhythm_feature", QStringLiteral("feature"),
                               {QStringLiteral("Amplitude"), QStringLiteral("Pitch"),
                                QStringLiteral("Goodness of pitch"), QStringLiteral("Mean freq."),
                                QStringLiteral("Principal contour"), QStringLiteral("FM"),
                                QStringLiteral("AM"), QStringLiteral("Entropy"),
                                QStringLiteral("Continuity_f"), QStringLiteral("Continuity_t")},
                               0, 2);
    rhythm_feature->setGeometry(566, 8, 300, 140);
    rhythm_filter = ui::Radio(body, "rhythm_filter", QStringLiteral("filter"),
                              {QStringLiteral("none"), QStringLiteral("highpass")}, 1);
    rhythm_filter->setGeometry(872, 8, 110, 72);
    calc_rhythm = ui::Button(body, "calc_rhythm", QStringLiteral("Calc Rhythm"),
                             {872, 88, 110, 28});
    calc_rhythm->setEnabled(false);
    print_rhythm = ui::Check(body, "print_rhythm", QStringLiteral("Print data"), true,
                             {872, 122, 110, 20});
    // The indices 0, 1 and 2 are RhythmChartView's modes; zoomClick passes the index through
    // unchanged.
    zoom = ui::Radio(body, "zoom", QString(),
                     {QStringLiteral("zoom"), QStringLiteral("pan"), QStringLiteral("zoom wind")},
                     0);
    zoom->setGeometry(988, 8, 120, 84);

    // The series is attached to both axes, so calc_rhythmClick can rescale it by setting the axes'
    // ranges.
    auto* chart = new QChart;
    chart->legend()->hide();
    rhythm_series = new QLineSeries;
    rhythm_series->setPen(QPen(QColor(255, 0, 0), 1));
    chart->addSeries(rhythm_series);
    auto* x = new QValueAxis;
    x->setTitleText(QStringLiteral("Hz"));
    auto* y = new QValueAxis;
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    rhythm_series->attachAxis(x);
    rhythm_series->attachAxis(y);
    rhythm_chart = ui::Named(new RhythmChartView(chart, body), "rhythm_chart",
                             {440, 154, 756, 300});
    // Hidden until the first spectrum is computed.
    rhythm_chart->hide();
    rhythm_data = ui::Named(new QPlainTextEdit(body), "rhythm_data", {8, 460, 1160, 170});
    rhythm_data->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Three tool buttons for the text box below, stored through pointers into copy13, cut13 and
    // paste13 before the handlers use them. Each shows its hint's first letter in upper case, so
    // copy and cut both read "C" and the tooltip tells them apart.
    const char* const clip_names[3] = {"copy13", "cut13", "paste13"};
    const char* const clip_hints[3] = {"copy", "cut", "paste"};
    QToolButton** clip[3] = {&copy13, &cut13, &paste13};
    for (int k = 0; k < 3; ++k) {
        auto* b = ui::Named(new QToolButton(body), clip_names[k], {1172, 460 + k * 30, 26, 26});
        b->setText(QString(QLatin1String(clip_hints[k])).left(1).toUpper());
        b->setToolTip(QLatin1String(clip_hints[k]));
        *clip[k] = b;
    }

    // ---- the options page: durations of states
    QWidget* options_body = ui::PageBody(options);
    // Under the analysis settings' right columns, clear of them and of the pitch method.
    options_body->setMinimumSize(1000, 694);
    auto* states = ui::Named(new QGroupBox(QStringLiteral("Duration of states"), options_body),
                             "states_panel", {740, 250, 420, 440});
    ui::Label(states, nullptr, QStringLiteral("State transition threshold"), {8, 22, 200, 18});
    // Position 25 with label 2.5 matches the fallback in state_transition_TBChange: position ×
    // 0.1.
    state_transition_TB = ui::Slider(states, "state_transition_TB", 0, 100, 25);
    state_transition_TB->setGeometry(8, 40, 200, 20);
    state_transition_Num = ui::Number(states, "state_transition_Num", 2.5, 1, {212, 40, 60, 20});
    ui::Label(states, nullptr, QStringLiteral("Mismatches to reject"), {8, 66, 200, 18});
    // Range 1 to 20; the label starts at the slider's starting position, 10.
    missmatchesTb = ui::Slider(states, "missmatchesTb", 1, 20, 10);
    missmatchesTb->setGeometry(8, 84, 200, 20);
    missmatchesNum = ui::Number(states, "missmatchesNum", 10, 0, {212, 84, 60, 20});
    calcnote = ui::Button(states, "calcnote", QStringLiteral("Calc Durations"), {8, 112, 120, 26});
    smoothy = ui::Check(states, "smoothy", QStringLiteral("smooth"), true, {140, 114, 100, 22});
    Memo1 = ui::Named(new QPlainTextEdit(states), "Memo1", {8, 146, 404, 286});

    // The other pages are built before any handler is connected, so setting their starting values
    // triggers none of the handlers below.
    BuildViewerControls();
    BuildFeatureSpacePage();

    // ---- the handlers
    connect(period1.calc, &QPushButton::clicked, this, [this] { calc_periodClick(); });
    connect(period2.calc, &QPushButton::clicked, this, [this] { calc_period2Click(); });
    connect(period1.save, &QPushButton::clicked, this, [this] { save_periodClick(); });
    connect(period2.save, &QPushButton::clicked, this, [this] { save_period2Click(); });
    connect(TBperiod, &QSlider::valueChanged, this, [this] { PeriodSliderChange(TBperiod); });
    connect(TBperThresh, &QSlider::valueChanged, this,
            [this] { PeriodSliderChange(TBperThresh); });
    connect(calc_rhythm, &QPushButton::clicked, this, [this] { calc_rhythmClick(); });
    connect(zoom, &RadioGroup::itemClicked, this, [this] { zoomClick(); });
    connect(copy13, &QToolButton::clicked, this, [this] { copy13Click(); });
    connect(cut13, &QToolButton::clicked, this, [this] { cut13Click(); });
    connect(paste13, &QToolButton::clicked, this, [this] { paste13Click(); });
    connect(calcnote, &QPushButton::clicked, this, [this] { calcnoteClick(); });
    connect(state_transition_TB, &QSlider::valueChanged, this,
            [this] { state_transition_TBChange(); });
    connect(missmatchesTb, &QSlider::valueChanged, this, [this] { missmatchesTbChange(); });
    // Only when the options object exists; FollowOptionsStates then moves these sliders to its
    // positions.
    if (option)
        connect(option, &Toption::controlsChanged, this, [this] { FollowOptionsStates(); });
    connect(smoothy, &QCheckBox::toggled, this, [this] { smoothyClick(); });
}

// ---------------------------------------------------------------- period

explore::FrameFeatures TForm1::PeriodFeatures(int sound) const
{
    // sound is 0 or 1 here. count is the shortest of sound_frames and the four normalised vectors,
    // capped at frames + 1, with negative frames taken as 0. For example, vectors of 500 and
    // frames = 300 give count = 301. Features that fail Valid() get count 0, so callers test
    // Valid() alone.
    const FeatureRefs& r = sound == 0 ? features1 : features2;
    const CKX_FeatureCalc& e = sound == 0 ? calc1 : calc2;
    explore::FrameFeatures f;
    f.pitch = r.pitch_norm;
    f.FM = r.FM_norm;
    f.entropy = r.entropy_norm;
    f.goodness = r.goodness_norm;
    f.sound = sound == 0 ? sound_flags1 : sound_flags2;
    size_t count = e.sound_frames.size();
    for (const std::vector<float>* v : {&e.pitch_norm, &e.FM_norm, &e.entropy_norm,
                                        &e.goodness_norm})
        count = std::min(count, v->size());
    const int frames = sound == 0 ? frames1 : frames2;
    f.count = static_cast<int>(std::min<size_t>(count, static_cast<size_t>(std::max(frames, 0)) + 1));
    if (!f.Valid())
        f.count = 0;
    return f;
}

// The guard object lives for the whole computation and ends with the scope.
void TForm1::calc_periodClick()
{
    WaitWhile wait(this);
    CalcPeriod(0);
}

void TForm1::calc_period2Click()
{
    WaitWhile wait(this);
    CalcPeriod(1);
}

// Unlike CalcPeriod and SavePeriodRow, sound is 1 or 2 here. Resetting the result clears computed,
// so Save refuses until a new Calc.
void TForm1::ClearPeriodPanel(int sound)
{
    PeriodPanel& panel = sound == 1 ? period1 : period2;
    for (NumLabel* label : {panel.mean, panel.median, panel.random})
        label->clearValue();
    (sound == 1 ? period_result1 : period_result2) = PeriodResult{};
}

// Each refusal is written to result.refusal before returning early. SavePeriodRow then reports
// that reason instead of storing zeros.
void TForm1::CalcPeriod(int sound)
{
    PeriodPanel& panel = sound == 0 ? period1 : period2;
    PeriodResult& result = sound == 0 ? period_result1 : period_result2;
    // The panel shows what this Calc finds and nothing of an earlier one (of another interval
    // or sound): a Calc that gives no period leaves its labels empty.
    ClearPeriodPanel(sound + 1);
    const QString number = QString::number(sound + 1);
    const int a = sound == 0 ? start1 : start2;
    const int b = sound == 0 ? end1 : end2;
    const double ms = (sound == 0 ? calc1 : calc2).ms_per_frame;
    // The interval by the file's frames: a page's columns start at the page's first frame.
    const int offset = PageOffset(sound + 1);
    // Set before any check, so a refused Calc still marks this interval as tried, and Save gives
    // its reason rather than "click Calc first". For example, offset 1000, a = 20 and b = 400
    // store 1020 and 1400, and start_ms = 1020 × ms.
    result.computed = true;
    result.start = offset + a;
    result.end = offset + b;
    result.start_ms = result.start * ms;

    if (!(sound == 0 ? sound1_loaded : sound2_loaded)) {
        result.refusal = QStringLiteral("sound %1 is not open").arg(number);
        ui::showMessage(QStringLiteral("Please open sound %1 and try again").arg(number));
        return;
    }
    const explore::FrameFeatures f = PeriodFeatures(sound);
    if (!f.Valid()) {
        // An empty recording, or one shorter than a frame's advance: the run made no frame.
        result.refusal = QStringLiteral("sound %1 is too short for one frame").arg(number);
        ui::showMessage(QStringLiteral("Sound %1 is too short for one frame: there is nothing "
                                       "to compute a period of.")
                            .arg(number));
        return;
    }

    // 1. The mean distance.
    const double mean = explore::MeanDistance(f, a, b);
    // The mean is taken on the page's own frames a..b, the ones the features are indexed by.
    panel.mean->setValue(mean);
    result.has_mean = true;
    result.mean = mean;

    // 2 - 5. The period and its baseline.
    if (!period_estimate->isChecked())
        return;
    // Both thresholds come from the sliders' current positions.
    const double reject = explore::PeriodThreshold(TBperiod->value());
    const double accept = explore::PeriodThreshold(TBperThresh->value());
    // The interval's length in frames.
    const int length = b - a;
    if (length < explore::kPeriodLeastFrames) {
        result.refusal = QStringLiteral("the outlined interval holds %1 frames, and a period "
                                        "needs %2")
                             .arg(length)
                             .arg(explore::kPeriodLeastFrames);
        QString text = kPeriodTooShort
                       + QStringLiteral("\nThe outlined interval holds %1 frames; a period "
                                        "needs %2.")
                             .arg(length)
                             .arg(explore::kPeriodLeastFrames);
        // A page too short for any such interval (the last page of a sound): the sound opened
        // whole gives one.
        const int page_outline = (sound == 0 ? frames1 : frames2) - 2;
        // The longest interval a page allows is taken as its frame count less two. When even that
        // is below the required count, the message points to opening the whole file.
        if ((sound == 0 ? pagination1 : pagination2)
            && page_outline < explore::kPeriodLeastFrames)
            text += QStringLiteral(" No interval of this page is that long: open the sound "
                                   "whole (\"full file\" in the open-sound dialog) to outline "
                                   "one.");
        ui::messageBox(text, QStringLiteral("Period"), ui::btnOk);
        return;
    }
    // With no frame marked as sound inside a..b, no period is sought.
    if (!explore::HasSoundFrame(f, a, b)) {
        // The walks would compare windows of the noise floor only: what they gave was no
        // period of the song.
        result.refusal = QStringLiteral("the outlined interval holds no sound");
        ui::messageBox(QStringLiteral("The outlined interval of sound %1 holds no sound (no "
                                      "frame is marked as sound at the present thresholds): "
                                      "there is no period to find.")
                           .arg(number),
                       QStringLiteral("Period"), ui::btnOk);
        return;
    }
    // panel.calc is not TBperiod, so this refreshes only ThreshNum3, the accept threshold's label.
    PeriodSliderChange(panel.calc);
    // The generator the random starts are drawn from is obtained for the interval a..b.
    std::mt19937 generator = period_generator(a, b);
    const explore::PeriodRun run = explore::WalkPeriods(f, a, b, reject, accept, generator);
    // Turns the walks' frame counts into milliseconds with this sound's ms per frame.
    const explore::PeriodValues v = explore::SummarisePeriods(run, ms);
    if (!v.found) {
        // Too many starts never left their window and came back to it (a lone burst in noise):
        // there is no period to show, and -1 would read, and be stored, as one.
        result.refusal = QStringLiteral("no period was found in the outlined interval");
        ui::messageBox(QStringLiteral("No period was found in the outlined interval of sound "
                                      "%1: %2 of %3 random starts did not move away from "
                                      "their window and come back to it.")
                           .arg(number)
                           .arg(run.failures)
                           .arg(run.failures + run.successes),
                       QStringLiteral("Period"), ui::btnOk);
        return;
    }
    // Reached only when a period was found, so the labels never show -1.
    panel.median->setValue(v.median_period);
    panel.random->setValue(v.random_period);
    result.has_period = true;
    result.median = v.median_period;
    result.random = v.random_period;
}

// Any sender other than TBperiod, calc buttons included, updates the accept label.
void TForm1::PeriodSliderChange(QObject* sender)
{
    // They change no similarity threshold.
    if (sender == TBperiod)
        ThreshNum2->setValue(PValue(TBperiod->value()));
    else
        ThreshNum3->setValue(PValue(TBperThresh->value()));
}

void TForm1::save_periodClick()
{
    SavePeriodRow(0);
}

void TForm1::save_period2Click()
{
    SavePeriodRow(1);
}

// Checked in this order: the sound is open, the last Calc covered exactly the present outline,
// that Calc was not refused, and a data form exists.
void TForm1::SavePeriodRow(int sound)
{
    // The row holds what the sound's labels show: the last Calc of the outlined interval.
    const PeriodResult& r = sound == 0 ? period_result1 : period_result2;
    const int offset = PageOffset(sound + 1);
    const int a = offset + (sound == 0 ? start1 : start2);
    const int b = offset + (sound == 0 ? end1 : end2);
    if (!(sound == 0 ? sound1_loaded : sound2_loaded)) {
        ui::showMessage(QStringLiteral("No period was saved: sound %1 is not open.")
                            .arg(sound + 1));
        return;
    }
    // The outline is compared in the file's frames. Moving it after Calc (10-500 becoming 10-520),
    // or changing page, changes start or end and refuses the save.
    if (!r.computed || r.start != a || r.end != b) {
        ui::showMessage(QStringLiteral("Please click Calc first: nothing was computed on the "
                                       "outlined interval of this sound"));
        return;
    }
    if (!r.refusal.isEmpty()) {
        // Stored, its period columns would hold 0 as a period the labels do not show.
        QString text = QStringLiteral("No period was saved: %1.").arg(r.refusal);
        if (r.has_mean)
            text += QStringLiteral(" Uncheck \"Period\" and click Calc to save the mean "
                                   "distance alone.");
        ui::showMessage(text);
        return;
    }
    if (!DataForm)
        return;
    // Only this sound's name and start columns are filled; the other sound's are left as the row
    // type leaves them.
    SimilarityScoreRow row;
    if (sound == 0) {
        row.song1 = s1.name->text();
        row.start1 = static_cast<float>(r.start_ms);
    } else {
        row.song2 = s2.name->text();
        row.start2 = static_cast<float>(r.start_ms);
    }
    row.similarity = static_cast<float>(r.mean);
    // The int columns take the periods rounded; a mean distance computed alone ("Period"
    // unchecked) leaves them at their 0.
    if (r.has_period) {
        // Rounded to the nearest whole number: 123.6 ms is stored as 124.
        row.period = static_cast<int>(std::lround(r.median));
        row.random_period = static_cast<int>(std::lround(r.random));
    }
    try {
        // A database failure is shown with the server's message and ends the save without the
        // beep.
        DataForm->SaveSimilarityScore(row, {});
    } catch (const platform::db::DbError& e) {
        ui::showMessage(QStringLiteral("The period could not be saved: ") + e.message());
        return;
    }
    // The beep is the only sign that the row was stored.
    QApplication::beep();
}

// ---------------------------------------------------------------- rhythm spectrum

void TForm1::calc_rhythmClick()
{
    // The spectrum is of sound 1 only; with no sound 1 open the click does nothing.
    if (!sound1_loaded)
        return;
    const int range_index = rhythm_range->itemIndex();
    const explore::RhythmRange range = explore::RhythmRangeOf(range_index);
    const float* values = calc1.RhythmSpectrum(range_index, rhythm_feature->itemIndex(),
                                               rhythm_filter->itemIndex());
    // A null buffer or a range without bins gives a message and leaves the chart as it was.
    if (!values || range.bins <= 0) {
        ui::showMessage(QStringLiteral("The rhythm spectrum could not be computed for this "
                                       "sound"));
        return;
    }
    const double advance = calc1.ms_per_frame;
    QList<QPointF> points;
    points.reserve(range.bins);
    // Bin 0 is plotted as (0, 0), not from values[0]. Bins 1 to bins - 1 follow. last ends as the
    // final bin's frequency and becomes the x axis's top; with a single bin it stays 0 and the
    // axis runs 0 to 1.
    points.append(QPointF(0, 0));
    float last = 0;
    double top = 0;
    for (int b = 1; b < range.bins; ++b) {
        last = explore::RhythmFrequency(b, advance);
        points.append(QPointF(last, values[b]));
        // top is the largest plotted value. If none is above 0, the y axis runs 0 to 1.
        top = std::max(top, static_cast<double>(values[b]));
    }
    rhythm_series->replace(points);
    if (print_rhythm->isChecked())
        rhythm_data->appendPlainText(explore::RhythmBlockLine(values, range));
    QChart* chart = rhythm_chart->chart();
    // Shown before its ranges change, so that the axes take the room their new labels need.
    rhythm_chart->show();
    // The earlier zoom or pan is undone before the new ranges are set, so they apply to the whole
    // spectrum.
    chart->zoomReset();
    const auto axes_x = chart->axes(Qt::Horizontal);
    const auto axes_y = chart->axes(Qt::Vertical);
    if (!axes_x.isEmpty())
        axes_x.first()->setRange(0, last > 0 ? last : 1);
    if (!axes_y.isEmpty()) {
        // Whole numbers once the values are large: labels short enough to stand whole.
        if (auto* values = qobject_cast<QValueAxis*>(axes_y.first()))
            values->setLabelFormat(top >= 100 ? QStringLiteral("%.0f") : QStringLiteral("%.2f"));
        axes_y.first()->setRange(0, top > 0 ? top : 1);
    }
    // The layout is recomputed so the axes take the width their new labels need.
    chart->layout()->invalidate();
}

void TForm1::zoomClick()
{
    // rhythm_chart was created as a RhythmChartView in BuildPeriodPages, which is what makes this
    // cast valid.
    static_cast<RhythmChartView*>(rhythm_chart)->SetMode(zoom->itemIndex());
}

void TForm1::copy13Click()
{
    // Selecting everything first makes copy and cut take the whole text, not just a selection; cut
    // leaves the box empty.
    rhythm_data->selectAll();
    rhythm_data->copy();
}

void TForm1::cut13Click()
{
    rhythm_data->selectAll();
    rhythm_data->cut();
}

void TForm1::paste13Click()
{
    // Pastes at the cursor, or over any selection.
    rhythm_data->paste();
}

// ---------------------------------------------------------------- durations of states

void TForm1::calcnoteClick()
{
    // Switches to the options page, whose text box shows the counts.
    DurationOfStates();
    display->setCurrentPage(options);
}

void TForm1::DurationOfStates()
{
    // Sound 1 only. It returns without a message when the sound is not open or its features are
    // invalid.
    const explore::FrameFeatures f = PeriodFeatures(0);
    if (!sound1_loaded || !f.Valid())
        return;
    // The threshold is read from the label, which state_transition_TBChange keeps in step with the
    // slider.
    const float T = static_cast<float>(state_transition_Num->value());
    const std::vector<int> counts =
        explore::DurationOfStates(f, frames1, T, missmatchesTb->value());
    // No counts, no output. Otherwise the counts are appended as one block, one count per line.
    if (counts.empty())
        return;
    QStringList lines;
    lines.reserve(static_cast<int>(counts.size()));
    for (int c : counts)
        lines << QString::number(c);
    Memo1->appendPlainText(lines.join(QLatin1Char('\n')));
}

void TForm1::state_transition_TBChange()
{
    // The threshold is the Options window's: its slider takes the position and its handler sets
    // the threshold and the label there. Before, this slider set the threshold and that label
    // while the Options slider stayed where it was.
    if (option)
        option->state_transition_TB.setPosition(state_transition_TB->value());
    // Without an options object the label is position × 0.1: 25 gives 2.5.
    state_transition_Num->setValue(option ? option->state_transition_Num
                                          : state_transition_TB->value() * 0.1);
    // Both sounds are offered a redraw, since the setting applies to each.
    OfferDisplayUpdate(1);
    OfferDisplayUpdate(2);
}

void TForm1::missmatchesTbChange()
{
    // The label shows the slider's position unchanged.
    missmatchesNum->setValue(missmatchesTb->value());
    if (option)
        option->missmatchesTb.setPosition(missmatchesTb->value());
    OfferDisplayUpdate(1);
    OfferDisplayUpdate(2);
}

void TForm1::FollowOptionsStates()
{
    // Each slider stands where the Options window's does (one range); a move runs its handler.
    if (!option)
        return;
    // setValue emits valueChanged only when the position differs, so a slider already in place
    // runs no handler.
    state_transition_TB->setValue(option->state_transition_TB.position());
    missmatchesTb->setValue(option->missmatchesTb.position());
}

void TForm1::smoothyClick()
{
    // The smooth box follows this one, and each sound is offered a redraw.
    smooth->setChecked(smoothy->isChecked());
    OfferDisplayUpdate(1);
    OfferDisplayUpdate(2);
}
