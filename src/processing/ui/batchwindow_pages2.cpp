// The batch window's other pages: the sonogram panel, raw tables, segmentation, slaves, rhythm,
// progress and the brain syllable table.
#include "processing/ui/batchwidgets.h"
#include "processing/ui/batchwindow.h"
#include "processing/ui/surfaceplot.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace batchui;

namespace {

QChartView* NewChart(QWidget* parent, const char* name)
{
    auto* chart = new QChart;
    chart->legend()->hide();
    auto* view = new QChartView(chart, parent);
    view->setObjectName(QLatin1String(name));
    view->setMinimumSize(240, 160);
    return view;
}

const QStringList kFeatures = {
    QStringLiteral("Amplitude"),         QStringLiteral("Pitch"), QStringLiteral("Mean frequency"),
    QStringLiteral("Goodness of pitch"), QStringLiteral("FM"),    QStringLiteral("AM"),
    QStringLiteral("Wiener entropy"),    QStringLiteral("Continuity (t)"),
    QStringLiteral("Continuity (f)"),
};

}  // namespace

void Tbatch::BuildSonogramPanel()
{
    sonogram_display = NewPage(sonogram, "sonogram_display", QStringLiteral("sonogram"), false);
    auto* g = new QGridLayout(sonogram_display);
    ScrollBox1 = Panel(sonogram_display, "ScrollBox1");
    auto* sb1 = new QVBoxLayout(ScrollBox1);
    sb1->setContentsMargins(0, 0, 0, 0);
    ScrollBox2 = new QScrollArea(ScrollBox1);
    ScrollBox2->setObjectName(QStringLiteral("ScrollBox2"));
    Image1 = Label(ScrollBox2, "Image1", QString());
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setMinimumSize(1, 148);
    ScrollBox2->setWidget(Image1);
    ScrollBox2->setWidgetResizable(false);
    // The image takes the whole height it is given; only the time axis scrolls.
    ScrollBox2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox2->setMinimumHeight(Image1->minimumHeight()
                                 + ScrollBox2->horizontalScrollBar()->sizeHint().height()
                                 + 2 * ScrollBox2->frameWidth());
    sb1->addWidget(ScrollBox2);
    g->addWidget(ScrollBox1, 0, 0, 2, 1);

    auto* sliders = new QHBoxLayout;
    derivTB = Slider(sonogram_display, "derivTB", 0, 125, 60, Qt::Vertical);
    derivTB->setStyleSheet(QStringLiteral("QSlider::groove:vertical { background: yellow; width: 6px; }"
                                          "QSlider::handle:vertical { background: gray; height: 10px; margin: 0 -4px; }"));
    entropyTb = Slider(sonogram_display, "entropyTb", 0, 125, 125, Qt::Vertical);
    entropyTb->setStyleSheet(QStringLiteral("QSlider::groove:vertical { background: red; width: 6px; }"
                                            "QSlider::handle:vertical { background: gray; height: 10px; margin: 0 -4px; }"));
    sldrBrightness = Slider(sonogram_display, "sldrBrightness", 1, 5000, 800, Qt::Vertical);
    sldrBrightness->setStyleSheet(QStringLiteral("QSlider::groove:vertical { background: black; width: 6px; }"
                                                 "QSlider::handle:vertical { background: gray; height: 10px; margin: 0 -4px; }"));
    sliders->addWidget(derivTB);
    sliders->addWidget(entropyTb);
    sliders->addWidget(sldrBrightness);
    g->addLayout(sliders, 0, 1);
    auto* values = new QVBoxLayout;
    deriv_val = Number(sonogram_display, "deriv_val", 65, 2);
    entropy_val = Number(sonogram_display, "entropy_val", 0, 2);
    values->addWidget(deriv_val);
    values->addWidget(entropy_val);
    g->addLayout(values, 1, 1);

    // The overlay buttons in two rows, then the drawing choice and the file's result.
    auto* buttons = new QGridLayout;
    PitchB = SpeedButton(sonogram_display, "PitchB", QStringLiteral("Pitch"), false);
    EntropyB = SpeedButton(sonogram_display, "EntropyB", QStringLiteral("Entropy"), true);
    FMB = SpeedButton(sonogram_display, "FMB", QStringLiteral("FM"), false);
    DerivPowerB = SpeedButton(sonogram_display, "DerivPowerB", QStringLiteral("Amplitude"), true);
    PitchGoodnessB = SpeedButton(sonogram_display, "PitchGoodnessB", QStringLiteral("pitch goodness"), false);
    PeakFrB = SpeedButton(sonogram_display, "PeakFrB", QStringLiteral("mean freq."), false);
    AM = SpeedButton(sonogram_display, "AM", QStringLiteral("AM"), false);
    Draw2 = SpeedButton(sonogram_display, "Draw2", QStringLiteral("Display"), true);
    int column = 0;
    for (QToolButton* b : {PitchB, EntropyB, FMB, DerivPowerB, PitchGoodnessB, PeakFrB, AM, Draw2}) {
        buttons->addWidget(b, column / 4, column % 4);
        ++column;
    }
    stretch = Radio(sonogram_display, "stretch", QStringLiteral("draw interval"),
                    {QStringLiteral("fit screen"), QStringLiteral("unscaled")}, 1, 2);
    buttons->addWidget(stretch, 0, 4, 2, 1);
    rec1 = Label(sonogram_display, "rec1", QString());
    buttons->addWidget(rec1, 0, 5, 2, 1);
    buttons->setColumnStretch(6, 1);
    g->addLayout(buttons, 2, 0, 1, 2);

    analysis_summary = new QTableWidget(2, 8, sonogram_display);
    analysis_summary->setObjectName(QStringLiteral("analysis_summary"));
    analysis_summary->horizontalHeader()->setVisible(false);
    analysis_summary->verticalHeader()->setVisible(false);
    FitRows(analysis_summary);
    g->addWidget(analysis_summary, 4, 0, 1, 2);
    g->setColumnStretch(0, 1);
    g->setRowStretch(0, 1);

    table_features = NewPage(sonogram, "table_features", QStringLiteral("raw features"), false);
    auto* tf = new QGridLayout(table_features);
    multi_chart2 = NewChart(table_features, "multi_chart2");
    tf->addWidget(multi_chart2, 0, 0, 1, 4);
    BitBtn14 = Button(table_features, "BitBtn14", QStringLiteral("next rows"));
    BitBtn15 = Button(table_features, "BitBtn15", QStringLiteral("from the start"));
    TrackBar3 = Slider(table_features, "TrackBar3", 0, 1000, 200);
    TrackBar4 = Slider(table_features, "TrackBar4", 0, 132, 60);
    tf->addWidget(BitBtn14, 1, 0);
    tf->addWidget(BitBtn15, 1, 1);
    tf->addWidget(TrackBar3, 1, 2);
    tf->addWidget(TrackBar4, 1, 3);
}

