// The pages of the Options window.
#include "processing/option.h"
#include "processing/ui/optionswindow.h"
#include "platform/paths.h"
#include "platform/ui/builders.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

// Builds the first page: a View settings button at grid cell (0,0), a Launcher button at (0,2),
// and below them a read-only, disabled table that spans all three columns.
void TOptionsWindow::BuildViewSettings()
{
    QGridLayout* g = nullptr;
    // NewPage returns the page widget and hands back its grid through g. g stays null until this
    // call, so each builder here adds to g only after it.
    QWidget* page = NewPage(
        QStringLiteral("View settings"),
        QStringLiteral("Each analysis context keeps its settings in one row of the current "
                       "settings table: row 1 serves the first sound of Explore & Score, this "
                       "window and Batch; row 2 the second sound and the master channel of the "
                       "live window with slave channels; rows 3 to 10 the eight live channels. "
                       "Click 'View settings' to see the rows."),
        g);
    updateButton = ui::Named(new QPushButton(QStringLiteral("View settings"), page), "update");
    g->addWidget(updateButton, 0, 0);
    start = ui::Named(new QPushButton(QStringLiteral("Launcher"), page), "start");
    g->addWidget(start, 0, 2);
    // No edit triggers and a disabled state keep the table display-only. Nothing in this builder
    // fills it.
    CRDBGrid1 = ui::Named(new QTableWidget(page), "CRDBGrid1");
    CRDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CRDBGrid1->setEnabled(false);
    CRDBGrid1->setMinimumHeight(380);
    g->addWidget(CRDBGrid1, 1, 0, 1, 3);
    // The update handler runs inside Guard, like the other click handlers on these pages, while
    // Launcher is wired straight to startClick.
    connect(updateButton, &QPushButton::clicked, this,
            [this] { Guard([this] { updateClick(); }); });
    connect(start, &QPushButton::clicked, this, &TOptionsWindow::startClick);
}

void TOptionsWindow::BuildFrequencyAnalysis()
{
    QGridLayout* g = nullptr;
    NewPage(QStringLiteral("frequency analysis"),
            QStringLiteral("The FFT data window is the length of each analysis window; the "
                           "advance is the step from one analysis frame to the next. Both are "
                           "given in samples; their length in ms is shown for 44.1 kHz. A change "
                           "is saved in settings rows 1 and 2 (the frequency range in row 1)."),
            g);
    // Each slider and its value label share row r. AddSlider leaves r alone and the AddLabel call
    // after it advances r, so advance lands on row 0, the data window on row 1, and so on down to
    // contour threshold on row 5.
    int r = 0;
    AddSlider(g, r, o->advance, "advance", QStringLiteral("Advance"));
    // The label is given a pointer to a double member of Toption rather than the number itself.
    // The next arguments are the decimals (3 here) and the unit.
    AddLabel(g, r++, 2, &Toption::advanceTb, "advanceTb", 3, QStringLiteral("ms"));
    AddSlider(g, r, o->data_window, "data_window", QStringLiteral("FFT data window"));
    AddLabel(g, r++, 2, &Toption::windowTB, "windowTB", 2, QStringLiteral("ms"));
    AddSlider(g, r, o->spectrum_rangeTb, "spectrum_rangeTb",
              QStringLiteral("Filter spectrume above:"));
    AddLabel(g, r++, 2, &Toption::spectrum_rangeN, "spectrum_rangeN", 0, QStringLiteral("Hz"));
    AddSlider(g, r, o->frequency_range, "frequency_range", QStringLiteral("Frequency range"));
    AddLabel(g, r++, 2, &Toption::frequency_range_val, "frequency_range_val", 1,
             QStringLiteral("Hz"));
    AddSlider(g, r, o->contour_biasTB, "contour_biasTB", QStringLiteral("Contour bias"));
    // Contour bias and contour threshold have no double member to show, so AddPosition is given
    // the bar itself for column 2.
    AddPosition(g, r++, 2, o->contour_biasTB, "contour_bias_val");
    AddSlider(g, r, o->contour_thresh, "contour_thresh", QStringLiteral("Contour threshold"));
    AddPosition(g, r++, 2, o->contour_thresh, "contour_thresh_val");
}

