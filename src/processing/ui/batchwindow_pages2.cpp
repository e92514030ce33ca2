// The batch window's other pages: the sonogram panel, raw tables, segmentation, slaves, rhythm,
// progress and the brain syllable table.
#include "processing/ui/segmentationframe.h"
#include "platform/ui/builders.h"
#include "platform/ui/windowfit.h"
#include "processing/ui/batchwindow.h"
#include "platform/ui/charts/surfaceplot.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Makes a view for an empty QChart with its legend hidden. QChartView takes ownership of the
// chart, and the view is parented to parent, so Qt deletes both with the page. The 240 × 160
// minimum keeps the chart readable when the grid is tight.
QChartView* NewChart(QWidget* parent, const char* name)
{
    auto* chart = new QChart;
    chart->legend()->hide();
    auto* view = ui::Named(new QChartView(chart, parent), name);
    view->setMinimumSize(240, 160);
    return view;
}

// A list of messages, each a sentence or more (a file's path and why it was passed over, where a
// run stopped): each line wraps at the list's width, so a message reads whole without scrolling
// sideways. Before, a line ran on to the right of the list, most of it out of view.
// The list takes the height its page leaves (at least a few lines), not a height of its own: the
// page's wrapped status asks its layout for the height it prefers, which would otherwise count
// the lists' own and push the page's last button out of view.
void WrapLines(QListWidget* list)
{
    list->setWordWrap(true);
    // ElideNone keeps a long message from being cut short with an ellipsis, so it wraps instead.
    list->setTextElideMode(Qt::ElideNone);
    // Adjust makes the view lay out its items again on every resize, so wrapped lines follow the
    // new width rather than the width they were first laid out at.
    list->setResizeMode(QListView::Adjust);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    // The minimum is four lines of text plus the frame at the top and bottom. With a 16-pixel line
    // spacing and a 1-pixel frame, that is 4 × 16 + 2 × 1 = 66 pixels.
    list->setMinimumHeight(4 * list->fontMetrics().lineSpacing() + 2 * list->frameWidth());
}

}  // namespace

