// The "Segmented comparisons" page: two outlined syllables compared by their summary measures
// and by the distributions of six features, with the two sonograms one above the other so
// that the user can slide them into alignment.
#include "explore/ui/exploration.h"

#include "engine/ui/image_control.h"
#include "platform/dialogs.h"
#include "platform/ui/builders.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/pagecontrol.h"
#include "platform/ui/reportlist.h"
#include "processing/option.h"
#include "store/dataform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

using platform::db::DbError;

namespace {

// Names of each sound's statistics labels: row 0 is sound 1 and row 1 is sound 2. Index 0 is
// duration, then a mean and a variance for pitch, FM, entropy, goodness and peak frequency.
// SegmentedComparison depends on this order: index k from 1 reads feature array (k-1)/2, and an
// odd k gives the mean while an even k gives the variance. For example, k=6 reads array 2
// (entropy) and gives its variance.
const char* const kMeasureNames[2][11] = {
    {"durationL", "pitchAvgL", "pitchVarL", "FMAvgL", "FMVarL", "entAvgL", "entVarL",
     "pgoodAvgL", "pgoodVarL", "peakFreqAvgL", "peakFreqVarL"},
    {"duration2L", "pitch2AvgL", "pitch2VarL", "FM2AvgL", "FM2VarL", "ent2AvgL", "ent2VarL",
     "pgood2AvgL", "pgood2VarL", "peakFreq2AvgL", "peakFreq2VarL"}};

}  // namespace