void TOptionsWindow::BuildFeatureCalculation()
{
    QGridLayout* g = nullptr;
    NewPage(QStringLiteral("feature calculation"),
            QStringLiteral("Features are computed within the band from the lowest to the highest "
                           "frequency below. Pitch is estimated by the method chosen; the dynamic "
                           "method uses the cepstrum below the harmonic pitch threshold when "
                           "goodness of pitch is high or Wiener entropy low, and mean frequency "
                           "otherwise."),
            g);
    // Rows count on from 0 with the same slider-then-label pattern. The radio groups and panels
    // each take a whole row and span the four columns.
    int r = 0;
    AddSlider(g, r, o->min_freq, "min_freq", QStringLiteral("Lowest frequency"));
    AddLabel(g, r++, 2, &Toption::min_freq_Tb, "min_freq_Tb", 0, QStringLiteral("Hz"));
    AddSlider(g, r, o->max_freq, "max_freq", QStringLiteral("Highest frequency"));
    AddLabel(g, r++, 2, &Toption::max_freq_Tb, "max_freq_Tb", 0, QStringLiteral("Hz"));
    AddSlider(g, r, o->amp_baseTb, "amp_baseTb", QStringLiteral("Amplitude baseline"));
    AddLabel(g, r++, 2, &Toption::amp_base, "amp_base", 0, QStringLiteral("dB"));
    g->addWidget(AddRadio(o->pitch_averaging, "pitch_averaging", QStringLiteral("Pitch averaging")),
                 r++, 0, 1, 4);
    g->addWidget(AddRadio(o->pitch_method, "pitch_method", QStringLiteral("Pitch estimate")), r++,
                 0, 1, 4);

    // The dynamic-pitch controls live in their own widget from AddPanel, with a private grid.
    // Their rows restart at 0 and column 1 takes the spare width; the whole panel then takes one
    // row of the page grid.
    QWidget* dynamic = AddPanel(o->dynamic_pitch, "dynamic_pitch");
    auto* dg = new QGridLayout(dynamic);
    dg->setColumnStretch(1, 1);
    AddSlider(dg, 0, o->harmonic_pitch, "harmonic_pitch",
              QStringLiteral("Harmonic pitch threshold"));
    AddLabel(dg, 0, 2, &Toption::harmonic_pitch_threshB, "harmonic_pitch_threshB", 0,
             QStringLiteral("Hz"));
    AddSlider(dg, 1, o->goodness_thresh_TB, "goodness_thresh_TB",
              QStringLiteral("Goodness of pitch threshold"));
    AddLabel(dg, 1, 2, &Toption::goodness_thresh, "goodness_thresh", 0);
    AddSlider(dg, 2, o->entropy_threshold_TB, "entropy_threshold_TB",
              QStringLiteral("Wiener entropy threshold"));
    AddLabel(dg, 2, 2, &Toption::Entropy_thresh, "Entropy_thresh", 2);
    g->addWidget(dynamic, r++, 0, 1, 4);

    // The cepstrum-bounds panel is built the same way: the upper bound on its row 0 and the lower
    // bound on its row 1.
    QWidget* cepst = AddPanel(o->cepst_bounds, "cepst_bounds");
    auto* cg = new QGridLayout(cepst);
    cg->setColumnStretch(1, 1);
    AddSlider(cg, 0, o->upper_cepst, "upper_cepst", QStringLiteral("Upper pitch bound"));
    AddLabel(cg, 0, 2, &Toption::upper_cepstN, "upper_cepstN", 0, QStringLiteral("Hz"));
    AddSlider(cg, 1, o->lower_cepst, "lower_cepst", QStringLiteral("Lower pitch bound"));
    AddLabel(cg, 1, 2, &Toption::lower_cepstN, "lower_cepstN", 0, QStringLiteral("Hz"));
    g->addWidget(cepst, r++, 0, 1, 4);

    AddSlider(g, r, o->minfr_tb, "minfr_tb", QStringLiteral("Lowest fundamental frequency"));
    AddLabel(g, r++, 2, &Toption::minfr, "minfr", 0, QStringLiteral("Hz"));
    AddSlider(g, r, o->state_transition_TB, "state_transition_TB",
              QStringLiteral("State transition threshold"));
    AddLabel(g, r++, 2, &Toption::state_transition_Num, "state_transition_Num", 1);
    AddSlider(g, r, o->missmatchesTb, "missmatchesTb", QStringLiteral("Mismatches to reject"));
    AddPosition(g, r++, 2, o->missmatchesTb, "missmatches_val");
    // The continuity check box is made from o->calc_continuity like any other check box but is
    // hidden. It still uses up a value of r while showing nothing.
    QCheckBox* cont =
        AddCheck(o->calc_continuity, "calc_continuity", QStringLiteral("calculate continuity"));
    cont->setHidden(true);
    g->addWidget(cont, r++, 0);
}

