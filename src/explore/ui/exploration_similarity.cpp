// The Similarity page: the Score/Reset button, the result row of each scoring, the thirteen
// similarity pictures with their buttons, zoom and saving, the strips of the two intervals,
// the scoring's sliders and choices, and the similarity records.
#include "explore/ui/exploration.h"

#include "engine/ui/image_control.h"
#include "explore/similarity_emf.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/builders.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/pagecontrol.h"
#include "platform/ui/reportlist.h"
#include "platform/ui/speedbuttons.h"
#include "processing/option.h"
#include "store/dataform.h"
#include "explore/ui/wait_while.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSlider>

using platform::db::DbError;

namespace {

// While a scoring answers events between its steps, the user's input goes to the "Break" button
// only: a click elsewhere (another score, another sound, closing the window) would change what
// the scoring reads.
class ScoringInputGuard : public QObject {
public:
    // Installs itself as an application-wide event filter, so every object's events reach
    // eventFilter before their receiver. The guard lives on the stack: ScoreSimilarity builds it
    // in the block around ScoreIntervals, and input is blocked only for that block.
    explicit ScoringInputGuard(QObject* allowed) : allowed_(allowed)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    // Removing the filter when the guard goes out of scope gives input back to the window, however
    // the scoring block is left, including by an exception.
    ~ScoringInputGuard() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    // Only user input is swallowed. Paint, timer and other events pass, so the processEvents call
    // in the scoring's keep_going callback still repaints the window and lets the allowed button's
    // click through.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::Drop:
        case QEvent::Close:
            // Input aimed at the allowed object itself goes on to it unchanged; this is how
            // "Break" stays usable during a scoring.
            if (watched == allowed_)
                return false;
            // Returning true consumes the event. Ignoring a Close event as well keeps the window
            // open until the scoring ends.
            event->ignore();
            return true;
        default:
            return false;
        }
    }

private:
    QObject* allowed_;
};


// Wraps a widget in a scroll area with the given name and rectangle. Because the scroll area does
// not resize its widget, the picture keeps its own size and scroll bars appear when it outgrows
// the box, as it does when zoomed.
QScrollArea* Box(QWidget* parent, const char* name, const QRect& place, QWidget* inside)
{
    auto* box = ui::Named(new QScrollArea(parent), name, place);
    box->setWidgetResizable(false);
    box->setWidget(inside);
    return box;
}

}  // namespace