// Lays the page out at fixed pixel positions on the body that holds comparison_view. It takes over
// show_song2 as sound 2's box and wires the pictures, the scroll bar, the score panel and the
// buttons to the handlers further down.
void TForm1::BuildComparisonPage()
{
    QWidget* body = comparison_view->parentWidget();
    body->setMinimumSize(1200, 600);
    per_sound2->setGeometry(1190, 590, 4, 4);
    ScrollBox7 = ui::Named(new QWidget(body), "ScrollBox7", {8, 8, 1180, 150});
    comp_sound1 = ui::Named(new NameLabel(ScrollBox7), "comp_sound1", {4, 130, 400, 18});
    Image6 = ui::Named(new TImageControl(ScrollBox7), "Image6", {0, 0, 1000, 128});
    // The box of sound 2 moves here from the Similarity page.
    show_song2->setParent(body);
    show_song2->setGeometry(8, 162, 1180, 150);
    comp_sound2 = ui::Named(new NameLabel(show_song2), "comp_sound2", {4, 130, 400, 18});
    Image7 = ui::Named(new TImageControl(show_song2), "Image7", {0, 0, 1000, 128});
    // A press on a picture outlines its sound as a press on the sound's own image does; a
    // press beside it slides it.
    for (TImageControl* im : {Image6, Image7}) {
        im->SetStretch(true);
        connect(im, &TImageControl::mouseDown, this,
                [this, im](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
                    // Keyboard modifiers are dropped; only the button and the position reach the
                    // sound's own handler.
                    im == Image6 ? Image1MouseDown(b, x, y) : Image2MouseDown(b, x, y);
                });
    }
    // Mouse tracking delivers moves with no button held, which eventFilter needs to slide a
    // picture while "smooth tracking" is checked.
    for (QWidget* box : {ScrollBox7, show_song2}) {
        box->setMouseTracking(true);
        box->installEventFilter(this);
    }
    // A sonogram wider than its box is scrolled into view, both pictures together.
    comparison_scroll = ui::Named(new QScrollBar(Qt::Horizontal, body), "comparison_scroll",
                                  {8, 314, 1180, 16});
    // The range stays empty until UpdateComparisonScroll measures the pictures.
    comparison_scroll->setRange(0, 0);
    connect(comparison_scroll, &QScrollBar::valueChanged, this,
            [this](int value) { ScrollComparison(value); });
    // The filter on the pictures themselves recomputes the scroll range whenever a picture is
    // moved or resized.
    for (TImageControl* im : {Image6, Image7})
        im->installEventFilter(this);

    ks_panel = ui::Named(new QWidget(body), "ks_panel", {8, 332, 1180, 92});
    ui::Label(ks_panel, nullptr, QStringLiteral("Score:"), {4, 4, 50, 20});
    syll_Score = ui::Number(ks_panel, "syll_Score", 0, 0, {56, 4, 50, 20});
    ui::Label(ks_panel, nullptr, QStringLiteral("KS all:"), {120, 4, 56, 20});
    ks_all = ui::Number(ks_panel, "ks_all", 0, 3, {178, 4, 56, 20});
    struct Ks {
        NumLabel** label;
        const char* name;
        const char* caption;
    };
    // Each entry holds the address of the form's field, so the loop below both creates the label
    // and stores it. Columns are 150 pixels apart: with k=5 the caption starts at 1000 and the
    // number at 1086, ending at 1142 inside the 1180-wide panel.
    const Ks ks[6] = {{&ks_pitch, "ks_pitch", "pitch:"},     {&ks_entropy, "ks_entropy", "entropy:"},
                      {&ks_FM, "ks_FM", "FM:"},              {&ks_Amplitude, "ks_Amplitude", "amplitude:"},
                      {&ks_peak, "ks_peak", "mean freq.:"},  {&ks_goodness, "ks_goodness", "goodness:"}};
    for (int k = 0; k < 6; ++k) {
        ui::Label(ks_panel, nullptr, QLatin1String(ks[k].caption), {250 + k * 150, 4, 84, 20});
        *ks[k].label = ui::Number(ks_panel, ks[k].name, 0, 3, {336 + k * 150, 4, 56, 20});
    }
    // This has to come after the loop, because the six KS fields are set only there.
    for (NumLabel* label : {syll_Score, ks_all, ks_pitch, ks_entropy, ks_FM, ks_Amplitude, ks_peak,
                            ks_goodness})
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    calc_KS = ui::Check(ks_panel, "calc_KS", QStringLiteral("Calculate KS statistic"), false,
                        {4, 32, 180, 20});
    smoothi = ui::Check(ks_panel, "smoothi", QStringLiteral("smooth tracking"), false,
                        {190, 32, 140, 20});
    saveScoreSegm = ui::Button(ks_panel, "saveScoreSegm", QStringLiteral("Save score"),
                               {340, 30, 100, 26});
    BitBtn18 = ui::Button(ks_panel, "BitBtn18", QStringLiteral("delete all recs. "),
                          {446, 30, 110, 26});
    BitBtn31 = ui::Button(ks_panel, "BitBtn31", QStringLiteral("?"), {562, 30, 30, 26});
    align = ui::Check(ks_panel, "align", QStringLiteral("align segments"), false,
                      {600, 32, 140, 20});
    StaticText67 = ui::Label(ks_panel, "StaticText67",
                             QStringLiteral("Outline a syllable on each sonogram to score it"),
                             {750, 32, 420, 20});
    // eventFilter handles a press on this prompt as a press on sound 1's picture.
    StaticText67->installEventFilter(this);
    ui::Label(ks_panel, nullptr, QStringLiteral("Comments:"), {4, 66, 80, 20});
    comparison_comments = ui::Edit(ks_panel, "comparison_comments", {}, {84, 64, 400, 22});
    comparison_view->setGeometry(8, 426, 1180, 134);
    // copy_comparison may be absent, in which case the bar below the list is left where it is.
    if (QWidget* bar = copy_comparison ? copy_comparison->parentWidget() : nullptr)
        bar->setGeometry(8, 562, 1180, 28);

    connect(saveScoreSegm, &QPushButton::clicked, this, [this] { saveScoreSegmClick(); });
    connect(BitBtn18, &QPushButton::clicked, this, [this] { delete_similarity_recsClick(); });
    connect(BitBtn31, &QPushButton::clicked, this, [this] { BitBtn31Click(); });
    connect(Combined, &ui::Page::entered, this, [this] { CombinedEnter(); });
}

// Each time the page is entered, KS calculation is switched on. Names and pictures are copied from
// the two sound pages, and each copy is sized to its sonogram's full width by 128 rows. A sonogram
// wider than the 1180-pixel box then overhangs it, and UpdateComparisonScroll widens the bar's
// range to match.
void TForm1::CombinedEnter()
{
    calc_KS->setChecked(true);
    comp_sound1->setText(s1.name->text());
    comp_sound2->setText(s2.name->text());
    Image6->SetPicture(s1.image->Picture());
    Image7->SetPicture(s2.image->Picture());
    Image6->resize(s1.image->Picture().width(), 128);
    Image7->resize(s2.image->Picture().width(), 128);
    UpdateComparisonScroll();
}