void Tbatch::BuildRawToSyllPage()
{
    raw2syll = NewPage(batch_controls, "raw2syll", QStringLiteral("raw to  syll"));
    auto* v = new QVBoxLayout(Body(raw2syll));
    v->addWidget(new QLabel(QStringLiteral("Please select raw feature tables and add to the "
                                           "yellow box ---------------------->"),
                            raw2syll));
    show_rawtosylltables = Button(raw2syll, "show_rawtosylltables", QStringLiteral(" Next"));
    v->addWidget(show_rawtosylltables, 0, Qt::AlignRight);
    v->addStretch();
}

void Tbatch::BuildSegmentationPage()
{
    segmentation = NewPage(batch_controls, "segmentation", QStringLiteral("segmentation"));
    auto* g = new QGridLayout(Body(segmentation));
    int r = 0;
    g->addWidget(new QLabel(QStringLiteral("Segment by Primary Feature"), segmentation), r++, 0, 1, 3);
    segment_by = new QComboBox(segmentation);
    segment_by->setObjectName(QStringLiteral("segment_by"));
    segment_by->addItems(kFeatures);
    segment_by->setCurrentIndex(0);
    g->addWidget(segment_by, r, 0, 1, 2);
    NumLab3 = Number(segmentation, "NumLab3", 52, 2);
    g->addWidget(NumLab3, r++, 2);
    segmentation_flip = Radio(segmentation, "segmentation_flip", QString(),
                              {QStringLiteral(">"), QStringLiteral("<")}, 0, 2);
    g->addWidget(segmentation_flip, r++, 0, 1, 3);

    smoothGraphCB = Check(segmentation, "smoothGraphCB", QStringLiteral("Smooth feature"), false);
    g->addWidget(smoothGraphCB, r++, 0, 1, 3);
    smooth_caption = Label(segmentation, "smooth_caption", QStringLiteral("Smooth feature"));
    hp_small = Slider(segmentation, "hp_small", 0, 100, 50);
    hp_small_num = Number(segmentation, "hp_small_num", 50);
    g->addWidget(smooth_caption, r, 0);
    g->addWidget(hp_small, r, 1);
    g->addWidget(hp_small_num, r++, 2);

    adaptThreshCB = Check(segmentation, "adaptThreshCB", QStringLiteral("Adapt Threshold"), false);
    g->addWidget(adaptThreshCB, r++, 0, 1, 3);
    adapt_caption = Label(segmentation, "adapt_caption", QStringLiteral("Adaptive threshold"));
    hp_big = Slider(segmentation, "hp_big", 200, 900, 500);
    hp_big_num = Number(segmentation, "hp_big_num", 500);
    g->addWidget(adapt_caption, r, 0);
    g->addWidget(hp_big, r, 1);
    g->addWidget(hp_big_num, r++, 2);

    secondaryFeatureCB = Check(segmentation, "secondaryFeatureCB",
                               QStringLiteral("Segment by Secondary Feature"), false);
    g->addWidget(secondaryFeatureCB, r++, 0, 1, 3);
    secondaryFeatureDD = new QComboBox(segmentation);
    secondaryFeatureDD->setObjectName(QStringLiteral("secondaryFeatureDD"));
    secondaryFeatureDD->addItems(kFeatures);
    secondaryFeatureDD->setCurrentIndex(0);
    g->addWidget(secondaryFeatureDD, r, 0, 1, 2);
    secondaryThresholdTB = Number(segmentation, "secondaryThresholdTB", 0, 2);
    g->addWidget(secondaryThresholdTB, r++, 2);
    secondaryComparisonRB = Radio(segmentation, "secondaryComparisonRB", QString(),
                                  {QStringLiteral(">"), QStringLiteral("<")}, 0, 2);
    g->addWidget(secondaryComparisonRB, r, 0, 1, 2);
    secondaryLogicRB = Radio(segmentation, "secondaryLogicRB", QString(),
                             {QStringLiteral("AND"), QStringLiteral("OR")}, 0, 2);
    g->addWidget(secondaryLogicRB, r++, 2);

    g->addWidget(new QLabel(QStringLiteral("Minimum stop duration"), segmentation), r, 0);
    min_stop_durTb = Slider(segmentation, "min_stop_durTb", 1, 100, 5);
    min_stop_durN = Number(segmentation, "min_stop_durN", 5);
    g->addWidget(min_stop_durTb, r, 1);
    g->addWidget(min_stop_durN, r++, 2);
    g->addWidget(new QLabel(QStringLiteral("Bout ends when stop>"), segmentation), r, 0);
    bout_stop = Slider(segmentation, "bout_stop", 10, 200, 71);
    bout_Stop_N = Number(segmentation, "bout_Stop_N", 71);
    g->addWidget(bout_stop, r, 1);
    g->addWidget(bout_Stop_N, r++, 2);

    save = Button(segmentation, "save", QStringLiteral("Save"));
    g->addWidget(save, r++, 0);
    segmentation_memo = Label(segmentation, "segmentation_memo",
                              QStringLiteral("Double-click a sound file to see how it is "
                                             "segmented; every change of these controls marks "
                                             "its syllables again."));
    segmentation_memo->setWordWrap(true);
    segmentation_memo->setVisible(false);
    g->addWidget(segmentation_memo, r++, 0, 1, 3);
    segment_label = Label(segmentation, "segment_label",
                          QStringLiteral("When the syllables look right, click Next"));
    segment_label->setVisible(false);
    g->addWidget(segment_label, r, 0, 1, 2);
    segmentation_done = Button(segmentation, "segmentation_done", QStringLiteral(" Next"));
    segmentation_done->setVisible(false);
    g->addWidget(segmentation_done, r++, 2);
    g->setRowStretch(r, 1);

    for (QWidget* w : std::initializer_list<QWidget*>{
             smooth_caption, hp_small, hp_small_num, adapt_caption, hp_big, hp_big_num,
             secondaryLogicRB, secondaryFeatureDD, secondaryComparisonRB, secondaryThresholdTB})
        w->setVisible(false);
}