void TOptionsWindow::BuildSlaveFeatures()
{
    QGridLayout* g = nullptr;
    NewPage(QStringLiteral("slave features calculations"),
            QStringLiteral("The amplitude measures of slave channels are computed within this "
                           "band."),
            g);
    // With only two rows, the row numbers are given as literals rather than counted.
    AddSlider(g, 0, o->s_min_fr_tb, "s_min_fr_tb", QStringLiteral("Lowest frequency"));
    AddLabel(g, 0, 2, &Toption::s_min_fr, "s_min_fr", 0, QStringLiteral("Hz"));
    AddSlider(g, 1, o->s_max_fr_tb, "s_max_fr_tb", QStringLiteral("Highest frequency"));
    AddLabel(g, 1, 2, &Toption::s_max_fr, "s_max_fr", 0, QStringLiteral("Hz"));
}

void TOptionsWindow::BuildNormalization()
{
    QGridLayout* g = nullptr;
    // page is kept because the scale row below is built by hand, and its widgets need a parent.
    QWidget* page = NewPage(
        QStringLiteral("Feature normalization"),
        QStringLiteral("Features are compared in units of median absolute deviation from the "
                       "median: (value - median) / MAD. The medians and deviations below form the "
                       "current feature scale; step through the stored scales with the arrows, "
                       "or save the values shown as a new scale."),
        g);
    // The top row has its own horizontal box spanning five grid columns. It holds a caption, the
    // scale name, the two arrow buttons grouped in CSpinButton1, a stretch and Save new scale.
    auto* top = new QHBoxLayout();
    DBText1 = ui::Named(new QLabel(page), "DBText1");
    DBText1->setMinimumWidth(200);
    CSpinButton1 = ui::Named(new QWidget(page), "CSpinButton1");
    auto* spin = new QHBoxLayout(CSpinButton1);
    // Zero margins mean the arrow pair adds no padding to the row.
    spin->setContentsMargins(0, 0, 0, 0);
    CSpinButton1Up = ui::Named(new QToolButton(CSpinButton1), "CSpinButton1Up");
    CSpinButton1Up->setArrowType(Qt::UpArrow);
    CSpinButton1Down = ui::Named(new QToolButton(CSpinButton1), "CSpinButton1Down");
    CSpinButton1Down->setArrowType(Qt::DownArrow);
    spin->addWidget(CSpinButton1Up);
    spin->addWidget(CSpinButton1Down);
    newScale = ui::Named(new QPushButton(QStringLiteral("Save new scale"), page), "newScale");
    top->addWidget(new QLabel(QStringLiteral("Scale:"), page));
    top->addWidget(DBText1);
    top->addWidget(CSpinButton1);
    top->addStretch(1);
    top->addWidget(newScale);
    g->addLayout(top, 0, 0, 1, 5);
    // This refresher rereads the scale name from o each time refreshers_ run, so the label can
    // follow after the arrows or Save new scale act on Toption.
    refreshers_.push_back([this] { DBText1->setText(o->CurrentScaleDomain()); });
    // The arrows and Save new scale call straight into Toption, each inside Guard.
    connect(CSpinButton1Up, &QToolButton::clicked, this,
            [this] { Guard([this] { o->CSpinButton1UpClick(); }); });
    connect(CSpinButton1Down, &QToolButton::clicked, this,
            [this] { Guard([this] { o->CSpinButton1DownClick(); }); });
    connect(newScale, &QPushButton::clicked, this,
            [this] { Guard([this] { o->newScaleClick(); }); });

    // Each Row names one feature's two sliders and two value fields as member pointers into
    // Toption, with the object names as plain strings, so one loop builds the whole table.
    struct Row {
        const char* caption;
        OptTrackBar Toption::*medianBar;
        const char* medianBarName;
        double Toption::*median;
        const char* medianName;
        OptTrackBar Toption::*madBar;
        const char* madBarName;
        double Toption::*mad;
        const char* madName;
    };
    // There are 21 rows in display order: the first entry lands on grid row 2 and the last on row
    // 22. Member names are given as they stand in Toption and need not follow the caption.
    const Row rows[] = {
        {"pitch (log, per frame)", &Toption::pitchTB, "pitchTB", &Toption::pitchOpLb, "pitchOpLb",
         &Toption::PitchDVTB, "PitchDVTB", &Toption::PitchDVLB, "PitchDVLB"},
        {"FM (per frame)", &Toption::FMTB, "FMTB", &Toption::FMOpLb, "FMOpLb", &Toption::FMDVTB,
         "FMDVTB", &Toption::FMDVLB, "FMDVLB"},
        {"Wiener entropy (per frame)", &Toption::EntropyTB, "EntropyTB", &Toption::EntropyOpLb,
         "EntropyOpLb", &Toption::EntropyDVTB, "EntropyDVTB", &Toption::EntropyDVLB, "EntropyDVLB"},
        {"goodness of pitch (log, per frame)", &Toption::PgoodTB, "PgoodTB", &Toption::PgoodOpLb,
         "PgoodOpLb", &Toption::PgoodDVTB, "PgoodDVTB", &Toption::PgoodDVLB, "PgoodDVLB"},
        {"AM (per frame)", &Toption::AMTB, "AMTB", &Toption::AMOpLb, "AMOpLb", &Toption::AMDVTB,
         "AMDVTB", &Toption::AMDVLB, "AMDVLB"},
        {"pitch", &Toption::TrackBar2, "TrackBar2", &Toption::medianPitch, "medianPitch",
         &Toption::TrackBar3, "TrackBar3", &Toption::deviationPitch, "deviationPitch"},
        {"FM", &Toption::TrackBar4, "TrackBar4", &Toption::medianFM, "medianFM",
         &Toption::TrackBar5, "TrackBar5", &Toption::deviationFM, "deviationFM"},
        {"Wiener entropy", &Toption::TrackBar6, "TrackBar6", &Toption::medianEntropy,
         "medianEntropy", &Toption::TrackBar7, "TrackBar7", &Toption::deviationEntropy,
         "deviationEntropy"},
        {"peak frequency", &Toption::TrackBar8, "TrackBar8", &Toption::medianPeakFr, "medianPeakFr",
         &Toption::TrackBar9, "TrackBar9", &Toption::deviationPeakFr, "deviationPeakFr"},
        {"goodness of pitch", &Toption::TrackBar1, "TrackBar1", &Toption::medianPgood,
         "medianPgood", &Toption::TrackBar10, "TrackBar10", &Toption::deviationPgood,
         "deviationPgood"},
        {"variance of pitch", &Toption::TrackBar11, "TrackBar11", &Toption::medianVarPitch,
         "medianVarPitch", &Toption::TrackBar12, "TrackBar12", &Toption::deviationVarPitch,
         "deviationVarPitch"},
        {"variance of entropy", &Toption::TrackBar14, "TrackBar14", &Toption::medianVarEnt,
         "medianVarEnt", &Toption::TrackBar13, "TrackBar13", &Toption::deviationVarEnt,
         "deviationVarEnt"},
        {"variance of FM", &Toption::ContTB, "ContTB", &Toption::medianVarFM, "medianVarFM",
         &Toption::ContDVTB, "ContDVTB", &Toption::deviationVarFM, "deviationVarFM"},
        {"variance of peak frequency", &Toption::TrackBar15, "TrackBar15",
         &Toption::medianVarPeakFr, "medianVarPeakFr", &Toption::TrackBar16, "TrackBar16",
         &Toption::deviationVarPeakFr, "deviationVarPeakFr"},
        {"variance of goodness of pitch", &Toption::TrackBar17, "TrackBar17",
         &Toption::medianVarPGood, "medianVarPGood", &Toption::TrackBar18, "TrackBar18",
         &Toption::deviationVarPGood, "deviationVarPGood"},
        {"duration", &Toption::TrackBar20, "TrackBar20", &Toption::medianDuration, "medianDuration",
         &Toption::TrackBar19, "TrackBar19", &Toption::deviationDuration, "deviationDuration"},
        {"stop duration", &Toption::TrackBar21, "TrackBar21", &Toption::medianStop, "medianStop",
         &Toption::TrackBar22, "TrackBar22", &Toption::deviationStop, "deviationStop"},
        {"continuty_t", &Toption::cont_t_medianTb, "cont_t_medianTb", &Toption::cont_t_medianVal,
         "cont_t_medianVal", &Toption::cont_t_madTb, "cont_t_madTb", &Toption::cont_t_madVal,
         "cont_t_madVal"},
        {"continuity_f", &Toption::cont_f_medianTb, "cont_f_medianTb", &Toption::cont_f_medianVal,
         "cont_f_medianVal", &Toption::cont_f_madTb, "cont_f_madTb", &Toption::cont_f_madVal,
         "cont_f_madVal"},
        {"slope", &Toption::TrackBar27, "TrackBar27", &Toption::median_slope, "median_slope",
         &Toption::TrackBar28, "TrackBar28", &Toption::slope_madVal, "slope_madVal"},
        {"amplitude", &Toption::TrackBar23, "TrackBar23", &Toption::mean_amplitude,
         "mean_amplitude", &Toption::TrackBar24, "TrackBar24", &Toption::deviation_amplitude,
         "deviation_amplitude"},
    };
    // Headers sit on row 1 over the median sliders in column 1 and the MAD sliders in column 3.
    // Each value label goes one column to the right of its slider.
    g->addWidget(new QLabel(QStringLiteral("median"), page), 1, 1);
    g->addWidget(new QLabel(QStringLiteral("MAD"), page), 1, 3);
    int r = 2;
    for (const Row& row : rows) {
        auto* caption = new QLabel(QLatin1String(row.caption), page);
        g->addWidget(caption, r, 0);
        // The continuity (t) caption is found by its text, so this string must match the table
        // entry character for character. If the two differ, the label gets no event filter from
        // the window and continuty_t is not assigned here.
        if (QLatin1String(row.caption) == QLatin1String("continuty_t")) {
            continuty_t = caption;
            continuty_t->setObjectName(QStringLiteral("continuty_t"));
            continuty_t->installEventFilter(this);
        }
        // o->*row.medianBar picks this row's bar out of the shared Toption object. The caption is
        // empty because the row caption already sits in column 0, and the last argument puts the
        // slider in column 1 (3 for the MAD slider below).
        AddSlider(g, r, o->*row.medianBar, row.medianBarName, QString(), 1);
        // Both median and MAD values show four decimals.
        AddLabel(g, r, 2, row.median, row.medianName, 4);
        AddSlider(g, r, o->*row.madBar, row.madBarName, QString(), 3);
        AddLabel(g, r, 4, row.mad, row.madName, 4);
        ++r;
    }
    // Spare width goes to the MAD slider column.
    g->setColumnStretch(3, 1);
}