// sound 1 goes to Image6 and any other value to Image7. A null picture leaves the copy unchanged.
// The copy keeps its height and takes the picture's width.
void TForm1::CopyOutlinedPicture(int sound)
{
    // The comparison page shows the picture with its outline (the feature space takes its
    // picture when it is entered).
    TImageControl* copy = sound == 1 ? Image6 : Image7;
    const QImage& picture = S(sound).c.image->Picture();
    if (!copy || picture.isNull())
        return;
    copy->SetPicture(picture);
    copy->resize(picture.width(), copy->height());
    UpdateComparisonScroll();
}

// Before falling through to the base class, this routes four cases: a press on an empty templates
// list; a press on the prompt label; moves and resizes of the comparison pictures; and presses,
// double clicks and tracked moves inside the two comparison boxes.
bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == templates && event->type() == QEvent::MouseButtonPress
        && templates->count() == 0) {
        // templatesChange runs with -1 and the press is consumed.
        templatesChange(-1);
        return true;
    }
    if (watched == StaticText67 && event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        const QPoint at = press->position().toPoint();
        Image1MouseDown(press->button(), at.x(), at.y());
        return true;
    }
    // comparison_scrolling is set while ScrollComparison moves the pictures, so those moves do not
    // start a second range update from inside the first.
    if ((watched == Image6 || watched == Image7) && !comparison_scrolling
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        UpdateComparisonScroll();
    TImageControl* image = watched == ScrollBox7 ? Image6 : watched == show_song2 ? Image7 : nullptr;
    if (image) {
        // A double click in either box toggles smooth tracking on or off.
        if (event->type() == QEvent::MouseButtonDblClick) {
            smoothi->setChecked(!smoothi->isChecked());
            return true;
        }
        const bool press = event->type() == QEvent::MouseButtonPress;
        const bool move = event->type() == QEvent::MouseMove && smoothi->isChecked();
        if (press || move) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            // A press on the picture itself outlines (its own handler ran); it does not slide.
            if (press && image->geometry().contains(at))
                return true;
            const int x = at.x();
            // The picture's left edge jumps to the pointer's x in box coordinates. For example, a
            // press at x=300 puts Image7 at 300. The resulting Move event then updates the scroll
            // range. A press is consumed, while a tracked move is still passed on.
            image->move(x, image->y());
            return press;
        }
    }
    return TModuleWindow::eventFilter(watched, event);
}

// Finds the span the pictures would occupy with the bar at 0 (each picture's x plus
// comparison_offset) and makes every part of that span reachable. Example: with a 1180-wide box
// and a 3000-wide Image6 at x=0 and offset 0, the range is 0..1820. Sliding Image7 to x=-200 makes
// it -200..1820. left never exceeds 0 and right never falls below the box width, so the range
// cannot be inverted.
void TForm1::UpdateComparisonScroll()
{
    if (!comparison_scroll)
        return;
    // Where the pictures lie when the bar stands at 0; the bar reaches every part of them.
    int left = 0, right = ScrollBox7->width();
    for (TImageControl* im : {Image6, Image7}) {
        if (im->Picture().isNull())
            continue;
        left = std::min(left, im->x() + comparison_offset);
        right = std::max(right, im->x() + comparison_offset + im->width());
    }
    // The blocker stops setRange's clamping from emitting valueChanged. Any change of value is
    // then applied once, explicitly, below.
    const QSignalBlocker quiet(comparison_scroll);
    comparison_scroll->setRange(left, right - ScrollBox7->width());
    comparison_scroll->setPageStep(ScrollBox7->width());
    comparison_scroll->setSingleStep(20);
    // A range that no longer holds the bar's value moves the pictures with it.
    if (comparison_scroll->value() != comparison_offset)
        ScrollComparison(comparison_scroll->value());
}

void TForm1::ScrollComparison(int value)
{
    // The pictures move opposite to the bar. Moving from 0 to 100 shifts them left by 100, which
    // is why UpdateComparisonScroll adds the offset back to find their resting place.
    const int shift = comparison_offset - value;
    // The offset is recorded before the zero-shift return, so it always matches the bar.
    comparison_offset = value;
    if (shift == 0)
        return;
    comparison_scrolling = true;
    for (TImageControl* im : {Image6, Image7})
        im->move(im->x() + shift, im->y());
    comparison_scrolling = false;
}