void Tbatch::BuildRawBatchPage()
{
    do_rawsyll_batch = NewPage(batch_controls, "do_rawsyll_batch", QStringLiteral("Do raw-to-syll batch"));
    auto* v = new QVBoxLayout(Body(do_rawsyll_batch));
    create_tables_panel = Panel(do_rawsyll_batch, "create_tables_panel");
    auto* g = new QGridLayout(create_tables_panel);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(new QLabel(QStringLiteral("New syllables go to the syllable table:"),
                            create_tables_panel),
                 0, 0);
    RecordFile1 = Label(create_tables_panel, "RecordFile1", QStringLiteral("No table!!!!"));
    g->addWidget(RecordFile1, 0, 1);
    RecordsNum = Label(create_tables_panel, "RecordsNum", QStringLiteral("--"));
    g->addWidget(RecordsNum, 0, 2);
    create_syllable_table = Button(create_tables_panel, "create_syllable_table",
                                   QStringLiteral("Create a new syllable table"));
    choose_syllable_table = Button(create_tables_panel, "choose_syllable_table",
                                   QStringLiteral("Choose a syllable table"));
    g->addWidget(create_syllable_table, 1, 0);
    g->addWidget(choose_syllable_table, 1, 1);
    open_file_table = Button(create_tables_panel, "open_file_table", QStringLiteral("Open File Index table"));
    file_index_table = Label(create_tables_panel, "file_index_table", QStringLiteral("file_table"));
    g->addWidget(open_file_table, 2, 0);
    g->addWidget(file_index_table, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("Bird name:"), create_tables_panel), 3, 0);
    birdname = Edit(create_tables_panel, "birdname", QStringLiteral("bird"));
    g->addWidget(birdname, 3, 1);
    ignore_errors = Check(create_tables_panel, "ignore_errors", QStringLiteral("Ignore errors"), false);
    g->addWidget(ignore_errors, 4, 0);
    done_rawtosyll = Button(create_tables_panel, "done_rawtosyll", QStringLiteral(" Next"));
    g->addWidget(done_rawtosyll, 4, 2);
    create_tables_panel->setVisible(false);
    v->addWidget(create_tables_panel);
    resegment = Button(do_rawsyll_batch, "resegment", QStringLiteral("Segment data in the new table"));
    resegment->setVisible(false);
    v->addWidget(resegment, 0, Qt::AlignRight);
    v->addStretch();
}