void TOptionsWindow::BuildSyllableDetection()
{
    QGridLayout* g = nullptr;
    // page is needed later as the parent of the fine segmentation button.
    QWidget* page = NewPage(
        QStringLiteral("Syllable detection"),
        QStringLiteral("An animal sound is detected where the segmentation feature passes its "
                       "threshold. Syllables shorter than the minimum duration are ignored, "
                       "stops shorter than the minimum stop join two syllables, and syllables "
                       "closer than the bout stop form one bout."),
        g);
    int r = 0;
    AddSlider(g, r, o->min_syllable_durTb, "min_syllable_durTb",
              QStringLiteral("Minimum syllable duration"));
    AddLabel(g, r++, 2, &Toption::min_syllable_durN, "min_syllable_durN", 1, QStringLiteral("ms"));
    AddSlider(g, r, o->min_stop_durTb, "min_stop_durTb", QStringLiteral("Minimum stop duration"));
    AddLabel(g, r++, 2, &Toption::min_stop_durN, "min_stop_durN", 1, QStringLiteral("ms"));
    // The segmentation panel's minimum-stop slider takes this bar's range and position and writes
    // its own position back, so the two move together.
    AddSlider(g, r, o->bout_stop, "bout_stop", QStringLiteral("Bout ends when stop>"));
    AddLabel(g, r++, 2, &Toption::bout_Stop_N, "bout_Stop_N", 1, QStringLiteral("ms"));
    AddSlider(g, r, o->min_peak_freq, "min_peak_freq", QStringLiteral("Noise band below"));
    AddLabel(g, r++, 2, &Toption::min_peak, "min_peak", 0, QStringLiteral("Hz"));
    AddSlider(g, r, o->Entropy_threshold, "Entropy_threshold",
              QStringLiteral("Wiener entropy threshold"));
    AddLabel(g, r++, 2, &Toption::enttreshL, "enttreshL", 2);
    AddSlider(g, r, o->Amplitude_thresh, "Amplitude_thresh",
              QStringLiteral("Amplitude threshold"));
    AddPosition(g, r++, 2, o->Amplitude_thresh, "Amplitude_thresh_val");
    AddSlider(g, r, o->Noise_ratio, "Noise_ratio", QStringLiteral("Noise ratio"));
    AddPosition(g, r++, 2, o->Noise_ratio, "Noise_ratio_val");
    g->addWidget(AddRadio(o->noise_detect, "noise_detect", QStringLiteral("Noise detection"), 2),
                 r++, 0, 1, 4);
    g->addWidget(AddRadio(o->sound_detection_terms, "sound_detection_terms",
                          QStringLiteral("Sound detection")),
                 r++, 0, 1, 4);
    AddSlider(g, r, o->sldrBrightness, "sldrBrightness", QStringLiteral("Display contrast"));
    AddPosition(g, r++, 2, o->sldrBrightness, "sldrBrightness_val");
    auto* fine =
        ui::Named(new QPushButton(QStringLiteral("fine segmentation"), page), "fine_segmentation");
    // The button is tied to o->fine_segmentation through BindButton rather than through a connect
    // here.
    BindButton(fine, o->fine_segmentation);
    g->addWidget(fine, r++, 0);
    // The segmentation panel also drives the two bars in this panel: its smoothing and
    // adaptive-threshold sliders set the positions of HP_small and HP_big.
    QWidget* panel = AddPanel(o->segmentation_pannel, "segmentation_pannel");
    auto* pg = new QGridLayout(panel);
    pg->setColumnStretch(1, 1);
    AddSlider(pg, 0, o->HP_small, "HP_small", QStringLiteral("Smoothing"));
    AddLabel(pg, 0, 2, &Toption::hp_small_num, "hp_small_num", 0);
    AddSlider(pg, 1, o->HP_big, "HP_big", QStringLiteral("Adaptive threshold"));
    AddLabel(pg, 1, 2, &Toption::hp_big_num, "hp_big_num", 0);
    g->addWidget(panel, r++, 0, 1, 4);
}