// Builds the page at fixed pixel places on the parent of similarity_view, then connects the
// handlers. Every handler below dereferences the pointers made here, so this must run before the
// page can be used. It ends by building the comparison page.
void TForm1::BuildSimilarityPage()
{
    QWidget* body = similarity_view->parentWidget();
    body->setMinimumSize(1200, 600);
    // The strips of the two intervals and the matrix picture between them.
    s1.name_b->setGeometry(164, 4, 484, 18);
    s2.name_b->setGeometry(8, 134, 154, 18);
    Image3 = ui::Named(new TImageControl, "Image3");
    Image4 = ui::Named(new TImageControl, "Image4");
    Similarity_image = ui::Named(new TImageControl, "Similarity_image");
    // The strip of sound 1 sits above the matrix box with the same left edge and width (164, 484).
    // The strip of sound 2 sits to its left with the same top and height (158, 430). Time in the
    // strips therefore lines up with the matrix's columns and rows.
    Box(body, "ScrollBox5", {164, 24, 484, 130}, Image3);
    Box(body, "ScrollBox6", {8, 158, 154, 430}, Image4);
    Box(body, "ScrollBox8", {164, 158, 484, 430}, Similarity_image);
    for (TImageControl* im : {Image3, Image4}) {
        im->SetAutoSize(true);
        im->SetStretch(false);
    }
    // The matrix picture starts at 480 by 480 and is stretched to that size, while the two strips
    // size themselves to their pictures.
    Similarity_image->resize(480, 480);
    Similarity_image->SetStretch(true);

    // Left edge of the control column, just right of the matrix box: 164 + 484 + 8 = 656.
    const int x = 656;
    ScoreB = ui::Button(body, "ScoreB", QStringLiteral("Score"), {x, 4, 90, 28});
    ui::Label(body, nullptr, QStringLiteral("Comments:"), {x + 96, 8, 70, 18});
    similarity_comments = ui::Edit(body, "similarity_comments", {}, {x + 166, 4, 374, 24});
    // Results.
    similarityCB = ui::Check(body, "similarityCB", QStringLiteral("% similarity:"), true,
                             {x, 36, 130, 20});
    accuracyCB = ui::Check(body, "accuracyCB", QStringLiteral("mean accuracy:"), true,
                           {x, 58, 130, 20});
    sequentialCB = ui::Check(body, "sequentialCB", QStringLiteral("sequential match:"), true,
                             {x, 80, 130, 20});
    ui::Label(body, nullptr, QStringLiteral("Score:"), {x + 20, 102, 110, 20});
    // In the fourth argument, the same place the slider helper below passes its decimals, the
    // percentage gets 0 and the other three results get 1.
    similarityN = ui::Number(body, "similarityN", 0, 0, {x + 134, 36, 60, 20});
    accuracyN = ui::Number(body, "accuracyN", 0, 1, {x + 134, 58, 60, 20});
    sequentialN = ui::Number(body, "sequentialN", 0, 1, {x + 134, 80, 60, 20});
    scoreN = ui::Number(body, "scoreN", 0, 1, {x + 134, 102, 60, 20});
    // Modes.
    conservative = ui::Named(new ui::SpeedButton(QStringLiteral("time-courses"), 3, body),
                             "conservative", {x + 204, 36, 100, 24});
    // Buttons given the same number form one set: 3 for time-courses/Mean values, 4 for
    // Asymmetric/Symmetric, 2 for the picture buttons. ScoreSimilarity later reads which button of
    // each set is down.
    liberal = ui::Named(new ui::SpeedButton(QStringLiteral("Mean values"), 3, body), "liberal",
                        {x + 306, 36, 100, 24});
    sections = ui::Named(new ui::SpeedButton(QStringLiteral("Asymmetric"), 4, body), "sections",
                         {x + 204, 62, 100, 24});
    diagonal = ui::Named(new ui::SpeedButton(QStringLiteral("Symmetric"), 4, body), "diagonal",
                         {x + 306, 62, 100, 24});
    // The starting choices are time-courses and Asymmetric; ScoreSimilarity turns these into
    // mean_values false and symmetric false.
    conservative->setDown(true);
    sections->setDown(true);
    // The box is hidden but still drives gui_drawing through guiClick. liberalClick ticks and
    // locks it.
    gui = ui::Check(body, "gui", QStringLiteral("GUI"), true, {x + 204, 90, 60, 20});
    gui->hide();
    // Image buttons: the windowed pictures on the left, the frame-pair pictures on the right.
    struct ImageButton {
        // Index into similarity_buttons and similarity_images, one of the thirteen picture
        // constants.
        int image;
        const char* name;
        const char* caption;
        // Grid place: the button goes at x + column * 104 and y 126 + row * 26. For example, the
        // frame AM button (column 1, row 6) lands at x + 104, y 282.
        int column, row;
    };
    // "All" alone takes row 0 of the left column; the right column starts at row 1, so the two
    // "all" buttons share a row.
    static const ImageButton kButtons[13] = {
        {explore::kImageAll, "OverallScoreB", "All", 0, 0},
        {explore::kImageRegions, "GlobalScoreB", "Local (all)", 0, 1},
        {explore::kImageIntervalPitch, "GlobPitchScoreB", "pitch", 0, 2},
        {explore::kImageIntervalFM, "GlobModuScoreB", "FM", 0, 3},
        {explore::kImageIntervalEntropy, "GlobEntrScoreB", "entropy", 0, 4},
        {explore::kImageIntervalGoodness, "GlobContScoreB", "Pgood", 0, 5},
        {explore::kImageIntervalAM, "GlobAMScoreB", "AM", 0, 6},
        {explore::kImageFrames, "LocalScoreB", "Global (all)", 1, 1},
        {explore::kImageFramePitch, "LocalPitchScoreB", "pitch", 1, 2},
        {explore::kImageFrameFM, "LocalModulScoreB", "FM", 1, 3},
        {explore::kImageFrameEntropy, "LocalEntrScoreB", "entropy", 1, 4},
        {explore::kImageFrameGoodness, "LocalContScoreB", "Pgood", 1, 5},
        {explore::kImageFrameAM, "LocalAMScoreB", "AM", 1, 6},
    };
    // Each button is stored under its picture index, so that ShowSimilarityImage can press the
    // right one down. The index is copied into the lambda because b is a loop reference.
    for (const ImageButton& b : kButtons) {
        auto* button = ui::Named(
            new ui::SpeedButton(QLatin1String(b.caption), 2, body), b.name,
            {x + b.column * 104, 126 + b.row * 26, 100, 24});
        similarity_buttons[size_t(b.image)] = button;
        const int image = b.image;
        connect(button, &ui::SpeedButton::clicked, this, [this, image] { ShowSimilarityImage(image); });
    }
    // Pressed at start to match the first picture a scoring shows, kImageAll, the only bit set in
    // o.pictures.
    similarity_buttons[explore::kImageAll]->setDown(true);
    ZoomIB = ui::Button(body, "ZoomIB", QStringLiteral("+"), {x + 414, 36, 40, 24});
    ZoomOB = ui::Button(body, "ZoomOB", QStringLiteral("-"), {x + 458, 36, 40, 24});
    SaveScore = ui::Button(body, "SaveScore", QStringLiteral("Save images"), {x + 414, 62, 126, 24});
    // Zoom stays hidden and saving disabled until a scoring succeeds; ScoreSimilarity shows and
    // enables them, and FreeSimilarityBitmaps disables saving again.
    ZoomIB->hide();
    ZoomOB->hide();
    SaveScore->setEnabled(false);
    // Sliders: caption, slider and value on one line.
    auto slider = [&](const char* name, const QString& caption, int min, int max, int pos,
                      int y, NumLabel*& label, const char* label_name, int decimals) {
        // One line per slider: caption at x + 214, slider at x + 336, number at x + 480. A null
        // label name leaves the label reference untouched, so no number is made.
        ui::Label(body, nullptr, caption, {x + 214, y, 120, 20});
        QSlider* s = ui::Slider(body, name, min, max, pos);
        s->setGeometry(x + 336, y, 140, 20);
        if (label_name)
            label = ui::Number(body, label_name, 0, decimals, {x + 480, y, 60, 20});
        return s;
    };
    // The interval slider runs from 10 to 30 and starts at 25; each following slider sits 24
    // pixels lower.
    IntervalTB = slider("IntervalTB", QStringLiteral("Interval (ms)"), 10, 30, 25, 126,
                        IntervalNum, "IntervalNum", 1);
    ThreshlodTB = slider("ThreshlodTB", QStringLiteral("Min p value"), 0, 15, 2, 150, ThreshNum,
                         "ThreshNum", 2);
    // The threshold handler is connected only at the end of this method, so setting the starting
    // position fires nothing. The label's first value is therefore written here by hand.
    ThreshNum->setValue(0.05);
    NumLabel* none = nullptr;
    // The contrast slider has no number label; none only gives the helper's reference parameter
    // something to bind to.
    sim_contrast = slider("sim_contrast", QStringLiteral("Contrast"), 10, 500, 250, 174, none,
                          nullptr, 0);
    SimilaritySection = slider("SimilaritySection", QStringLiteral("Min duration (ms)"), 1, 100,
                               15, 198, SectionTab, "SectionTab", 1);
    SimilaritySection->setToolTip(QStringLiteral(
        "The position of this slider determine the minimal duration of a similarity section "
        "that Virelle accepts"));
    TimeWarpTB = slider("TimeWarpTB", QStringLiteral("Time warping"), 0, 50, 5, 222, TimeWarpLB,
                        "TimeWarpLB", 2);
    match_tolerance = slider("match_tolerance", QStringLiteral("Match tolerance"), 0, 200, 70,
                             246, match_tolerance_level, "match_tolerance_level", 0);
    // Fills IntervalNum and SectionTab from the starting positions. With no sound analysed yet,
    // FrameMs falls back to the options' frame advance.
    ShowSimilarityDurations();
    // Written directly because the sliders' handlers are not yet connected: 0.05 is the starting
    // position 5 times 0.01, as TimeWarpTBChange computes it, and 70 is the tolerance slider's
    // starting position.
    TimeWarpLB->setValue(0.05);
    match_tolerance_level->setValue(70);
    // Records.
    save_score = ui::Button(body, "save_score", QStringLiteral("Save score"), {x + 214, 272, 100, 26});
    delete_similarity_recs = ui::Button(body, "delete_similarity_recs",
                                        QStringLiteral("delete all recs. "), {x + 318, 272, 120, 26});
    autosave_similarity = ui::Check(body, "autosave_similarity",
                                    QStringLiteral("Automatically save similarity"), false,
                                    {x + 214, 302, 326, 20});
    save_sections = ui::Check(body, "save_sections",
                              QStringLiteral("Save detailed sections matching"), false,
                              {x + 214, 322, 326, 20});
    // Detailed sections can only be chosen while automatic saving is ticked;
    // autosave_similarityClick enables the box.
    save_sections->setEnabled(false);
    save_matrix = ui::Check(body, "save_matrix", QStringLiteral("Save similarity matrix"), false,
                            {x, 314, 200, 20});
    similarity_view->setGeometry(x, 346, 540, 212);
    // The list's buttons stay under it.
    if (QWidget* bar = copy12 ? copy12->parentWidget() : nullptr)
        bar->setGeometry(x, 560, 540, 28);

    // The "show warnings" box of the options page.
    if (QWidget* opts = templates->parentWidget())
        warnings = ui::Check(opts, "warnings", QStringLiteral("show warnings"), true,
                             {8, 150, 200, 20});

    // The list row a click writes depends on the page shown; see ScoreList.
    connect(ScoreB, &QPushButton::clicked, this, [this] { ScoreBClick(); });
    connect(conservative, &ui::SpeedButton::clicked, this, [this] { conservativeClick(); });
    connect(liberal, &ui::SpeedButton::clicked, this, [this] { liberalClick(); });
    // Both Asymmetric and Symmetric only redraw the strips. The choice itself is read from
    // diagonal->isDown() when Score runs.
    connect(sections, &ui::SpeedButton::clicked, this, [this] { diagonalClick(); });
    connect(diagonal, &ui::SpeedButton::clicked, this, [this] { diagonalClick(); });
    connect(gui, &QCheckBox::toggled, this, [this] { guiClick(); });
    // A press runs the zoom step at once and the click that ends it runs it again.
    connect(ZoomIB, &QPushButton::pressed, this, [this] { ZoomIBClick(); });
    // Because a press runs the zoom step and the click that ends it runs it again, one full click
    // zooms by 20 pixels.
    connect(ZoomIB, &QPushButton::clicked, this, [this] { ZoomIBClick(); });
    connect(ZoomOB, &QPushButton::pressed, this, [this] { ZoomOBClick(); });
    connect(ZoomOB, &QPushButton::clicked, this, [this] { ZoomOBClick(); });
    connect(SaveScore, &QPushButton::clicked, this, [this] { SaveScoreClick(); });
    connect(save_score, &QPushButton::clicked, this, [this] { save_scoreClick(); });
    connect(delete_similarity_recs, &QPushButton::clicked, this,
            [this] { delete_similarity_recsClick(); });
    // All three boxes call the same handler, which reads only autosave_similarity.
    for (QCheckBox* box : {autosave_similarity, save_sections, save_matrix})
        connect(box, &QCheckBox::toggled, this, [this] { autosave_similarityClick(); });
    connect(SimilaritySection, &QSlider::valueChanged, this, [this] { SimilaritySectionChange(); });
    connect(TimeWarpTB, &QSlider::valueChanged, this, [this] { TimeWarpTBChange(); });
    connect(sim_contrast, &QSlider::valueChanged, this, [this] { TimeWarpTBChange(); });
    connect(match_tolerance, &QSlider::valueChanged, this, [this] { match_toleranceChange(); });
    // The slider is passed as the sender, because the handler tells the threshold slider apart
    // from the period sliders by the object it receives.
    connect(ThreshlodTB, &QSlider::valueChanged, this, [this] { ThreshlodTBChange(ThreshlodTB); });
    connect(IntervalTB, &QSlider::valueChanged, this, [this] { IntervalTBChange(); });
    connect(Similarity, &ui::Page::entered, this, [this] { SimilarityEnter(); });

    // The comparison page is built after this page's widgets exist.
    BuildComparisonPage();
}