// Builds the two pages inside sonogram. sonogram_display holds the scrollable image, three
// vertical sliders with their values, the overlay toggles and the summary table. table_features
// holds a chart with its paging controls. Unlike the batch_controls pages, both layouts go
// directly on the page widget rather than on ui::PageBody.
void Tbatch::BuildSonogramPanel()
{
    sonogram_display = ui::Page(sonogram, "sonogram_display", QStringLiteral("sonogram"), false);
    auto* g = new QGridLayout(sonogram_display);
    ScrollBox1 = ui::Panel(sonogram_display, "ScrollBox1");
    auto* sb1 = new QVBoxLayout(ScrollBox1);
    sb1->setContentsMargins(0, 0, 0, 0);
    ScrollBox2 = ui::Named(new QScrollArea(ScrollBox1), "ScrollBox2");
    Image1 = ui::Named(new PictureLabel(ScrollBox2), "Image1");
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setMinimumSize(1, 148);
    ScrollBox2->setWidget(Image1);
    // Because the area is not resizable, Image1 keeps its own size inside it, so an image wider
    // than the view scrolls sideways instead of being squeezed.
    ScrollBox2->setWidgetResizable(false);
    // The image takes the whole height it is given; only the time axis scrolls.
    ScrollBox2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The minimum height is the image's 148 pixels, plus the horizontal scroll bar's preferred
    // height, plus the frame on both edges. This keeps the whole image height visible even when
    // the scroll bar shows.
    ScrollBox2->setMinimumHeight(Image1->minimumHeight()
                                 + ScrollBox2->horizontalScrollBar()->sizeHint().height()
                                 + 2 * ScrollBox2->frameWidth());
    sb1->addWidget(ScrollBox2);
    // ScrollBox1 spans grid rows 0 and 1 in column 0, beside the sliders on row 0 and the two
    // value fields on row 1 in column 1.
    g->addWidget(ScrollBox1, 0, 0, 2, 1);

    auto* sliders = new QHBoxLayout;
    derivTB = ui::Slider(sonogram_display, "derivTB", 0, 125, 60, Qt::Vertical);
    // Each of the three vertical sliders gets its own groove color (yellow, red, black) to tell
    // them apart. The handle's negative side margins of 4px make it 6 + 2 × 4 = 14px wide over the
    // 6px groove.
    derivTB->setStyleSheet(QStringLiteral("QSlider::groove:vertical { background: yellow; width: 6px; }"
                                          "QSlider::handle:vertical { background: gray; height: 10px; margin: 0 -4px; }"));
    entropyTb = ui::Slider(sonogram_display, "entropyTb", 0, 125, 125, Qt::Vertical);
    entropyTb->setStyleSheet(QStringLiteral("QSlider::groove:vertical { background: red; width: 6px; }"
                                            "QSlider::handle:vertical { background: gray; height: 10px; margin: 0 -4px; }"));
    sldrBrightness = ui::Slider(sonogram_display, "sldrBrightness", 1, 5000, 800, Qt::Vertical);
    sldrBrightness->setStyleSheet(QStringLiteral("QSlider::groove:vertical { background: black; width: 6px; }"
                                                 "QSlider::handle:vertical { background: gray; height: 10px; margin: 0 -4px; }"));
    sliders->addWidget(derivTB);
    sliders->addWidget(entropyTb);
    sliders->addWidget(sldrBrightness);
    g->addLayout(sliders, 0, 1);
    auto* values = new QVBoxLayout;
    deriv_val = ui::Number(sonogram_display, "deriv_val", 65, 2);
    entropy_val = ui::Number(sonogram_display, "entropy_val", 0, 2);
    values->addWidget(deriv_val);
    values->addWidget(entropy_val);
    g->addLayout(values, 1, 1);

    // The overlay buttons in two rows, then the drawing choice and the file's result.
    auto* buttons = new QGridLayout;
    PitchB = ui::ToggleButton(sonogram_display, "PitchB", QStringLiteral("Pitch"), false);
    EntropyB = ui::ToggleButton(sonogram_display, "EntropyB", QStringLiteral("Entropy"), true);
    FMB = ui::ToggleButton(sonogram_display, "FMB", QStringLiteral("FM"), false);
    DerivPowerB =
        ui::ToggleButton(sonogram_display, "DerivPowerB", QStringLiteral("Amplitude"), true);
    PitchGoodnessB = ui::ToggleButton(sonogram_display, "PitchGoodnessB",
                                      QStringLiteral("pitch goodness"), false);
    PeakFrB = ui::ToggleButton(sonogram_display, "PeakFrB", QStringLiteral("mean freq."), false);
    AM = ui::ToggleButton(sonogram_display, "AM", QStringLiteral("AM"), false);
    Draw2 = ui::ToggleButton(sonogram_display, "Draw2", QStringLiteral("Display"), true);
    // column counts up from 0 across the eight toggles: column / 4 gives the row and column % 4
    // gives the column. PitchB to DerivPowerB therefore fill row 0, and PitchGoodnessB to Draw2
    // fill row 1; for example, Draw2 at index 7 lands at row 1, column 3.
    int column = 0;
    for (QToolButton* b : {PitchB, EntropyB, FMB, DerivPowerB, PitchGoodnessB, PeakFrB, AM, Draw2}) {
        buttons->addWidget(b, column / 4, column % 4);
        ++column;
    }
    stretch = ui::Radio(sonogram_display, "stretch", QStringLiteral("draw interval"),
                        {QStringLiteral("fit screen"), QStringLiteral("unscaled")}, 1, 2);
    // The draw-interval choice and rec1 each span both rows, in columns 4 and 5. Column 6 stays
    // empty with stretch 1, so spare width gathers to the right of them.
    buttons->addWidget(stretch, 0, 4, 2, 1);
    rec1 = ui::Label(sonogram_display, "rec1", QString());
    buttons->addWidget(rec1, 0, 5, 2, 1);
    buttons->setColumnStretch(6, 1);
    g->addLayout(buttons, 2, 0, 1, 2);

    analysis_summary = ui::Named(new QTableWidget(2, 8, sonogram_display), "analysis_summary");
    analysis_summary->horizontalHeader()->setVisible(false);
    // Each column as wide as its caption and figure, so that the row stands whole beside the
    // sonogram (at 100 pixels a column "max syll dur" stood cut and "max bout dur" out of view).
    analysis_summary->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    analysis_summary->verticalHeader()->setVisible(false);
    ui::FitRows(analysis_summary);
    // The summary table sits on grid row 4 across both columns. Row 0 carries the vertical stretch
    // and column 0 the horizontal one, so extra height and width go to the sonogram.
    g->addWidget(analysis_summary, 4, 0, 1, 2);
    g->setColumnStretch(0, 1);
    g->setRowStretch(0, 1);

    table_features = ui::Page(sonogram, "table_features", QStringLiteral("raw features"), false);
    auto* tf = new QGridLayout(table_features);
    // The chart spans all four columns on row 0. Below it, on row 1, sit the two paging buttons
    // and two sliders: TrackBar3 runs 0 to 1000 starting at 200, and TrackBar4 runs 0 to 132
    // starting at 60.
    multi_chart2 = NewChart(table_features, "multi_chart2");
    tf->addWidget(multi_chart2, 0, 0, 1, 4);
    BitBtn14 = ui::Button(table_features, "BitBtn14", QStringLiteral("next rows"));
    BitBtn15 = ui::Button(table_features, "BitBtn15", QStringLiteral("from the start"));
    TrackBar3 = ui::Slider(table_features, "TrackBar3", 0, 1000, 200);
    TrackBar4 = ui::Slider(table_features, "TrackBar4", 0, 132, 60);
    tf->addWidget(BitBtn14, 1, 0);
    tf->addWidget(BitBtn15, 1, 1);
    tf->addWidget(TrackBar3, 1, 2);
    tf->addWidget(TrackBar4, 1, 3);
}