void TOptionsWindow::BuildVocalizationDetection()
{
    QGridLayout* g = nullptr;
    NewPage(QStringLiteral("Vocalization detection"),
            QStringLiteral("A sound file is saved when it holds more syllables than the number "
                           "below and either its longest syllable or its longest bout is longer "
                           "than the duration given."),
            g);
    int r = 0;
    AddSlider(g, r, o->SyllMinDurTb, "SyllMinDurTb", QStringLiteral("Longest syllable above"));
    AddLabel(g, r++, 2, &Toption::SyllDurLow, "SyllDurLow", 1, QStringLiteral("ms"));
    // The segmentation panel's bout-end slider sets this bar's position, counting 1.4 frames a
    // step. It also reads that position back to keep a criterion beyond its own range.
    AddSlider(g, r, o->BoutMinDurTB, "BoutMinDurTB", QStringLiteral("Longest bout above"));
    AddLabel(g, r++, 2, &Toption::BoutDurLow, "BoutDurLow", 1, QStringLiteral("ms"));
    AddSlider(g, r, o->min_syllables, "min_syllables", QStringLiteral("Syllables above"));
    AddLabel(g, r++, 2, &Toption::mean_syllable_num, "mean_syllable_num", 0);
    // The halt-count caption runs over two rows. This label spans the four columns, and the slider
    // below carries the rest of the sentence. g->parentWidget() gives the page, since NewPage's
    // result is not kept here.
    g->addWidget(new QLabel(QStringLiteral("number of problems detected before automated "),
                            g->parentWidget()),
                 r++, 0, 1, 4);
    AddSlider(g, r, o->problems_track, "problems_track",
              QStringLiteral("process will halt. Setting to 0 dissables this mechanism"));
    AddLabel(g, r++, 2, &Toption::problems_num, "problems_num", 0);
}