// Produces the summary-measure score and six KS statistics for the two outlined intervals, then
// writes them as row comparison_row of the comparison list.
void TForm1::SegmentedComparison()
{
    // Run by a completed sound-2 outline with signal: only while "Calculate KS statistic" is
    // checked and sound 1's current interval was measured with signal.
    if (!calc_KS->isChecked() || !interval_has_signal1)
        return;
    // The measures shown by each sound's statistics labels; where a label is missing they are
    // measured over the sound frames of the interval.
    auto measures = [this](int n) {
        explore::SyllableMeasures m{};
        CKX_FeatureCalc& calc = n == 1 ? calc1 : calc2;
        const int first = n == 1 ? start1 : start2, last = n == 1 ? end1 : end2;
        const float* arrays[5] = {calc.pitch.data(), calc.FM.data(), calc.entropy.data(),
                                  calc.goodness.data(), calc.mean_frequency.data()};
        for (size_t k = 0; k < 11; ++k) {
            if (auto* label = findChild<NumLabel*>(QLatin1String(kMeasureNames[n - 1][k]))) {
                m[k] = label->value();
                continue;
            }
            if (k == 0) {
                // Duration is the frame count times ms per frame. For example, 50 frames at 1.5 ms
                // give 75.
                m[k] = (last - first) * calc.ms_per_frame;
                continue;
            }
            const float* values = arrays[(k - 1) / 2];
            double sum = 0, sum2 = 0;
            int count = 0;
            // Frames are bounded by the shorter of sound_frames and pitch, and only frames flagged
            // as sound are counted.
            const int size = static_cast<int>(std::min(calc.sound_frames.size(), calc.pitch.size()));
            for (int f = std::max(first, 0); f < std::min(last, size); ++f)
                if (calc.sound_frames[size_t(f)]) {
                    sum += values[f];
                    sum2 += double(values[f]) * values[f];
                    ++count;
                }
            const double mean = count ? sum / count : 0;
            // The variance is the mean of squares minus the squared mean. For values 2 and 4, that
            // is 20/2 − 3² = 1. With no sound frames, both mean and variance are 0.
            m[k] = (k % 2 == 1) ? mean : (count ? sum2 / count - mean * mean : 0);
        }
        return m;
    };
    // Without option, every deviation stays zero.
    explore::SyllableMeasures dev{};
    if (option) {
        const Toption& o = *option;
        dev = {o.deviationDuration, o.deviationPitch,  o.deviationVarPitch, o.deviationFM,
               o.deviationVarFM,    o.deviationEntropy, o.deviationVarEnt,  o.deviationPgood,
               o.deviationVarPGood, o.deviationPeakFr, o.deviationVarPeakFr};
    }
    const double d = explore::SegmentedDistance(measures(1), measures(2), dev);
    syll_Score->setValue(explore::SyllableSimilarityPercent(d));

    struct Pair {
        NumLabel* label;
        const std::vector<float>& one;
        const std::vector<float>& two;
    };
    const Pair pairs[6] = {{ks_pitch, calc1.pitch, calc2.pitch},
                           {ks_entropy, calc1.entropy, calc2.entropy},
                           {ks_FM, calc1.FM, calc2.FM},
                           {ks_Amplitude, calc1.amplitude, calc2.amplitude},
                           {ks_peak, calc1.mean_frequency, calc2.mean_frequency},
                           {ks_goodness, calc1.goodness, calc2.goodness}};
    const int size1 = static_cast<int>(calc1.sound_frames.size());
    const int size2 = static_cast<int>(calc2.sound_frames.size());
    double sum = 0;
    for (const Pair& p : pairs) {
        // Each interval end is clipped to the end marker, the sound_frames length and the feature
        // array's length, so KolmogorovSmirnov never reads past either array.
        const int e1 = std::min({end1, size1, static_cast<int>(p.one.size())});
        const int e2 = std::min({end2, size2, static_cast<int>(p.two.size())});
        const double v = explore::KolmogorovSmirnov(p.one.data(), calc1.sound_frames.data(),
                                                    start1, e1, p.two.data(),
                                                    calc2.sound_frames.data(), start2, e2);
        p.label->setValue(v);
        sum += v;
    }
    // "KS all" is the plain mean of the six feature statistics.
    ks_all->setValue(sum / 6);

    const ComparedIntervals compared = CurrentIntervals();
    const int row = comparison_row;
    SetListCell(comparison_view, row, 1, compared.song1);
    SetListCell(comparison_view, row, 2, compared.song2);
    // Columns 3 to 10 take the score, KS all, then amplitude, pitch, FM, entropy, goodness and
    // peak. This is not the order in which the labels sit on the panel.
    const NumLabel* values[8] = {syll_Score, ks_all, ks_Amplitude, ks_pitch,
                                 ks_FM,      ks_entropy, ks_goodness, ks_peak};
    for (int k = 0; k < 8; ++k)
        SetListCell(comparison_view, row, 3 + k, explore::ListNumber(values[k]->value()));
    SetIntervalCells(comparison_view, row, compared);
    SetListCell(comparison_view, row, 15, comparison_comments->text());
    if (comparison_view->rowCount() <= row)
        comparison_view->addRow();
    // Each completed comparison fills the next row.
    ++comparison_row;
}