// Holds one caption, one Next button and a stretch. The caption's arrow points to the yellow box,
// and table_batch_list on the file panel's "select tables" tab is the one list given a yellow
// background.
void Tbatch::BuildRawToSyllPage()
{
    raw2syll = ui::Page(batch_controls, "raw2syll", QStringLiteral("raw to  syll"));
    auto* v = new QVBoxLayout(ui::PageBody(raw2syll));
    v->addWidget(new QLabel(QStringLiteral("Please select raw feature tables and add to the "
                                           "yellow box ---------------------->"),
                            raw2syll));
    show_rawtosylltables = ui::Button(raw2syll, "show_rawtosylltables", QStringLiteral(" Next"));
    v->addWidget(show_rawtosylltables, 0, Qt::AlignRight);
    v->addStretch();
}

// Builds the segmentation page on a grid whose row counter r grows as rows are added. Frame1 takes
// row 0 and the memo row 1; the label and the button share row 2, and the stretch lands on row 3.
void Tbatch::BuildSegmentationPage()
{
    segmentation = ui::Page(batch_controls, "segmentation", QStringLiteral("segmentation"));
    auto* g = new QGridLayout(ui::PageBody(segmentation));
    int r = 0;
    // TFrame1 receives this window by reference and the page as its parent.
    Frame1 = new TFrame1(*this, segmentation);
    // The thresholds that the sonogram page's sliders stand for at their load positions.
    Frame1->ShowPrimaryThreshold(52);
    Frame1->ShowSecondaryThreshold(0);
    g->addWidget(Frame1, r++, 0, 1, 3);
    segmentation_memo = ui::Label(segmentation, "segmentation_memo",
                                  QStringLiteral("Double-click a sound file to see how it is "
                                                 "segmented; every change of these controls "
                                                 "marks its syllables again."));
    segmentation_memo->setWordWrap(true);
    segmentation_memo->setVisible(false);
    g->addWidget(segmentation_memo, r++, 0, 1, 3);
    segment_label = ui::Label(segmentation, "segment_label",
                              QStringLiteral("When the syllables look right, click Next"));
    segment_label->setVisible(false);
    // The label spans columns 0 and 1 without advancing r, and only the button's call below moves
    // r on, which keeps the two on the same row. The memo, label and button all start hidden.
    g->addWidget(segment_label, r, 0, 1, 2);
    segmentation_done = ui::Button(segmentation, "segmentation_done", QStringLiteral(" Next"));
    segmentation_done->setVisible(false);
    g->addWidget(segmentation_done, r++, 2);
    g->setRowStretch(r, 1);
}