// ---------------------------------------------------------------- scoring

ui::ReportList* TForm1::ScoreList() const
{
    // A scoring run from the Similarity page writes into similarity_view; a scoring run from any
    // other page (the batch) writes into similarity_batch_view.
    return display->currentPage() == Similarity ? similarity_view : similarity_batch_view;
}

int& TForm1::ScoreListRow()
{
    // Returns a reference so that ScoreBClick can advance the cursor of whichever list was
    // written.
    return display->currentPage() == Similarity ? similarity_row : batch_row;
}

// Toggles between scoring and reset. When the caption reads "Reset", it undoes the zoom and frees
// the pictures. Otherwise it scores the current intervals, saves the row if automatic saving is
// ticked, and writes the next row of the current list.
void TForm1::ScoreBClick()
{
    if (DataForm) {
        try {
            // Opens the similarity table before either branch, so that the automatic save and the
            // row count a batch reads find it open.
            if (!DataForm->similarity.active())
                DataForm->similarity.open();
        } catch (const DbError&) {
            // A score that cannot be stored is still shown; saving tells why.
        }
    }
    if (ScoreB->text() == QLatin1String("Reset")) {
        // zoom_offset is the total of the zoom steps. For example, two clicks on "+" (+20 each)
        // give 40, so Image3 narrows by 40, Image4 shortens by 40 and the matrix shrinks by 40
        // each way.
        const int z = static_cast<int>(zoom_offset);
        Image3->resize(Image3->width() - z, Image3->height());
        Image4->resize(Image4->width(), Image4->height() - z);
        Similarity_image->resize(Similarity_image->width() - z, Similarity_image->height() - z);
        zoom_offset = 0;
        ScoreB->setText(QStringLiteral("Score"));
        if (scored)
            FreeSimilarityBitmaps();
        return;
    }
    // The spacing warning is skipped while a batch runs, so no message box stops a run.
    if (!batch_running)
        WarnOfSpacings();
    // Set while scoring and autosaving: SaveScoreRow stores detailed sections only when this flag
    // is up, so a later "Save score" click stores the score alone.
    scoring_now = true;
    bool ok = false;
    {
        // A batch's comparisons do not draw the window each: it is drawn when the batch's
        // step gives the event loop back.
        WaitWhile wait(batch_running ? nullptr : this);
        // Without a batch, the wait is tied to this window; a batch passes nullptr and draws
        // nothing per comparison.
        ok = ScoreSimilarity();
    }
    if (ok && autosave_similarity->isChecked())
        SaveScoreRow(save_sections->isChecked());
    scoring_now = false;
    if (!ok)
        return;
    // The list row names what the scoring compared, as its stored row does.
    ui::ReportList* list = ScoreList();
    int& row = ScoreListRow();
    // scored_intervals is set only by a successful ScoreSimilarity; before any scoring, the cells
    // fall back to the intervals Score would compare now.
    const ComparedIntervals compared = scored_intervals.value_or(CurrentIntervals());
    SetListCell(list, row, 1, compared.song1);
    SetListCell(list, row, 2, compared.song2);
    // Columns 6 to 10 of the same row already hold the feature differences, written by
    // ScoreSimilarity when it had them.
    SetListCell(list, row, 3, explore::ListNumber(similarityN->value()));
    SetListCell(list, row, 4, explore::ListNumber(accuracyN->value()));
    SetListCell(list, row, 5, explore::ListNumber(sequentialN->value()));
    SetIntervalCells(list, row, compared);
    SetListCell(list, row, 15, similarity_comments->text());
    // A row is added only when the cursor has reached the end of the list. The cursor then moves
    // on, so the next scoring fills the next row.
    if (list->rowCount() <= row)
        list->addRow();
    ++ScoreListRow();
}