void TOptionsWindow::BuildSimilarity()
{
    QGridLayout* g = nullptr;
    NewPage(QStringLiteral("similarity score options"),
            QStringLiteral("The weight of each feature in similarity scores, the features that "
                           "take part, and how much time warping to allow."),
            g);
    // Each weight row has a check box in column 0, a slider without a caption, and a value with
    // one decimal in column 2. Pitch to AM fill rows 0 to 4, and time warping takes row 5.
    const struct {
        OptTrackBar Toption::*bar;
        const char* barName;
        double Toption::*label;
        const char* labelName;
        OptCheckBox Toption::*box;
        const char* boxName;
        const char* caption;
    } weights[] = {
        {&Toption::pitchWTB, "pitchWTB", &Toption::pitchWLb, "pitchWLb", &Toption::pitchWCb,
         "pitchWCb", "pitch"},
        {&Toption::FMWTB, "FMWTB", &Toption::FMWLB, "FMWLB", &Toption::FMWCB, "FMWCB", "FM"},
        {&Toption::entropyWTB, "entropyWTB", &Toption::entropyWLB, "entropyWLB",
         &Toption::entropyWCB, "entropyWCB", "entropy"},
        {&Toption::goodnessWTB, "goodnessWTB", &Toption::goodnessWLB, "goodnessWLB",
         &Toption::goodnessWCB, "goodnessWCB", "goodness"},
        {&Toption::AMWTB, "AMWTB", &Toption::AMWLB, "AMWLB", &Toption::AMWCB, "AMWCB", "AM"},
    };
    int r = 0;
    for (const auto& w : weights) {
        g->addWidget(AddCheck(o->*w.box, w.boxName, QLatin1String(w.caption)), r, 0);
        AddSlider(g, r, o->*w.bar, w.barName, QString());
        AddLabel(g, r++, 2, w.label, w.labelName, 1);
    }
    // AddSlider hands back the slider so its tooltip can be set here.
    QSlider* warp = AddSlider(g, r, o->TimeWarpTB, "TimeWarpTB", QStringLiteral("Time warping"));
    warp->setToolTip(QStringLiteral("detarmines how much time warping to allow"));
    AddLabel(g, r++, 2, &Toption::TimeWarpLB, "TimeWarpLB", 2);
}