// Builds the raw-to-syll batch page. create_tables_panel gathers the syllable-table, file-index,
// bird-name and error controls in a grid and starts hidden, as does the resegment button below it.
// RecordFile1 starts out reading "No table!!!!" and RecordsNum reads "--".
void Tbatch::BuildRawBatchPage()
{
    do_rawsyll_batch =
        ui::Page(batch_controls, "do_rawsyll_batch", QStringLiteral("Do raw-to-syll batch"));
    auto* v = new QVBoxLayout(ui::PageBody(do_rawsyll_batch));
    create_tables_panel = ui::Panel(do_rawsyll_batch, "create_tables_panel");
    auto* g = new QGridLayout(create_tables_panel);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(new QLabel(QStringLiteral("New syllables go to the syllable table:"),
                            create_tables_panel),
                 0, 0);
    RecordFile1 = ui::Label(create_tables_panel, "RecordFile1", QStringLiteral("No table!!!!"));
    g->addWidget(RecordFile1, 0, 1);
    RecordsNum = ui::Label(create_tables_panel, "RecordsNum", QStringLiteral("--"));
    g->addWidget(RecordsNum, 0, 2);
    create_syllable_table = ui::Button(create_tables_panel, "create_syllable_table",
                                       QStringLiteral("Create a new syllable table"));
    choose_syllable_table = ui::Button(create_tables_panel, "choose_syllable_table",
                                       QStringLiteral("Choose a syllable table"));
    g->addWidget(create_syllable_table, 1, 0);
    g->addWidget(choose_syllable_table, 1, 1);
    open_file_table =
        ui::Button(create_tables_panel, "open_file_table", QStringLiteral("Open File Index table"));
    file_index_table =
        ui::Label(create_tables_panel, "file_index_table", QStringLiteral("file_table"));
    g->addWidget(open_file_table, 2, 0);
    g->addWidget(file_index_table, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("Bird name:"), create_tables_panel), 3, 0);
    birdname = ui::Edit(create_tables_panel, "birdname", QStringLiteral("bird"));
    g->addWidget(birdname, 3, 1);
    ignore_errors =
        ui::Check(create_tables_panel, "ignore_errors", QStringLiteral("Ignore errors"), false);
    g->addWidget(ignore_errors, 4, 0);
    done_rawtosyll = ui::Button(create_tables_panel, "done_rawtosyll", QStringLiteral(" Next"));
    g->addWidget(done_rawtosyll, 4, 2);
    create_tables_panel->setVisible(false);
    v->addWidget(create_tables_panel);
    resegment =
        ui::Button(do_rawsyll_batch, "resegment", QStringLiteral("Segment data in the new table"));
    resegment->setVisible(false);
    v->addWidget(resegment, 0, Qt::AlignRight);
    v->addStretch();
}

// Builds the slave page as eight slave columns in two bands of four, with shared choices below
// them. For slave i (0 to 7), the loop places its state choice, list and folder field at rows (i /
// 4) × 3, +1 and +2 in column i % 4. For example, i = 5 goes to rows 3, 4 and 5 in column 1. Rows
// 0 to 5 are therefore taken, and the shared controls start at row 6.
void Tbatch::BuildSlavesPage()
{
    setslaves = ui::Page(batch_controls, "setslaves", QStringLiteral("set slaves"));
    auto* g = new QGridLayout(ui::PageBody(setslaves));
    for (int i = 0; i < 8; ++i) {
        // n is the 1-based number as text, appended to each object name: i = 0 yields
        // "slave_state1", "slave_list1" and "folder_name1".
        const QByteArray n = QByteArray::number(i + 1);
        slave_state[i] = ui::Radio(setslaves, ("slave_state" + n).constData(),
                                   QStringLiteral("Slave") + QString::number(i + 1),
                                   {QStringLiteral("Off"), QStringLiteral("Average"),
                                    QStringLiteral("Rectified"), QStringLiteral("Squared")},
                                   0, 2);
        slave_list[i] = new QListWidget(setslaves);
        slave_list[i]->setObjectName(QString::fromLatin1("slave_list" + n));
        // Capped at 60 pixels so each list stays short within its band.
        slave_list[i]->setMaximumHeight(60);
        folder_name[i] = ui::Edit(setslaves, ("folder_name" + n).constData(), QString());
        g->addWidget(slave_state[i], (i / 4) * 3, i % 4);
        g->addWidget(slave_list[i], (i / 4) * 3 + 1, i % 4);
        g->addWidget(folder_name[i], (i / 4) * 3 + 2, i % 4);
    }
    automate_slave_find =
        ui::Radio(setslaves, "automate_slave_find", QStringLiteral("Slave fies location:"),
                  {QStringLiteral("Set slave locations manualy (no dynamic updates)"),
                   QStringLiteral("Automatically navigate to subfolders  \\slave1, "
                                  "\\slave2 ...")},
                  1);
    wait_for_slaves = ui::Radio(setslaves, "wait_for_slaves", QStringLiteral("Wait for slaves"),
                                {QStringLiteral("Keep going"), QStringLiteral("Wait")}, 1);
    brain_table = ui::Radio(
        setslaves, "brain_table", QStringLiteral("Slaves to tables"),
        {QStringLiteral("Regular syllable table"), QStringLiteral("Syllable table include slaves")},
        1);
    format_old = ui::Radio(setslaves, "format_old", QStringLiteral("Extract Time Stamp"),
                           {QStringLiteral("Get age from BRX1 files. Year >>"),
                            QStringLiteral("get age from file age"),
                            QStringLiteral("get age from BRX2 Recorder (R1_June_18_2007_3....)"),
                            QStringLiteral("get age from BRX2 Live  (R1_39152.86197671_3_...)"),
                            QStringLiteral("get age from file name (R1_June_18_2007_17_47_55)")},
                           3);
    year = ui::Edit(setslaves, "year", QStringLiteral("2005"));
    BitBtn8 = ui::Button(setslaves, "BitBtn8", QStringLiteral("Done"));
    BitBtn1 = ui::Button(setslaves, "BitBtn1", QStringLiteral("?"));
    // Row 6 holds the three shared choices. Row 7 holds format_old across columns 0 and 1, then
    // year and Done in columns 2 and 3. The "?" button stands alone at row 8, column 3.
    g->addWidget(automate_slave_find, 6, 0);
    g->addWidget(wait_for_slaves, 6, 1);
    g->addWidget(brain_table, 6, 2);
    g->addWidget(format_old, 7, 0, 1, 2);
    g->addWidget(year, 7, 2);
    g->addWidget(BitBtn8, 7, 3);
    g->addWidget(BitBtn1, 8, 3);
}