void Tbatch::BuildSlavesPage()
{
    setslaves = NewPage(batch_controls, "setslaves", QStringLiteral("set slaves"));
    auto* g = new QGridLayout(Body(setslaves));
    for (int i = 0; i < 8; ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        slave_state[i] = Radio(setslaves, ("slave_state" + n).constData(),
                               QStringLiteral("Slave") + QString::number(i + 1),
                               {QStringLiteral("Off"), QStringLiteral("Average"),
                                QStringLiteral("Rectified"), QStringLiteral("Squared")},
                               0, 2);
        slave_list[i] = new QListWidget(setslaves);
        slave_list[i]->setObjectName(QString::fromLatin1("slave_list" + n));
        slave_list[i]->setMaximumHeight(60);
        folder_name[i] = Edit(setslaves, ("folder_name" + n).constData(), QString());
        g->addWidget(slave_state[i], (i / 4) * 3, i % 4);
        g->addWidget(slave_list[i], (i / 4) * 3 + 1, i % 4);
        g->addWidget(folder_name[i], (i / 4) * 3 + 2, i % 4);
    }
    automate_slave_find = Radio(setslaves, "automate_slave_find", QStringLiteral("Slave fies location:"),
                                {QStringLiteral("Set slave locations manualy (no dynamic updates)"),
                                 QStringLiteral("Automatically navigate to subfolders  \\slave1, "
                                                "\\slave2 ...")},
                                1);
    wait_for_slaves = Radio(setslaves, "wait_for_slaves", QStringLiteral("Wait for slaves"),
                            {QStringLiteral("Keep going"), QStringLiteral("Wait")}, 1);
    brain_table = Radio(setslaves, "brain_table", QStringLiteral("Slaves to tables"),
                        {QStringLiteral("Regular syllable table"),
                         QStringLiteral("Syllable table include slaves")},
                        1);
    format_old = Radio(setslaves, "format_old", QStringLiteral("Extract Time Stamp"),
                       {QStringLiteral("Get age from BRX1 files. Year >>"),
                        QStringLiteral("get age from file age"),
                        QStringLiteral("get age from BRX2 Recorder (R1_June_18_2007_3....)"),
                        QStringLiteral("get age from BRX2 Live  (R1_39152.86197671_3_...)"),
                        QStringLiteral("get age from file name (R1_June_18_2007_17_47_55)")},
                       3);
    year = Edit(setslaves, "year", QStringLiteral("2005"));
    BitBtn8 = Button(setslaves, "BitBtn8", QStringLiteral("Done"));
    BitBtn1 = Button(setslaves, "BitBtn1", QStringLiteral("?"));
    g->addWidget(automate_slave_find, 6, 0);
    g->addWidget(wait_for_slaves, 6, 1);
    g->addWidget(brain_table, 6, 2);
    g->addWidget(format_old, 7, 0, 1, 2);
    g->addWidget(year, 7, 2);
    g->addWidget(BitBtn8, 7, 3);
    g->addWidget(BitBtn1, 8, 3);
}