QString TForm1::SpacingWarningText() const
{
    // Spacings are compared only once both sounds are loaded; otherwise there is no warning text.
    if (!sound1_loaded || !sound2_loaded)
        return {};
    return explore::SpacingWarning(calc1.ms_per_frame, calc2.ms_per_frame, calc2.sampling_rate,
                                   s2.advanceTb->decimals());
}

void TForm1::WarnOfSpacings()
{
    const QString text = SpacingWarningText();
    if (text.isEmpty())
        return;
    // Key of the pair: both paths and both frame spacings at 17 significant digits, so any change
    // of spacing counts as a new pair. Each pair is warned about once.
    const QString pair = QStringLiteral("%1\n%2\n%3\n%4")
                             .arg(sound1_path)
                             .arg(calc1.ms_per_frame, 0, 'g', 17)
                             .arg(sound2_path)
                             .arg(calc2.ms_per_frame, 0, 'g', 17);
    if (pair == spacing_warned_pair)
        return;
    // Remembered even when warnings are off, so ticking the box later does not bring the message
    // up for a pair already passed.
    spacing_warned_pair = pair;
    if (warnings && warnings->isChecked())
        ui::messageBox(text, QStringLiteral("Warning"), ui::btnOk, ui::Icon::Warning);
}

explore::SimilarityOptions TForm1::WeightedOptions() const
{
    // A feature's weight counts only while its box in the Options window is ticked.
    explore::SimilarityOptions o;
    if (option) {
        // For example, pitch ticked with weight 2 gives w_pitch 2, while pitch unticked gives 0
        // whatever the weight. Goodness has no weight of its own: it is 1 or 0.
        o.w_pitch = (option->pitchWCb.checked() ? 1 : 0) * option->pitchWLb;
        o.w_FM = (option->FMWCB.checked() ? 1 : 0) * option->FMWLB;
        o.w_entropy = (option->entropyWCB.checked() ? 1 : 0) * option->entropyWLB;
        o.w_AM = (option->AMWCB.checked() ? 1 : 0) * option->AMWLB;
        o.w_goodness = option->goodnessWCB.checked() ? 1 : 0;
    }
    return o;
}