// Builds the rhythm settings grid. The ten-feature choice spans rows 0 and 1 in column 0, beside
// the filter and range choices stacked in column 1. Rows 2 and 3 each pair a caption with a slider
// (1 to 100, starting at 20) and a field that also starts at 20. Row 4 holds the sample choice,
// with the chart spanning rows 4 and 5 in columns 1 and 2, and row 6 holds the buttons.
void Tbatch::BuildRhythmSettingsPage()
{
    rhythm_settings = ui::Page(batch_controls, "rhythm_settings", QStringLiteral("set rhythm"));
    auto* g = new QGridLayout(ui::PageBody(rhythm_settings));
    rhythm_feature = ui::Radio(
        rhythm_settings, "rhythm_feature", QStringLiteral("feature"),
        {QStringLiteral("Amplitude"), QStringLiteral("Pitch"), QStringLiteral("Goodness of pitch"),
         QStringLiteral("Mean freq."), QStringLiteral("Principal contour"), QStringLiteral("FM"),
         QStringLiteral("AM"), QStringLiteral("Entropy"), QStringLiteral("Continuity_f"),
         QStringLiteral("Continuity_t")},
        0, 2);
    rhythm_filter = ui::Radio(rhythm_settings, "rhythm_filter", QStringLiteral("filter"),
                              {QStringLiteral("none"), QStringLiteral("highpass")}, 1);
    rhythm_range =
        ui::Radio(rhythm_settings, "rhythm_range", QStringLiteral("Frequency range"),
                  {QStringLiteral("0-3Hz"), QStringLiteral("0-8Hz"), QStringLiteral("0-80Hz")}, 1);
    g->addWidget(rhythm_feature, 0, 0, 2, 1);
    g->addWidget(rhythm_filter, 0, 1);
    g->addWidget(rhythm_range, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("How many files should be joined\nfor each rhythm "
                                           "calculation?"),
                            rhythm_settings),
                 2, 0);
    files_per_rhythmcalc = ui::Slider(rhythm_settings, "files_per_rhythmcalc", 1, 100, 20);
    files_per_rhythm_val = ui::Number(rhythm_settings, "files_per_rhythm_val", 20);
    g->addWidget(files_per_rhythmcalc, 2, 1);
    g->addWidget(files_per_rhythm_val, 2, 2);
    g->addWidget(new QLabel(QStringLiteral("How many rhythm lines per folder?"), rhythm_settings), 3, 0);
    rhythms_per_folder = ui::Slider(rhythm_settings, "rhythms_per_folder", 1, 100, 20);
    rhythms_per_folder_val = ui::Number(rhythm_settings, "rhythms_per_folder_val", 20);
    g->addWidget(rhythms_per_folder, 3, 1);
    g->addWidget(rhythms_per_folder_val, 3, 2);
    file_selection =
        ui::Radio(rhythm_settings, "file_selection", QStringLiteral("Sample sound files:"),
                  {QStringLiteral("From beginning of folder"),
                   QStringLiteral("From the middle of the folder"),
                   QStringLiteral("From the end of the folder"), QStringLiteral("Select randomly")},
                  3);
    g->addWidget(file_selection, 4, 0);
    rhythm_chart = NewChart(rhythm_settings, "rhythm_chart");
    g->addWidget(rhythm_chart, 4, 1, 2, 2);
    calc_rhythm = ui::Button(rhythm_settings, "calc_rhythm", QStringLiteral("Calc Rhythm"));
    // Calc Rhythm starts disabled, while the Next button beside it starts enabled.
    calc_rhythm->setEnabled(false);
    start_rhythm_batch = ui::Button(rhythm_settings, "start_rhythm_batch", QStringLiteral(" Next"));
    g->addWidget(calc_rhythm, 6, 1);
    g->addWidget(start_rhythm_batch, 6, 2);
}