void Tbatch::BuildRhythmSettingsPage()
{
    rhythm_settings = NewPage(batch_controls, "rhythm_settings", QStringLiteral("set rhythm"));
    auto* g = new QGridLayout(Body(rhythm_settings));
    rhythm_feature = Radio(rhythm_settings, "rhythm_feature", QStringLiteral("feature"),
                           {QStringLiteral("Amplitude"), QStringLiteral("Pitch"),
                            QStringLiteral("Goodness of pitch"), QStringLiteral("Mean freq."),
                            QStringLiteral("Principal contour"), QStringLiteral("FM"),
                            QStringLiteral("AM"), QStringLiteral("Entropy"),
                            QStringLiteral("Continuity_f"), QStringLiteral("Continuity_t")},
                           0, 2);
    rhythm_filter = Radio(rhythm_settings, "rhythm_filter", QStringLiteral("filter"),
                          {QStringLiteral("none"), QStringLiteral("highpass")}, 1);
    rhythm_range = Radio(rhythm_settings, "rhythm_range", QStringLiteral("Frequency range"),
                         {QStringLiteral("0-3Hz"), QStringLiteral("0-8Hz"), QStringLiteral("0-80Hz")}, 1);
    g->addWidget(rhythm_feature, 0, 0, 2, 1);
    g->addWidget(rhythm_filter, 0, 1);
    g->addWidget(rhythm_range, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("How many files should be joined\nfor each rhythm "
                                           "calculation?"),
                            rhythm_settings),
                 2, 0);
    files_per_rhythmcalc = Slider(rhythm_settings, "files_per_rhythmcalc", 1, 100, 20);
    files_per_rhythm_val = Number(rhythm_settings, "files_per_rhythm_val", 20);
    g->addWidget(files_per_rhythmcalc, 2, 1);
    g->addWidget(files_per_rhythm_val, 2, 2);
    g->addWidget(new QLabel(QStringLiteral("How many rhythm lines per folder?"), rhythm_settings), 3, 0);
    rhythms_per_folder = Slider(rhythm_settings, "rhythms_per_folder", 1, 100, 20);
    rhythms_per_folder_val = Number(rhythm_settings, "rhythms_per_folder_val", 20);
    g->addWidget(rhythms_per_folder, 3, 1);
    g->addWidget(rhythms_per_folder_val, 3, 2);
    file_selection = Radio(rhythm_settings, "file_selection", QStringLiteral("Sample sound files:"),
                           {QStringLiteral("From beginning of folder"),
                            QStringLiteral("From the middle of the folder"),
                            QStringLiteral("From the end of the folder"),
                            QStringLiteral("Select randomly")},
                           3);
    g->addWidget(file_selection, 4, 0);
    rhythm_chart = NewChart(rhythm_settings, "rhythm_chart");
    g->addWidget(rhythm_chart, 4, 1, 2, 2);
    calc_rhythm = Button(rhythm_settings, "calc_rhythm", QStringLiteral("Calc Rhythm"));
    calc_rhythm->setEnabled(false);
    start_rhythm_batch = Button(rhythm_settings, "start_rhythm_batch", QStringLiteral(" Next"));
    g->addWidget(calc_rhythm, 6, 1);
    g->addWidget(start_rhythm_batch, 6, 2);
}