// Builds the options from the page's controls, asks ScoringRefusal before touching anything, then
// runs ScoreIntervals under the input guard and writes results, list cells, the optional matrix
// file and the pictures. Returns false when the scoring is refused or stopped by Break.
bool TForm1::ScoreSimilarity()
{
    explore::SimilarityOptions o = WeightedOptions();
    if (option)
        o.time_warp = option->TimeWarpLB;
    o.interval_position = IntervalTB->value();
    o.mean_values = liberal->isDown();
    o.symmetric = diagonal->isDown();
    o.threshold_time_courses = threshold_time_courses;
    o.threshold_mean_values = threshold_mean_values;
    o.images = gui_drawing;
    // A bit mask of pictures to draw with the scoring: only All. The others are drawn when their
    // buttons ask for them.
    o.pictures = 1u << explore::kImageAll;  // the picture a scoring shows first
    o.room = &similarity_room;
    o.contrast = sim_contrast->value();
    o.section_position = SimilaritySection->value();
    o.section_tab = SectionTab->value();
    o.match_tolerance = static_cast<int>(match_tolerance_level->value());
    o.use_similarity = similarityCB->isChecked();
    o.use_accuracy = accuracyCB->isChecked();
    o.use_sequential = sequentialCB->isChecked();
    o.export_matrix = save_matrix->isChecked();

    explore::SimilaritySound a, b;
    // A sound not loaded stays a default SimilaritySound; ScoringRefusal then gives the message.
    if (sound1_loaded)
        a = explore::SimilaritySound::From(calc1);
    if (sound2_loaded)
        b = explore::SimilaritySound::From(calc2);
    // A refused scoring leaves the sounds, the pictures and the lists as they were.
    const QString refusal = explore::ScoringRefusal(a, start1, end1, b, start2, end2, o);
    if (!refusal.isEmpty()) {
        ui::showMessage(refusal);
        return false;
    }
    // The old pictures are freed only after the refusal check, so a refused scoring leaves them
    // shown.
    if (scored)
        FreeSimilarityBitmaps();
    scored = true;
    length1 = end1 - start1;
    length2 = end2 - start2;
    // One more than the interval slider's position; for example, position 25 gives 26.
    half_window = o.interval_position + 1;
    // The window answers events every few hundredths of a second while it scores (a short
    // scoring does not wait for a repaint); "Break" stops the scoring there.
    QElapsedTimer since_events;
    since_events.start();
    // ScoreIntervals calls this between steps. It lets events run at most once every 40 ms and
    // returns false once scoring_stop is set, which ends the scoring with res.stopped.
    o.keep_going = [this, &since_events] {
        if (since_events.elapsed() >= 40) {
            QCoreApplication::processEvents();
            since_events.start();
        }
        return !scoring_stop;
    };
    // What this scoring compares: its row and list row name these, whatever is outlined or
    // opened later.
    const ComparedIntervals compared = CurrentIntervals();
    explore::SimilarityResult res;
    {
        // Built before the flags and their scope guard, so it is destroyed after them: the flags
        // are cleared first, then input returns.
        const ScoringInputGuard guard(breakIt);
        scoring_running = true;
        scoring_stop = false;
        // Cleared however the scoring ends (one whose matrices cannot be had throws): a flag
        // left set would refuse every automation call and keep the program from ending.
        const auto cleared = qScopeGuard([this] { scoring_running = scoring_stop = false; });
        res = explore::ScoreIntervals(a, start1, end1, b, start2, end2, o);
    }
    // A stopped scoring leaves scored false and the result labels at their previous values; the
    // previous pictures were already freed above.
    if (res.stopped) {
        scored = false;
        return false;
    }

    scored_intervals = compared;
    similarityN->setValue(res.similarity);
    accuracyN->setValue(res.accuracy);
    sequentialN->setValue(res.sequential);
    scoreN->setValue(res.score);
    kept_sections = res.kept;
    // Both counters start at the number of sections found; FreeSimilarityBitmaps puts them back to
    // 1.
    next_section_row = static_cast<int>(res.sections.size());
    section_count = next_section_row;
    if (res.have_diffs) {
        ui::ReportList* list = ScoreList();
        // Five feature differences go into columns 6 to 10 of the current list row. ScoreBClick
        // then writes the other cells of that row and advances the cursor.
        for (size_t f = 0; f < 5; ++f)
            SetListCell(list, ScoreListRow(), 6 + int(f), explore::ListNumber(res.diff_means[f]));
    }
    if (o.export_matrix) {
        const QString file = ui::getSaveFileName(QStringLiteral("Save similarity matrix"),
                                                 platform::mapPath(QStringLiteral("c:\\brx")),
                                                 QStringLiteral("Text files (*.txt);;All files (*)"));
        // Cancelling the dialog saves no matrix. A failed write only shows a message, and the
        // scoring still counts as done.
        if (!file.isEmpty()) {
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || out.write(res.matrix_text) != res.matrix_text.size() || !out.flush())
                ui::showMessage(QStringLiteral("The similarity matrix could not be saved in ")
                                + file + QStringLiteral(": ") + out.errorString());
        }
    }
    // Pictures are made when drawing is on or mean values are compared; only the All picture comes
    // from the scoring itself.
    if (o.images || o.mean_values) {
        // The picture shown comes with the scoring; the others are drawn when their buttons
        // ask for them.
        similarity_images.Reset(explore::SimilarityPictures(a, start1, end1, b, start2, end2, o),
                                std::move(res.marks), explore::kImageAll,
                                std::move(res.images[explore::kImageAll]), &similarity_room);
        // The strips get the section marks: draw them on pictures of their own.
        QImage strip1 = Image3->Picture(), strip2 = Image4->Picture();
        // The marks are painted on copies of the strips. A control is given a new picture only
        // when its copy is not null, so an empty strip stays as it was.
        similarity_images.PaintMarks(strip1, explore::SimilarityMark::kStrip1);
        similarity_images.PaintMarks(strip2, explore::SimilarityMark::kStrip2);
        if (!strip1.isNull())
            Image3->SetPicture(strip1);
        if (!strip2.isNull())
            Image4->SetPicture(strip2);
    }
    // The next click on the button takes the reset branch of ScoreBClick.
    ScoreB->setText(QStringLiteral("Reset"));
    ScoreB->setEnabled(true);
    save_score->setVisible(true);
    if (gui_drawing || o.mean_values)
        ShowSimilarityImage(explore::kImageAll);
    ZoomIB->setVisible(true);
    ZoomOB->setVisible(true);
    SaveScore->setEnabled(true);
    // Signals the end of a successful scoring.
    QApplication::beep();
    return true;
}