// Builds the rhythm page around a surface plot that spans all three columns of row 0 and, through
// the row stretch, takes all spare height; its grid size is set to 500 by 100. Below it, angleX
// and angleZ run from 0 to 360 (starting at 20 and 0), colors runs from 0 to 10000 (starting at
// 5000), and the "calc rhythm" check box starts cleared.
void Tbatch::BuildRhythmPage()
{
    rhythm = ui::Page(batch_controls, "rhythm", QStringLiteral("rhythm"));
    auto* g = new QGridLayout(ui::PageBody(rhythm));
    rhythm_spect = ui::Named(new SurfacePlot3D(rhythm), "rhythm_spect");
    rhythm_spect->SetAxisCaptions(QStringLiteral("rhythm"), QStringLiteral("developmental time"),
                                  QStringLiteral("power"));
    rhythm_spect->SetGridSize(500, 100);
    g->addWidget(rhythm_spect, 0, 0, 1, 3);
    angleX = ui::Slider(rhythm, "angleX", 0, 360, 20);
    angleZ = ui::Slider(rhythm, "angleZ", 0, 360, 0);
    colors = ui::Slider(rhythm, "colors", 0, 10000, 5000);
    g->addWidget(angleX, 1, 0);
    g->addWidget(angleZ, 1, 1);
    g->addWidget(colors, 1, 2);
    do_rhythm = ui::Check(rhythm, "do_rhythm", QStringLiteral("calc rhythm"), false);
    g->addWidget(do_rhythm, 2, 0);
    g->setRowStretch(0, 1);
}