void Tbatch::BuildRhythmPage()
{
    rhythm = NewPage(batch_controls, "rhythm", QStringLiteral("rhythm"));
    auto* g = new QGridLayout(Body(rhythm));
    rhythm_spect = new SurfacePlot3D(rhythm);
    rhythm_spect->setObjectName(QStringLiteral("rhythm_spect"));
    rhythm_spect->SetAxisCaptions(QStringLiteral("rhythm"), QStringLiteral("developmental time"),
                                  QStringLiteral("power"));
    rhythm_spect->SetGridSize(500, 100);
    g->addWidget(rhythm_spect, 0, 0, 1, 3);
    angleX = Slider(rhythm, "angleX", 0, 360, 20);
    angleZ = Slider(rhythm, "angleZ", 0, 360, 0);
    colors = Slider(rhythm, "colors", 0, 10000, 5000);
    g->addWidget(angleX, 1, 0);
    g->addWidget(angleZ, 1, 1);
    g->addWidget(colors, 1, 2);
    do_rhythm = Check(rhythm, "do_rhythm", QStringLiteral("calc rhythm"), false);
    g->addWidget(do_rhythm, 2, 0);
    g->setRowStretch(0, 1);
}

void Tbatch::BuildProgressPage()
{
    progress = NewPage(batch_controls, "progress", QStringLiteral("progress"));
    auto* g = new QGridLayout(Body(progress));
    int r = 0;
    st = new QFrame(progress);
    st->setObjectName(QStringLiteral("st"));
    st->setFixedSize(24, 24);
    st->setAutoFillBackground(true);
    status = Label(progress, "status", QStringLiteral("Inactive"));
    g->addWidget(st, r, 0);
    g->addWidget(status, r++, 1, 1, 2);
    auto row = [&](const QString& caption, QLabel* value) {
        g->addWidget(new QLabel(caption, progress), r, 0, 1, 2);
        g->addWidget(value, r++, 2);
    };
    counter = Label(progress, "counter", QStringLiteral("0"));
    row(QStringLiteral("Syllables saved:"), counter);
    files_processedN = Label(progress, "files_processedN", QStringLiteral("0"));
    row(QStringLiteral("Files processed:"), files_processedN);
    files_acceptedN = Label(progress, "files_acceptedN", QStringLiteral("0"));
    row(QStringLiteral("Files accepted:"), files_acceptedN);
    msCounterN = Label(progress, "msCounterN", QStringLiteral("0"));
    row(QStringLiteral("Raw feature records saved:"), msCounterN);
    files_skippedN = Label(progress, "files_skippedN", QStringLiteral("0"));
    row(QStringLiteral("Files skipped:"), files_skippedN);
    syllable_table_name = Label(progress, "syllable_table_name", QStringLiteral("table not defined"));
    row(QStringLiteral("Syllable table:"), syllable_table_name);
    ms_table_name = Label(progress, "ms_table_name", QStringLiteral("table not defined"));
    row(QStringLiteral("Raw features table:"), ms_table_name);
    file_table_name = Label(progress, "file_table_name", QStringLiteral("table not defined"));
    row(QStringLiteral("File table:"), file_table_name);
    file_table_index = Number(progress, "file_table_index", 0);
    row(QStringLiteral("File index:"), file_table_index);
    batch_saving = Label(progress, "batch_saving", QStringLiteral("syllable and raw features tables"));
    row(QStringLiteral("Saving to:"), batch_saving);
    skipped_files = new QListWidget(progress);
    skipped_files->setObjectName(QStringLiteral("skipped_files"));
    g->addWidget(skipped_files, r++, 0, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("What the batch did with sound files:"), progress), r++,
                 0, 1, 3);
    batch_log = new QListWidget(progress);
    batch_log->setObjectName(QStringLiteral("batch_log"));
    g->addWidget(batch_log, r++, 0, 1, 3);
    breakIt = Button(progress, "breakIt", QStringLiteral("Break the batch"));
    breakIt->setEnabled(false);
    g->addWidget(breakIt, r++, 2);
    SetLight(false);
}