// Gathers the names, the whole-file frame bounds, the advance and the frame duration for both
// sounds.
TForm1::ComparedIntervals TForm1::CurrentIntervals() const
{
    ComparedIntervals c;
    c.song1 = s1.name->text();
    c.song2 = s2.name->text();
    // A page's columns are the file's frames from the page's first on: a row names the same
    // frames on every page as for the whole sound.
    const int offset1 = PageOffset(1), offset2 = PageOffset(2);
    // With a page offset of 1000 and start1 of 20, first1 is 1020.
    c.first1 = offset1 + start1;
    c.last1 = offset1 + end1;
    c.first2 = offset2 + start2;
    c.last2 = offset2 + end2;
    // The advance falls back from the value sound 1 was analysed at, to the Options advance
    // window, to 44. Sound 2's advance and frame duration fall back to sound 1's.
    c.advance1 = advance_used1 > 0 ? advance_used1 : (option ? option->advance_window : 44);
    c.advance2 = advance_used2 > 0 ? advance_used2 : c.advance1;
    c.ms1 = FrameMs(calc1);
    c.ms2 = calc2.ms_per_frame > 0 ? calc2.ms_per_frame : c.ms1;
    return c;
}

// Fills columns 11 to 14 of the given row.
void TForm1::SetIntervalCells(ui::ReportList* list, int row, const ComparedIntervals& c)
{
    // Sample positions: frames times the advance each sound was analysed at.
    SetListCell(list, row, 11, explore::ListNumber(c.first1 * c.advance1));
    // For example, frame 1020 at an advance of 44 is sample 44880.
    SetListCell(list, row, 12, explore::ListNumber(c.last1 * c.advance1));
    SetListCell(list, row, 13, explore::ListNumber(c.first2 * c.advance2));
    SetListCell(list, row, 14, explore::ListNumber(c.last2 * c.advance2));
}

// Does nothing without a DataForm. It opens the similarity table if needed and saves only the
// names, the score and KS all; a database error is reported in a message rather than thrown.
void TForm1::saveScoreSegmClick()
{
    if (!DataForm)
        return;
    SimilarityScoreRow row;
    row.song1 = s1.name->text();
    row.song2 = s2.name->text();
    row.similarity = float(syll_Score->value());
    row.Kolmogorov_Smirnov = float(ks_all->value());
    try {
        if (!DataForm->similarity.active())
            DataForm->similarity.open();
        DataForm->SaveSimilarityScore(row, {});
    } catch (const DbError& e) {
        ui::showMessage(QStringLiteral("The segmented score was not saved: ") + e.message());
    }
}

// Shows the help text at a fixed position, with each \r ending a line.
void TForm1::BitBtn31Click()
{
    ui::showMessageAt(
        QStringLiteral("Segmented similarity has both advantages and disadvantages compared to "
                       "the non-segmented version. Shortly:")
            + QStringLiteral("1. Segmented similarity is less powerful It provides a gross "
                             "similarity estimate.\r")
            + QStringLiteral("2. Score is only valid for durations within natural syllable "
                             "units.\r")
            + QStringLiteral("3. The order of sounds within the syllable does not matter.\r")
            + QStringLiteral(" -------------------------------------------------------------.\r")
            + QStringLiteral("Instructions:\r") + QStringLiteral(" 1. Outline a syllable in sound 1. \r ")
            + QStringLiteral("2. Outline a syllable in sound 2.\r")
            + QStringLiteral("3. Selected syllables are now scored && aligned.\r")
            + QStringLiteral("4. Save the score if so desired.\r"),
        162, 140);
}