// Clears the pictures and section state whenever a new scoring replaces an old one or Reset is
// clicked. The section counters go back to 1, not 0, and scored is lowered, so Reset frees nothing
// twice.
void TForm1::FreeSimilarityBitmaps()
{
    // The pictures are the window's own: they go whatever gui_drawing says.
    similarity_images.Clear();
    Similarity_image->SetPicture(QImage());
    // Nothing is left to save until the next scoring.
    SaveScore->setEnabled(false);
    kept_sections.clear();
    section_score_sum = section_cell_sum = 0;
    section_count = 1;
    next_section_row = 1;
    scored = false;
}

void TForm1::ShowSimilarityImage(int image)
{
    // Out-of-range indexes are ignored, so the array lookups below stay within the thirteen
    // pictures.
    if (image < 0 || image >= explore::kImageCount)
        return;
    if (ui::SpeedButton* b = similarity_buttons[size_t(image)]; b && !b->isDown())
        b->setDown(true);
    const QImage& picture = similarity_images[size_t(image)];
    // A picture never drawn is null, and the picture shown before stays on screen.
    if (picture.isNull())
        return;
    // Auto-sized after the strips are drawn, stretched while zoomed.
    Similarity_image->SetPicture(picture);
}

void TForm1::DrawIntervalStrips()
{
    // Drawing the strips cancels any zoom: the images size themselves again and zoom_offset
    // returns to 0.
    for (TImageControl* im : {Image3, Image4, Similarity_image}) {
        im->SetAutoSize(true);
        im->SetStretch(false);
    }
    zoom_offset = 0;
    const QImage& one = s1.image->Picture();
    const QImage& two = s2.image->Picture();
    const int h1 = one.height(), h2 = two.height();
    // Sound 1's interval at half height, every second row.
    const int w3 = std::max(end1 - start1, 1);
    QImage strip1(w3, h1 / 2 + 20, QImage::Format_RGB32);
    strip1.fill(Qt::white);
    for (int y = 0; y < h1 / 2; ++y) {
        auto* out = reinterpret_cast<QRgb*>(strip1.scanLine(y));
        const auto* in = reinterpret_cast<const QRgb*>(one.constScanLine(2 * y));
        // Frames outside sound 1's picture stay white.
        for (int x = start1; x < end1; ++x)
            if (x >= 0 && x < one.width())
                out[x - start1] = in[x];
    }
    // Sound 2's interval turned: time runs down, frequency rises to the right.
    const int half = h2 / 2;
    // Rows are frames of sound 2's interval; columns are half the picture's height plus 30 white
    // columns.
    QImage strip2(half + 30, std::max(end2 - start2, 1), QImage::Format_RGB32);
    strip2.fill(Qt::white);
    for (int y = start2; y < end2; ++y) {
        // A frame outside sound 2's picture leaves its strip row white.
        if (y < 0 || y >= two.width())
            continue;
        auto* out = reinterpret_cast<QRgb*>(strip2.scanLine(y - start2));
        for (int x = 0; x < half; ++x) {
            // Strip column x reads source row 2 * half - 2 * x. For example, with height 200,
            // column 0 asks for row 200, which fails the check and stays white, while column 99
            // reads row 2 near the top.
            const int row = 2 * half - 2 * x;
            if (row >= 0 && row < h2)
                out[x] = reinterpret_cast<const QRgb*>(two.constScanLine(row))[y];
        }
    }
    Image3->SetPicture(strip1);
    Image4->SetPicture(strip2);
    // Remembered so that SimilarityEnter redraws the strips only when the intervals have changed
    // since.
    strips_interval = {start1, end1, start2, end2};
}

// ---------------------------------------------------------------- page handlers

void TForm1::SimilarityEnter()
{
    // The strips show the intervals as they were when last drawn: a new outline (or a sound
    // opened since) draws them again.
    const std::array<int, 4> now{start1, end1, start2, end2};
    // interval_outlined is lowered after each entry, so only an outline made since the last visit
    // forces a redraw.
    if (interval_outlined || now != strips_interval)
        DrawIntervalStrips();
    interval_outlined = false;
}