void Tbatch::BuildBrainPage()
{
    brainsyll = NewPage(batch_controls, "brainsyll", QStringLiteral("-> brain syllable table"));
    auto* g = new QGridLayout(Body(brainsyll));
    BitBtn13 = Button(brainsyll, "BitBtn13", QStringLiteral("Open File Index table"));
    create_braintable = Button(brainsyll, "create_braintable", QStringLiteral("Create a multi-chan syllable table"));
    RadioGroup1 = Radio(brainsyll, "RadioGroup1", QString(),
                        {QStringLiteral("day=age"), QStringLiteral("day=day of month")}, 1, 2);
    multi_tables = new QListWidget(brainsyll);
    multi_tables->setObjectName(QStringLiteral("multi_tables"));
    multi_tables->setSelectionMode(QAbstractItemView::ExtendedSelection);
    multi_tables_list = new QListWidget(brainsyll);
    multi_tables_list->setObjectName(QStringLiteral("multi_tables_list"));
    multi_tables_list->installEventFilter(this);
    add2 = Button(brainsyll, "add2", QStringLiteral("Add"));
    multi_segment = Button(brainsyll, "multi_segment", QStringLiteral("Segment data"));
    multi_chart = NewChart(brainsyll, "multi_chart");
    custom_thresh = Edit(brainsyll, "custom_thresh", QStringLiteral("1.00"));
    reset = Button(brainsyll, "reset", QStringLiteral("from the start"));
    forward = Button(brainsyll, "forward", QStringLiteral("next rows"));
    g->addWidget(BitBtn13, 0, 0);
    g->addWidget(create_braintable, 0, 1, 1, 2);
    g->addWidget(RadioGroup1, 1, 0, 1, 3);
    g->addWidget(multi_tables, 2, 0, 3, 1);
    g->addWidget(add2, 2, 1);
    g->addWidget(multi_segment, 3, 1);
    g->addWidget(multi_tables_list, 2, 2, 3, 1);
    g->addWidget(multi_chart, 5, 0, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("set threshold"), brainsyll), 6, 0);
    g->addWidget(custom_thresh, 6, 1);
    auto* nav = new QHBoxLayout;
    nav->addWidget(reset);
    nav->addWidget(forward);
    g->addLayout(nav, 6, 2);
    g->setRowStretch(5, 1);
}