// Builds the progress page from top to bottom: a square with the status text, a column of
// caption-and-value rows, the two message lists with a caption between them, and the break button
// at the bottom right.
void Tbatch::BuildProgressPage()
{
    progress = ui::Page(batch_controls, "progress", QStringLiteral("progress"));
    auto* g = new QGridLayout(ui::PageBody(progress));
    // r is the next free grid row. Every addition that fills a row advances it, so each later row
    // lands below the one before.
    int r = 0;
    st = ui::Named(new QFrame(progress), "st");
    // A 24 × 24 frame that fills its own background, so a palette color set on it shows as a solid
    // square.
    st->setFixedSize(24, 24);
    st->setAutoFillBackground(true);
    status = ui::Label(progress, "status", QStringLiteral("Inactive"));
    // A stopped run's reason is long: it wraps, so the figures below stay in view.
    status->setWordWrap(true);
    g->addWidget(st, r, 0);
    g->addWidget(status, r++, 1, 1, 2);
    // row puts a caption across columns 0 and 1 and its value in column 2, then advances r. It
    // captures g, r and progress by reference, so it is only valid while this method runs. Its ten
    // calls fill rows 1 to 10, which puts skipped_files on row 11, the caption on row 12,
    // batch_log on row 13 and breakIt on row 14.
    auto row = [&](const QString& caption, QLabel* value) {
        g->addWidget(new QLabel(caption, progress), r, 0, 1, 2);
        g->addWidget(value, r++, 2);
    };
    counter = ui::Label(progress, "counter", QStringLiteral("0"));
    row(QStringLiteral("Syllables saved:"), counter);
    files_processedN = ui::Label(progress, "files_processedN", QStringLiteral("0"));
    row(QStringLiteral("Files processed:"), files_processedN);
    files_acceptedN = ui::Label(progress, "files_acceptedN", QStringLiteral("0"));
    row(QStringLiteral("Files accepted:"), files_acceptedN);
    msCounterN = ui::Label(progress, "msCounterN", QStringLiteral("0"));
    row(QStringLiteral("Raw feature records saved:"), msCounterN);
    files_skippedN = ui::Label(progress, "files_skippedN", QStringLiteral("0"));
    row(QStringLiteral("Files skipped:"), files_skippedN);
    syllable_table_name =
        ui::Label(progress, "syllable_table_name", QStringLiteral("table not defined"));
    row(QStringLiteral("Syllable table:"), syllable_table_name);
    ms_table_name = ui::Label(progress, "ms_table_name", QStringLiteral("table not defined"));
    row(QStringLiteral("Raw features table:"), ms_table_name);
    file_table_name = ui::Label(progress, "file_table_name", QStringLiteral("table not defined"));
    row(QStringLiteral("File table:"), file_table_name);
    file_table_index = ui::Number(progress, "file_table_index", 0);
    row(QStringLiteral("File index:"), file_table_index);
    batch_saving =
        ui::Label(progress, "batch_saving", QStringLiteral("syllable and raw features tables"));
    row(QStringLiteral("Saving to:"), batch_saving);
    skipped_files = ui::Named(new QListWidget(progress), "skipped_files");
    WrapLines(skipped_files);
    // The stretch is set on the row the list is about to take. Both lists get stretch 1, so they
    // split the spare height equally, and neither goes below the minimum that WrapLines sets.
    g->setRowStretch(r, 1);
    g->addWidget(skipped_files, r++, 0, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("What the batch did with sound files:"), progress), r++,
                 0, 1, 3);
    batch_log = ui::Named(new QListWidget(progress), "batch_log");
    WrapLines(batch_log);
    g->setRowStretch(r, 1);
    g->addWidget(batch_log, r++, 0, 1, 3);
    breakIt = ui::Button(progress, "breakIt", QStringLiteral("Break the batch"));
    // breakIt starts disabled.
    breakIt->setEnabled(false);
    g->addWidget(breakIt, r++, 2);
    SetLight(false);
}

// Builds the brain syllable table page. multi_tables, which allows extended selection, and
// multi_tables_list stand in columns 0 and 2 over rows 2 to 4, with Add and "Segment data" between
// them. The chart spans row 5, which takes the spare height. The threshold field and the two
// paging buttons share row 6.
void Tbatch::BuildBrainPage()
{
    brainsyll = ui::Page(batch_controls, "brainsyll", QStringLiteral("-> brain syllable table"));
    auto* g = new QGridLayout(ui::PageBody(brainsyll));
    BitBtn13 = ui::Button(brainsyll, "BitBtn13", QStringLiteral("Open File Index table"));
    create_braintable = ui::Button(brainsyll, "create_braintable",
                                   QStringLiteral("Create a multi-chan syllable table"));
    RadioGroup1 = ui::Radio(brainsyll, "RadioGroup1", QString(),
                            {QStringLiteral("day=age"), QStringLiteral("day=day of month")}, 1, 2);
    multi_tables = ui::Named(new QListWidget(brainsyll), "multi_tables");
    multi_tables->setSelectionMode(QAbstractItemView::ExtendedSelection);
    multi_tables_list = ui::Named(new QListWidget(brainsyll), "multi_tables_list");
    // This window's eventFilter receives the events sent to this list widget.
    multi_tables_list->installEventFilter(this);
    add2 = ui::Button(brainsyll, "add2", QStringLiteral("Add"));
    multi_segment = ui::Button(brainsyll, "multi_segment", QStringLiteral("Segment data"));
    multi_chart = NewChart(brainsyll, "multi_chart");
    // custom_thresh starts with the text "1.00".
    custom_thresh = ui::Edit(brainsyll, "custom_thresh", QStringLiteral("1.00"));
    reset = ui::Button(brainsyll, "reset", QStringLiteral("from the start"));
    forward = ui::Button(brainsyll, "forward", QStringLiteral("next rows"));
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