void TForm1::conservativeClick()
{
    // Time courses let the user turn picture drawing off again; Mean values locks it on.
    gui->setEnabled(true);
    DrawIntervalStrips();
}

void TForm1::liberalClick()
{
    DrawIntervalStrips();
    gui->setChecked(true);
    // Set directly as well as through the box: the toggled handler runs only when the box's state
    // actually changes.
    gui_drawing = true;
    gui->setEnabled(false);
}

// The symmetric choice itself is read when Score runs; here only the strips are redrawn.
void TForm1::diagonalClick() { DrawIntervalStrips(); }

void TForm1::guiClick() { gui_drawing = gui->isChecked(); }

void TForm1::ZoomIBClick()
{
    // Each step adds 10 pixels to the strips' time sides and to the matrix. Stretching makes the
    // pictures scale with their controls, and zoom_offset lets Reset take the total back.
    zoom_offset += 10;
    for (TImageControl* im : {Image3, Image4, Similarity_image}) {
        im->SetAutoSize(false);
        im->SetStretch(true);
    }
    Image3->resize(Image3->width() + 10, Image3->height());
    Image4->resize(Image4->width(), Image4->height() + 10);
    Similarity_image->resize(Similarity_image->width() + 10, Similarity_image->height() + 10);
}

void TForm1::ZoomOBClick()
{
    // The mirror of ZoomIBClick: 10 pixels off, and zoom_offset lowered so that Reset's
    // subtraction still matches.
    zoom_offset -= 10;
    for (TImageControl* im : {Image3, Image4, Similarity_image}) {
        im->SetAutoSize(false);
        im->SetStretch(true);
    }
    Image3->resize(Image3->width() - 10, Image3->height());
    Image4->resize(Image4->width(), Image4->height() - 10);
    Similarity_image->resize(Similarity_image->width() - 10, Similarity_image->height() - 10);
}

void TForm1::SaveScoreClick()
{
    QApplication::beep();
    const QString file = ui::getSaveFileName(
        QStringLiteral("choose a name for similarity matrix (+song1, +song2)"),
        platform::mapPath(QStringLiteral("c:\\brx")),
        QStringLiteral("Bitmap (*.bmp);;PNG (*.png);;JPEG (*.jpg *.jpeg);;Metafile (*.emf)"));
    // Cancelling the dialog saves nothing.
    if (file.isEmpty())
        return;
    // The chosen file gets the matrix picture; the two strips always go next to it as song1.emf
    // and song2.emf, overwriting any files of those names.
    const QString folder = QFileInfo(file).absolutePath();
    QStringList failed;
    // Metafile names are written through MetafileOfBitmap from RGB32 rows. Any other name goes
    // through QImage::save, which picks the format from the suffix. Each failure is collected, so
    // one message lists them all.
    auto save = [&failed](const QImage& picture, const QString& path) {
        bool ok;
        if (path.endsWith(QLatin1String(".emf"), Qt::CaseInsensitive)) {
            const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
            const QByteArray bytes = explore::MetafileOfBitmap(
                rgb.width(), rgb.height(), [&rgb](int y) {
                    return reinterpret_cast<const uint32_t*>(rgb.constScanLine(y));
                });
            QFile out(path);
            ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate)
                 && out.write(bytes) == bytes.size() && out.flush();
        } else {
            ok = !picture.isNull() && picture.save(path);
        }
        if (!ok)
            failed << path;
    };
    save(Similarity_image->Picture(), file);
    save(Image3->Picture(), folder + QStringLiteral("/song1.emf"));
    save(Image4->Picture(), folder + QStringLiteral("/song2.emf"));
    if (!failed.isEmpty())
        ui::showMessage(QStringLiteral("These pictures could not be saved:\n") + failed.join('\n'));
    QApplication::beep();
}

// ---------------------------------------------------------------- records

void TForm1::save_scoreClick() { SaveScoreRow(false); }

// Times are frames multiplied by the sound's ms per frame. For example, frame 50 at 1.4 ms gives
// 70 ms. The score is rounded to a whole number, so 72.6 is stored as 73.
SimilarityScoreRow TForm1::ShownScoreRow() const
{
    // The sounds and intervals the score shown was computed on (before any scoring: those
    // Score would compare now), in the file's ms as the batch stores them; never the
    // statistics labels, which keep the last interval measured when an outline is cleared.
    const ComparedIntervals c = scored_intervals.value_or(CurrentIntervals());
    SimilarityScoreRow row;
    row.song1 = c.song1;
    row.song2 = c.song2;
    row.start1 = float(c.first1 * c.ms1);
    row.end1 = float(c.last1 * c.ms1);
    row.start2 = float(c.first2 * c.ms2);
    row.end2 = float(c.last2 * c.ms2);
    row.score = static_cast<int>(std::lround(scoreN->value()));
    row.similarity = float(similarityN->value());
    row.accuracy = float(accuracyN->value());
    row.sequential_match = float(sequentialN->value());
    return row;
}

// Sections are added only during the automatic save inside ScoreBClick, when scoring_now is set.
// Returns false when there is no data form or the database refuses the row, with a message in the
// second case.
bool TForm1::SaveScoreRow(bool with_sections)
{
    if (!DataForm)
        return false;
    const SimilarityScoreRow row = ShownScoreRow();
    std::vector<SimilaritySectionRow> rows;
    if (with_sections && scoring_now)
        for (const explore::KeptSection& k : kept_sections)
            rows.push_back({k.start1, k.end1, k.start2, k.end2, k.accuracy});
    try {
        DataForm->SaveSimilarityScore(row, rows);
    } catch (const DbError& e) {
        ui::showMessage(QStringLiteral("The similarity score was not saved: ") + e.message());
        return false;
    }
    QApplication::beep();
    return true;
}