void TOptionsWindow::BuildInputOutput()
{
    QGridLayout* g = nullptr;
    // Qt reads a lone & in tab or button text as a shortcut marker; && shows a single &.
    QWidget* page = NewPage(QStringLiteral("Input && output settings"), QString(), g);
    int r = 0;
    g->addWidget(new QLabel(QStringLiteral("Default sound input folder:"), page), r, 0);
    // The field shows the stored folder passed through platform::mapPath, while each edit below
    // writes the raw text into o->in_sound or o->out_sound.
    in_sound = ui::Edit(page, "in_sound", platform::mapPath(o->in_sound));
    g->addWidget(in_sound, r++, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Default storage of sound files:"), page), r, 0);
    out_sound = ui::Edit(page, "out_sound", platform::mapPath(o->out_sound));
    g->addWidget(out_sound, r++, 1, 1, 2);
    test = ui::Named(new QPushButton(QStringLiteral("test"), page), "test");
    g->addWidget(test, r++, 2);
    connect(in_sound, &QLineEdit::textChanged, this, [this](const QString& t) { o->in_sound = t; });
    connect(out_sound, &QLineEdit::textChanged, this,
            [this](const QString& t) { o->out_sound = t; });
    // Both sides pass through mapPath, so text that is just the mapped form of the stored folder
    // is left alone. setText runs only on a real difference, because QLineEdit emits textChanged
    // for it and the handler above then stores the mapped text back into o.
    refreshers_.push_back([this] {
        // A stored Windows folder shows as the folder it maps to.
        if (platform::mapPath(in_sound->text()) != platform::mapPath(o->in_sound))
            in_sound->setText(platform::mapPath(o->in_sound));
        if (platform::mapPath(out_sound->text()) != platform::mapPath(o->out_sound))
            out_sound->setText(platform::mapPath(o->out_sound));
    });
    connect(test, &QPushButton::clicked, this, [this] { Guard([this] { o->testClick(); }); });

    // The remaining rows span three columns, matching the folder fields.
    g->addWidget(AddCheck(o->allow_overwrite, "allow_overwrite",
                          QStringLiteral("Allow overwriting sound files")),
                 r++, 0, 1, 3);
    g->addWidget(AddCheck(o->boost_amp, "boost_amp", QStringLiteral("Boost sound amplitude by x5")),
                 r++, 0, 1, 3);
    g->addWidget(AddRadio(o->channel, "channel", QStringLiteral("in case of stereo input file")),
                 r++, 0, 1, 3);
    // age_or_day passes an extra argument 2 to AddRadio, as noise_detect does on the syllable
    // page.
    g->addWidget(
        AddRadio(o->age_or_day, "age_or_day", QStringLiteral("Table day entry options:"), 2), r++,
        0, 1, 3);
    g->addWidget(AddRadio(o->format, "format", QStringLiteral("Time stamp:")), r++, 0, 1, 3);
}