void TForm1::delete_similarity_recsClick()
{
    if (!DataForm)
        return;
    // Nothing is deleted unless the user answers Yes.
    if (ui::messageBox(QStringLiteral("Are you sure? All similarity records will be deleted!"),
                       QStringLiteral("Confirm"), ui::btnYes | ui::btnNo, ui::Icon::Warning)
        != ui::mrYes)
        return;
    // The rows a run holds go first, as they would have gone before the table was emptied.
    if (const QString not_stored = StoreBatchScores(); !not_stored.isEmpty())
        ui::showMessage(not_stored);
    try {
        // The table is closed around the DELETE and reopened after, so later scores append to it.
        DataForm->similarity.close();
        // DELETE keeps the counter: a new score never takes the key of old section rows.
        DataForm->RunCommand(QStringLiteral("DELETE FROM ")
                             + platform::db::quoteIdentifier(DataForm->similarity.tableName()));
        DataForm->similarity.open();
    } catch (const DbError& e) {
        ui::showMessage(QStringLiteral("The similarity records could not be deleted: ")
                        + e.message());
        return;
    }
    QApplication::beep();
}

void TForm1::autosave_similarityClick()
{
    // While automatic saving is on, the manual save button is disabled, so the same score cannot
    // be stored twice. Detailed sections are offered only then; turning it off also unticks them.
    if (autosave_similarity->isChecked()) {
        save_score->setEnabled(false);
        save_sections->setEnabled(true);
    } else {
        save_score->setEnabled(true);
        save_sections->setChecked(false);
        save_sections->setEnabled(false);
    }
}

// ---------------------------------------------------------------- sliders

void TForm1::SimilaritySectionChange()
{
    ShowSimilarityDurations();
}

void TForm1::ShowSimilarityDurations()
{
    // Slider positions in frames of sound 1, shown in ms: the symmetric band takes SectionTab's.
    if (!IntervalNum || !SectionTab)
        return;
    // The interval is the slider position on both sides, in ms. For example, position 25 at 1.4 ms
    // per frame gives 2 × 25 × 1.4 = 70 ms. The section slider at 15 gives 21 ms.
    IntervalNum->setValue(2 * IntervalTB->value() * FrameMs(calc1));
    SectionTab->setValue(SimilaritySection->value() * FrameMs(calc1));
}

void TForm1::TimeWarpTBChange()
{
    // The number is the position in hundredths (position 5 shows 0.05); the position is also
    // copied to the options' own time warp slider.
    TimeWarpLB->setValue(TimeWarpTB->value() * 0.01);
    if (option)
        option->TimeWarpTB.setPosition(TimeWarpTB->value());
}

void TForm1::match_toleranceChange()
{
    match_tolerance_level->setValue(match_tolerance->value());
}

void TForm1::ThreshlodTBChange(QObject* sender)
{
    // A sender that is not a slider is ignored.
    auto* slider = qobject_cast<QSlider*>(sender);
    if (!slider)
        return;
    explore::ThresholdRow row{};
    if (sender == ThreshlodTB) {
        // A position with no threshold row changes neither the label nor the thresholds
        // ScoreSimilarity passes on.
        if (!explore::ThresholdForPosition(slider->value(), row))
            return;
        ThreshNum->setValue(row.p);
        threshold_time_courses = row.time_courses;
        threshold_mean_values = row.mean_values;
        return;
    }
    // The period sliders show their p values only.
    const bool period = sender->objectName() == QLatin1String("TBperiod");
    // The slider named "TBperiod" reads its own position and fills ThreshNum2; any other slider
    // reads "TBperThresh" and fills ThreshNum3. Either is looked up by name among this window's
    // children, and nothing happens if it is absent.
    QSlider* source = period ? slider : findChild<QSlider*>(QStringLiteral("TBperThresh"));
    if (!source || !explore::ThresholdForPosition(source->value(), row))
        return;
    if (auto* label =
            findChild<NumLabel*>(period ? QStringLiteral("ThreshNum2") : QStringLiteral("ThreshNum3")))
        label->setValue(row.p);
}

// The warning appears on the first move of the interval slider only, and only if warnings are
// ticked; the duration labels are updated on every move.
void TForm1::IntervalTBChange()
{
    // Once per run of the program: the flag lives in the program-wide parameter block.
    if (option && !option->interval_warning_given) {
        option->interval_warning_given = true;
        if (warnings && warnings->isChecked())
            ui::messageBox(
                QStringLiteral("This version of Virelle does not adjust p-values when interval "
                               "size is manipulated.")
                    + QStringLiteral("Consequently, contrast of score increases with interval "
                                     "size and will diverge from the 70ms estimate.")
                    + QStringLiteral("We will post an adjustment table as soon as we can."),
                QStringLiteral("Warning"), ui::btnOk, ui::Icon::Warning);
    }
    ShowSimilarityDurations();
}

// Uses the sound's own frame spacing when it has one. Otherwise it falls back to the options'
// frame advance, and to 1 ms when there is no options block, so the ms labels never multiply by
// zero.
double FrameMs(const CKX_FeatureCalc& calc)
{
    if (calc.ms_per_frame > 0)
        return calc.ms_per_frame;
    return option ? option->advanceTb : 1.0;
}
