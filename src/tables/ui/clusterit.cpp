// The clustering window: construction and lifecycle.
#include "tables/ui/clusterit.h"

#include "charts/ui/markchart.h"
#include "platform/dialogs.h"
#include "platform/ui/builders.h"
#include "platform/ui/idle.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/windowfit.h"
#include "processing/option.h"
#include "store/dataform.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>

// Process-wide pointer to the clustering window; the destructor sets it back to null only when it
// still points at the window being destroyed.
TclusterIt* clusterIt = nullptr;

namespace {

// Nineteen colour values, copied one by one into colour_table by the constructor and read through
// TMarkChart::FromBgr, so they are in BGR order; the legend uses entries 1 to 15 for the cluster
// rows and entry 16 for the left-over row, and this file never reads entries 0, 17 and 18.
const uint32_t kColours[19] = {0,        0x0000FF, 0xFF0000, 0x00FF00, 0x00FFFF, 0x000000, 0xFF00FF,
                               0x008080, 0xC0C0C0, 0x008000, 0xFFFF00, 0xFAFAB4, 0xFAB4FA, 0xB4FAFA,
                               0xFAB4B4, 0xB4FAB4, 0x646464, 0x329696, 0x963232};

// A slider with its caption and the numeric label that shows its value, in one row.
QWidget* SliderRow(QWidget* parent, const QString& caption, QSlider* slider, QWidget* label,
                   const QString& unit = {})
{
    // The row has no margins, so rows stacked in a page line up with the page's other widgets.
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(caption, row);
    // A 120-pixel minimum on every caption makes the sliders of consecutive rows start at the same
    // x position, whatever the caption length.
    text->setMinimumWidth(120);
    h->addWidget(text);
    // Callers create the slider and its label on the page body; reparenting them into the row puts
    // them under the row's layout, and they are deleted along with it.
    slider->setParent(row);
    // Only the slider has stretch 1, so extra width goes to it while the caption and value label
    // keep their minimum widths.
    h->addWidget(slider, 1);
    label->setParent(row);
    label->setMinimumWidth(44);
    h->addWidget(label);
    // The unit label is added only for a non-empty unit; every call in this file passes one (ms or
    // MADs).
    if (!unit.isEmpty())
        h->addWidget(new QLabel(unit, row));
    return row;
}

// Builds a 14 x 14 label whose border radius of 7 is half its side, so it draws as a filled disc
// with a dark outline instead of a square.
QLabel* Circle(QWidget* parent, uint32_t bgr)
{
    auto* c = new QLabel(parent);
    c->setFixedSize(14, 14);
    // The stored value goes through FromBgr first, and QColor::name() then gives the "#rrggbb"
    // form that the style sheet needs.
    const QColor colour(TMarkChart::FromBgr(bgr));
    c->setStyleSheet(QStringLiteral("background:%1; border:1px solid #404040; border-radius:7px;")
                         .arg(colour.name()));
    return c;
}

// One caption shared by every help button; each help button is also fixed at 28 pixels wide where
// it is made.
QString HelpButtonText() { return QStringLiteral("?"); }

}  // namespace

// Order matters: widgets are built first, then the timer, then Connect, which dereferences every
// widget pointer, and only then are state and settings loaded and the idle handler registered.
TclusterIt::TclusterIt(QWidget* owner) : TModuleWindow(owner)
{
    setObjectName(QStringLiteral("clusterIt"));
    setWindowTitle(QStringLiteral("Clustering, BRX2011"));
    // Fits a 1280 x 800 screen with the window's frame; the contents scroll below that size.
    resize(1260, 740);

    // The table is filled before BuildLeft and BuildRight run, because BuildClustersPage reads
    // colour_table to paint the legend circles; moving this loop below them would paint them from
    // the unfilled table.
    for (int i = 0; i < 19; ++i)
        colour_table[i] = kColours[i];

    // The contents scroll when the window is made smaller.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A resizable scroll area stretches the body to the viewport; scroll bars appear only once the
    // viewport is smaller than the body's minimum size.
    auto* scroll = ui::Named(new QScrollArea(this), "ScrollBox1");
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    // The body gets no parent here; QScrollArea::setWidget takes ownership of it on the next line.
    auto* body = new QWidget;
    scroll->setWidget(body);
    auto* h = new QHBoxLayout(body);
    h->setContentsMargins(4, 4, 4, 4);
    auto* left = new QWidget(body);
    auto* right = new QWidget(body);
    // The left column gets stretch 0 and the right stretch 1, so all extra width goes to the
    // charts; BuildLeft also fixes the left column at 360 pixels.
    h->addWidget(left, 0);
    h->addWidget(right, 1);
    BuildLeft(left);
    BuildRight(right);

    // A 100 ms timer; it is not started here, and closeEvent stops it.
    Timer1 = ui::Named(new QTimer(this), "Timer1");
    Timer1->setInterval(100);

    // Connect must come after BuildLeft and BuildRight, since it reads every widget pointer those
    // functions set.
    Connect();

    // The state of a new window, then its settings.
    if (option)
        option->live_channel = 0;
    // The tracer starts as a default-constructed CClusterTracer, so nothing from an earlier trace
    // carries over.
    tracer = CClusterTracer();
    // Without a DataForm, store_ stays empty and the current table is left as it is.
    if (DataForm) {
        store_ = std::make_unique<clustering::ScreenSettingStore>(*DataForm,
                                                                  TDataForm::MainDatabase());
        // From here on the Records table is the data form's current table.
        DataForm->current_table = &DataForm->Records;
    }
    // Settings are loaded after Connect, so the signals connected there are already live while
    // LoadSettings runs.
    LoadSettings();

    // The returned id is kept so that closeEvent can unregister the handler; the lambda captures
    // this, so it must not outlive the window.
    idle_id_ = ui::IdleDispatcher::instance().add(this, [this](bool& done) { MyIdleHandler(done); });
}

TclusterIt::~TclusterIt()
{
    // Comparing first keeps a pointer that has since been aimed at another window from being
    // cleared.
    if (clusterIt == this)
        clusterIt = nullptr;
}

void TclusterIt::BuildLeft(QWidget* left)
{
    auto* v = new QVBoxLayout(left);
    v->setContentsMargins(0, 0, 0, 0);
    // Fixed at 360 pixels, which is why filter_kept wraps its text instead of widening the column.
    left->setFixedWidth(360);

    PageControl2 = ui::Named(new QTabWidget(left), "PageControl2");
    // The tab widget takes stretch 1; the write and distance panels added after it keep their
    // natural heights at the bottom.
    v->addWidget(PageControl2, 1);

    // ---- main
    {
        QWidget* page = ui::Page(PageControl2, "main_page", QStringLiteral("main"));
        QWidget* b = ui::PageBody(page);
        auto* g = new QVBoxLayout(b);
        auto* top = new QHBoxLayout;
        top->addWidget(new QLabel(QStringLiteral("Interval:"), b));
        intervalN = ui::Number(b, "intervalN", 3000, 0);
        top->addWidget(intervalN);
        top->addStretch(1);
        g->addLayout(top);
        g->addWidget(new QLabel(QStringLiteral("Features included:"), b));
        features = ui::Named(new QListWidget(b), "features");
        // One checkable, unchecked item per clustering::kItems entry; these are added before
        // Connect runs, so featuresClick does not fire while the list is built.
        for (int i = 0; i < clustering::kItems; ++i) {
            auto* item = new QListWidgetItem(clustering::ItemCaption(i), features);
            item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            item->setCheckState(Qt::Unchecked);
        }
        // The height is eleven times the first row's height plus 6 pixels, e.g. 18-pixel rows give
        // 11 x 18 + 6 = 204; with more than eleven items, the list scrolls.
        features->setFixedHeight(11 * features->sizeHintForRow(0) + 6);
        g->addWidget(features);
        RadioGroup1 = ui::Radio(b, "RadioGroup1", QStringLiteral("Interval size"),
                                {QStringLiteral("1000"), QStringLiteral("3000"),
                                 QStringLiteral("5000"), QStringLiteral("7500"),
                                 QStringLiteral("10000")},
                                -1, 5);
        g->addWidget(RadioGroup1);
        // The slider's range of 1 to 20000 covers every preset offered by RadioGroup1 (1000 to
        // 10000).
        intervalSize = ui::Slider(b, "intervalSize", 1, 20000, 3000);
        g->addWidget(intervalSize);
        auto* row = new QHBoxLayout;
        BitBtn10 = ui::Button(b, "BitBtn10", QStringLiteral("Delete all clusters"));
        row->addWidget(BitBtn10);
        saveClusters = ui::Button(b, "saveClusters", QStringLiteral("Save Cluster to table"));
        saveClusters->setVisible(false);
        backupTable = ui::Button(b, "backupTable", QStringLiteral("Backup table"));
        backupTable->setVisible(false);
        row->addStretch(1);
        g->addLayout(row);
        // The marker-size choices are handled by dot_sizeClick, connected in Connect.
        dot_size = ui::Radio(b, "dot_size", QStringLiteral("Marker size"),
                             {QStringLiteral("Huge"), QStringLiteral("Large"),
                              QStringLiteral("Small"), QStringLiteral("Tiny")},
                             3, 4);
        g->addWidget(dot_size);
        g->addStretch(1);
    }
    // ---- constrains
    {
        QWidget* page = ui::Page(PageControl2, "constrains", QStringLiteral("constrains"));
        QWidget* b = ui::PageBody(page);
        auto* g = new QVBoxLayout(b);
        // The minimum-duration slider runs from 0 to 500 ms, and the maximum-duration slider below
        // runs from 50 to 2000 ms; both have their own change handlers.
        thresh = ui::Slider(b, "thresh", 0, 500, 25);
        durationTresh = ui::Number(b, "durationTresh", 25, 0);
        g->addWidget(SliderRow(b, QStringLiteral("Min duration"), thresh, durationTresh,
                               QStringLiteral("ms")));
        TrackBar21 = ui::Slider(b, "TrackBar21", 50, 2000, 2000);
        maxDurationThresh = ui::Number(b, "maxDurationThresh", 2000, 0);
        g->addWidget(SliderRow(b, QStringLiteral("Max duration"), TrackBar21, maxDurationThresh,
                               QStringLiteral("ms")));
        g->addWidget(new QLabel(QStringLiteral("Merge limits of cluster means (MADs):"), b));
        // The six MAD sliders below all share TrackBarLimitChange, which receives the slider that
        // moved as its argument.
        TrackBar1 = ui::Slider(b, "TrackBar1", 1, 90, 5);
        durThresh = ui::Number(b, "durThresh", 0.125, 3);
        g->addWidget(SliderRow(b, QStringLiteral("duration"), TrackBar1, durThresh,
                               QStringLiteral("MADs")));
        TrackBar18 = ui::Slider(b, "TrackBar18", 1, 30, 30);
        pitchThresh = ui::Number(b, "pitchThresh", 3.0, 1);
        g->addWidget(SliderRow(b, QStringLiteral("pitch"), TrackBar18, pitchThresh,
                               QStringLiteral("MADs")));
        TrackBar20 = ui::Slider(b, "TrackBar20", 1, 120, 30);
        entropyThresh = ui::Number(b, "entropyThresh", 0.75, 3);
        g->addWidget(SliderRow(b, QStringLiteral("entropy"), TrackBar20, entropyThresh,
                               QStringLiteral("MADs")));
        TrackBar19 = ui::Slider(b, "TrackBar19", 1, 30, 30);
        fmThresh = ui::Number(b, "fmThresh", 3.0, 1);
        g->addWidget(SliderRow(b, QStringLiteral("FM"), TrackBar19, fmThresh,
                               QStringLiteral("MADs")));
        TrackBar3 = ui::Slider(b, "TrackBar3", 1, 30, 30);
        meanFrThresh = ui::Number(b, "meanFrThresh", 3.0, 1);
        g->addWidget(SliderRow(b, QStringLiteral("mean frequency"), TrackBar3, meanFrThresh,
                               QStringLiteral("MADs")));
        TrackBar2 = ui::Slider(b, "TrackBar2", 1, 30, 30);
        GoodnessThresh = ui::Number(b, "GoodnessThresh", 3.0, 1);
        g->addWidget(SliderRow(b, QStringLiteral("goodness"), TrackBar2, GoodnessThresh,
                               QStringLiteral("MADs")));
        g->addWidget(new QLabel(QStringLiteral("Cross-session cluster matching tolerance"), b));
        // The tolerance slider is connected to toleranceTbChange, separately from the six
        // merge-limit sliders.
        toleranceTb = ui::Slider(b, "toleranceTb", 1, 84, 2);
        tolerance = ui::Number(b, "tolerance", 0.05, 3);
        g->addWidget(SliderRow(b, QStringLiteral("tolerance"), toleranceTb, tolerance,
                               QStringLiteral("MADs")));
        g->addStretch(1);
    }
    // ---- save && options
    {
        QWidget* page = ui::Page(PageControl2, "save_options", QStringLiteral("save && options"));
        QWidget* b = ui::PageBody(page);
        auto* g = new QVBoxLayout(b);
        g->addWidget(new QLabel(QStringLiteral("Filter of the Records table:"), b));
        // The box starts with clustering::ClusterScreen::DefaultFilter(); quaryChange runs on
        // every edit of it.
        quary = ui::Edit(b, "quary", clustering::ClusterScreen::DefaultFilter());
        // The box holds any text whole: one too long to be run is refused, never cut.
        quary->setMaxLength(std::numeric_limits<int>::max());
        g->addWidget(quary);
        // Starts hidden and empty; word wrap lets a long message fit the fixed-width column.
        filter_kept = ui::Label(b, "filter_kept", QString());
        filter_kept->setWordWrap(true);
        filter_kept->setVisible(false);
        g->addWidget(filter_kept);
        auto* row = new QHBoxLayout;
        BitBtn15 = ui::Button(b, "BitBtn15", QStringLiteral("Apply filter"));
        noFilter = ui::Button(b, "noFilter", QStringLiteral("Remove filter"));
        row->addWidget(BitBtn15);
        row->addWidget(noFilter);
        g->addLayout(row);
        // The wait notice starts hidden.
        wait = ui::Label(b, "wait", QStringLiteral("Please wait a few minutes"));
        wait->setVisible(false);
        g->addWidget(wait);
        BitBtn2 = ui::Button(b, "BitBtn2", QStringLiteral("Options"));
        g->addWidget(BitBtn2);
        Memo2 = ui::Memo(
            b, "Memo2",
            {QStringLiteral("The clustering algorithm classifies syllables into 'types' "),
             QStringLiteral("and trace those types throughout a prolonged "),
             QStringLiteral("recording session (e.g., an entire development). "), QString(),
             QStringLiteral("1. Open a syllable table. Such tables can be "),
             QStringLiteral("generated automatically by the 'batch' modules. "), QString(),
             QStringLiteral("2. Click Analyze, and observe the clusters. "),
             QStringLiteral("Explore their features by clicking the radio-buttons "),
             QStringLiteral("below and to the right of the graph."), QString(),
             QStringLiteral("3. Choose a cluster to trace. Based on cluster color, "),
             QStringLiteral("click on the appropriate radio-button and type an ID "),
             QStringLiteral("number."), QString(),
             QStringLiteral("4. Set a write permit (check boxes to the upper-right). "),
             QStringLiteral("and Click the 'trace-back' button'. "), QString(),
             QStringLiteral("5.Click 'Repeat tracking' to continue.  ")});
        g->addWidget(Memo2, 1);
    }

    // ---- the write panel
    {
        auto* panel = ui::Panel(left, "write_panel");
        auto* g = new QGridLayout(panel);
        g->setContentsMargins(2, 2, 2, 2);
        // Write permit starts checked and overwrite starts unchecked; each toggle, including one
        // made by code, calls its handler.
        writePremit = ui::Check(panel, "writePremit", QStringLiteral("write permit"), true);
        overwriteClusters =
            ui::Check(panel, "overwriteClusters", QStringLiteral("overwrite clusters"), false);
        g->addWidget(writePremit, 0, 0);
        g->addWidget(overwriteClusters, 0, 1);
        g->addWidget(new QLabel(QStringLiteral("Table name:"), panel), 1, 0);
        table_name = ui::Label(panel, "table_name", QString());
        g->addWidget(table_name, 1, 1);
        g->addWidget(new QLabel(QStringLiteral("Record num:"), panel), 2, 0);
        RecordsNum = ui::Label(panel, "RecordsNum", QStringLiteral("0"));
        g->addWidget(RecordsNum, 2, 1);
        // analyze_all is connected through toggled, so it calls analyze_allClick on programmatic
        // changes too.
        analyze_all = ui::Check(panel, "analyze_all", QStringLiteral("Analyze entire table"), false);
        g->addWidget(analyze_all, 3, 0);
        BitBtn16 = ui::Button(panel, "BitBtn16", HelpButtonText());
        BitBtn16->setFixedWidth(28);
        g->addWidget(BitBtn16, 3, 1, Qt::AlignLeft);
        v->addWidget(panel);
    }
    // ---- the distance panel
    {
        auto* panel = ui::Panel(left, "distance_panel");
        auto* g = new QGridLayout(panel);
        g->setContentsMargins(2, 2, 2, 2);
        // The panel's grid has four columns: this caption spans the first two, and both sliders
        // span all four.
        g->addWidget(new QLabel(QStringLiteral("Euclidean distance threshold"), panel), 0, 0, 1, 2);
        TreshDist = ui::Number(panel, "TreshDist", 0.015, 3);
        g->addWidget(TreshDist, 0, 2);
        help1 = ui::Button(panel, "help1", HelpButtonText());
        help1->setFixedWidth(28);
        g->addWidget(help1, 0, 3);
        // The Euclidean slider runs from 0 to 200 and starts at 15, next to TreshDist's 0.015;
        // EuclideanTBChange handles its moves.
        EuclideanTB = ui::Slider(panel, "EuclideanTB", 0, 200, 15);
        g->addWidget(EuclideanTB, 1, 0, 1, 4);
        g->addWidget(new QLabel(QStringLiteral("Data included"), panel), 2, 0);
        g->addWidget(new QLabel(QStringLiteral("cutoff"), panel), 2, 1, Qt::AlignRight);
        maxClust = ui::Number(panel, "maxClust", 100000, 0);
        g->addWidget(maxClust, 2, 2);
        help4 = ui::Button(panel, "help4", HelpButtonText());
        help4->setFixedWidth(28);
        g->addWidget(help4, 2, 3);
        // The Iterations slider, from 1 to 300 and starting at 100, sits under the cutoff number
        // and is handled by IterationsChange.
        Iterations = ui::Slider(panel, "Iterations", 1, 300, 100);
        g->addWidget(Iterations, 3, 0, 1, 4);
        move_back = ui::Button(panel, "move_back", QStringLiteral("<<"));
        all_data_included = ui::Button(panel, "all_data_included", QStringLiteral("100%"));
        g->addWidget(move_back, 4, 0);
        g->addWidget(all_data_included, 4, 1);
        g->addWidget(new QLabel(QStringLiteral("pairs:"), panel), 4, 2, Qt::AlignRight);
        vectorSize = ui::Label(panel, "vectorSize", QStringLiteral("0"));
        g->addWidget(vectorSize, 4, 3);
        v->addWidget(panel);
    }
}

void TclusterIt::BuildRight(QWidget* right)
{
    auto* v = new QVBoxLayout(right);
    v->setContentsMargins(0, 0, 0, 0);
    PageControl1 = ui::Named(new QTabWidget(right), "PageControl1");
    v->addWidget(PageControl1, 1);
    // The pages are added in this order, so the tab order is clusters, residuals, all data, manual
    // clustering.
    BuildClustersPage();
    BuildChartPages();
    BuildManualPage();

    // The time control and where the interval lies.
    auto* timeRow = new QHBoxLayout;
    backwards = ui::Button(right, "backwards", QStringLiteral("back"));
    forward = ui::Button(right, "forward", QStringLiteral("forward"));
    // Location has a range of 0 to 1000000, and each change calls LocationChange.
    Location = ui::Slider(right, "Location", 0, 1000000, 0);
    timeRow->addWidget(backwards);
    timeRow->addWidget(Location, 1);
    timeRow->addWidget(forward);
    v->addLayout(timeRow);
    auto* stageRow = new QHBoxLayout;
    stageRow->addWidget(new QLabel(QStringLiteral("Start:"), right));
    Stage = ui::Label(right, "Stage", QString());
    stageRow->addWidget(Stage, 1);
    stageRow->addWidget(new QLabel(QStringLiteral("End:"), right));
    toStage = ui::Label(right, "toStage", QString());
    stageRow->addWidget(toStage, 1);
    stageRow->addWidget(new QLabel(QStringLiteral("Progress:"), right));
    prog = ui::Named(new QProgressBar(right), "prog");
    prog2 = ui::Named(new QProgressBar(right), "prog2");
    // Both progress bars show 0 to 100 with no text and a fixed 90-pixel width, so they fit beside
    // the start and end labels.
    for (QProgressBar* bar : {prog, prog2}) {
        bar->setTextVisible(false);
        bar->setFixedWidth(90);
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    stageRow->addWidget(prog);
    stageRow->addWidget(prog2);
    v->addLayout(stageRow);

    // The buttons.
    auto* buttons = new QHBoxLayout;
    open_table = ui::Button(right, "open_table", QStringLiteral("Open Table"));
    Start = ui::Button(right, "Start", QStringLiteral("Analyze"));
    restart = ui::Button(right, "restart", QStringLiteral("Trace back"));
    repeat = ui::ToggleButton(right, "repeat", QStringLiteral("Repeat tracing"));
    reset = ui::Button(right, "reset", QStringLiteral("Reset"));
    redo = ui::Button(right, "redo", QStringLiteral("Restart"));
    ClearAll = ui::Button(right, "ClearAll", QStringLiteral("clear all"));
    BitBtn1 = ui::Button(right, "BitBtn1", QStringLiteral("Default settings"));
    help7 = ui::Button(right, "help7", HelpButtonText());
    help7->setFixedWidth(28);
    // The row follows this list's order, which places the help button between the repeat and reset
    // buttons.
    for (QWidget* w : std::initializer_list<QWidget*>{open_table, Start, restart, repeat, help7,
                                                       reset, redo, ClearAll, BitBtn1})
        buttons->addWidget(w);
    buttons->addStretch(1);
    v->addLayout(buttons);
    // These five buttons begin disabled, while open_table, ClearAll, the defaults button and help7
    // start enabled; showEvent disables restart once more on the first show.
    Start->setEnabled(false);
    restart->setEnabled(false);
    repeat->setEnabled(false);
    reset->setEnabled(false);
    redo->setEnabled(false);

    // Axes and the mouse.
    const QStringList axes = {QStringLiteral("duration"),     QStringLiteral("mean pitch"),
                              QStringLiteral("mean FM"),      QStringLiteral("mean Entropy"),
                              QStringLiteral("mean goodness"), QStringLiteral("mean mean freq"),
                              QStringLiteral("var pitch"),    QStringLiteral("var FM"),
                              QStringLiteral("var Entropy"),  QStringLiteral("var goodness")};
    auto* axisRow = new QHBoxLayout;
    auto* axesColumn = new QVBoxLayout;
    // Both axis groups take the same ten captions, so an index means the same feature on X and on
    // Y.
    featureX = ui::Radio(right, "featureX", QStringLiteral("X axis"), axes, 0, 5);
    featureY = ui::Radio(right, "featureY", QStringLiteral("Y axis"), axes, 2, 5);
    axesColumn->setSpacing(0);
    for (RadioGroup* axis : {featureX, featureY}) {
        // Guarded because layout() can be null; when present, margins and spacing are tightened so
        // the two groups stack closely.
        if (axis->layout()) {
            axis->layout()->setContentsMargins(4, 0, 4, 0);
            axis->layout()->setSpacing(0);
        }
        axesColumn->addWidget(axis);
    }
    zoom1 = ui::Radio(right, "zoom1", QStringLiteral("Mouse"),
                      {QStringLiteral("zoom"), QStringLiteral("pan"), QStringLiteral("zoom wind")},
                      -1, 1);
    axisRow->addLayout(axesColumn, 1);
    // The mouse-mode group is aligned to the top, so it does not stretch to the height of the two
    // axis groups.
    axisRow->addWidget(zoom1, 0, Qt::AlignTop);
    v->addLayout(axisRow);
}

void TclusterIt::BuildClustersPage()
{
    QWidget* page = ui::Page(PageControl1, "clusters_page", QStringLiteral("clusters"), false);
    auto* h = new QHBoxLayout(page);
    h->setContentsMargins(2, 2, 2, 2);
    // chart2 takes stretch 1, and the side panel beside it is fixed at 230 pixels.
    chart2 = ui::Named(new TMarkChart(page), "chart2");
    h->addWidget(chart2, 1);

    auto* side = new QWidget(page);
    side->setFixedWidth(230);
    auto* v = new QVBoxLayout(side);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    QStringList items;
    // Fifteen cluster items plus one left-over item give sixteen radio rows, numbered 0 to 15.
    for (int i = 1; i <= 15; ++i)
        items << QStringLiteral("cluster %1").arg(i);
    items << QStringLiteral("left over");
    // The legend: a colour circle and a count beside each chosen-cluster item, in its rows.
    static const char* const shapeNames[15] = {"Shape9", "Shape1", "Shape10", "Shape3", "Shape4",
                                               "Shape5", "Shape6", "Shape7",  "Shape8", "Shape2",
                                               "Shape11", "Shape12", "Shape13", "Shape14",
                                               "Shape15"};
    static const char* const countNames[15] = {"clust1",  "clust2",  "clust3",  "clust4",
                                               "clust5",  "clust6",  "clust7",  "clust8",
                                               "clust9",  "clust10", "clust11", "clust12",
                                               "clust13", "clust14", "clust15"};
    ChosenCluster = ui::Radio(side, "ChosenCluster", QString(), items, 0, 1);
    // The code relies on RadioGroup using a QGridLayout with one item per row; the circles go in
    // column 1 and the counts in column 2 of that same grid.
    auto* legend = qobject_cast<QGridLayout*>(ChosenCluster->layout());
    legend->setContentsMargins(4, 2, 4, 2);
    legend->setVerticalSpacing(0);
    for (int i = 0; i < 15; ++i) {
        // Row i takes colour entry i + 1, e.g. row 0 uses entry 1 and row 14 uses entry 15, which
        // leaves entry 16 for the left-over row.
        Shape[i] = ui::Named(Circle(ChosenCluster, colour_table[i + 1]), shapeNames[i]);
        clust[i] = ui::Label(ChosenCluster, countNames[i], QStringLiteral("0"));
        legend->addWidget(Shape[i], i, 1);
        legend->addWidget(clust[i], i, 2);
    }
    left_over = ui::Label(ChosenCluster, "left_over", QStringLiteral("0"));
    legend->addWidget(Circle(ChosenCluster, colour_table[16]), 15, 1);
    legend->addWidget(left_over, 15, 2);
    // Stretching column 2 gives the count labels the extra width, keeping the circles right next
    // to the radio captions.
    legend->setColumnStretch(2, 1);
    auto* legendRow = new QHBoxLayout;
    legendRow->addWidget(ChosenCluster, 1);
    help5 = ui::Button(side, "help5", HelpButtonText());
    help5->setFixedWidth(28);
    legendRow->addWidget(help5, 0, Qt::AlignTop);
    v->addLayout(legendRow);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("cluster name (integer)"), side));
    // The cluster name is limited to two digits from 0 to 99; the validator still allows an empty
    // box, and clusterNameChange runs on every text change, including to empty.
    clusterName = ui::Edit(side, "clusterName", QStringLiteral("1"));
    clusterName->setMaxLength(2);
    clusterName->setValidator(new QIntValidator(0, 99, clusterName));
    clusterName->setFixedWidth(40);
    nameRow->addWidget(clusterName);
    v->addLayout(nameRow);
    warnings = ui::Check(side, "warnings", QStringLiteral("Display warnings"), false);
    v->addWidget(warnings);
    auto* showRow = new QHBoxLayout;
    showRow->addWidget(new QLabel(QStringLiteral("clusters to show"), side));
    showClust = ui::Slider(side, "showClust", 1, 15, 8);
    showRow->addWidget(showClust, 1);
    // The label starts at 8 to match showClust's starting value of 8 on its range of 1 to 15.
    clust_num = ui::Label(side, "clust_num", QStringLiteral("8"));
    showRow->addWidget(clust_num);
    v->addLayout(showRow);
    auto* counts = new QGridLayout;
    counts->addWidget(new QLabel(QStringLiteral("passed threshold:"), side), 0, 0);
    counter = ui::Label(side, "counter", QStringLiteral("0"));
    counts->addWidget(counter, 0, 1);
    counts->addWidget(new QLabel(QStringLiteral("residuals:"), side), 1, 0);
    auto* resRow = new QHBoxLayout;
    residuals = ui::Label(side, "residuals", QStringLiteral("0"));
    resRow->addWidget(residuals);
    resRow->addWidget(new QLabel(QStringLiteral("%"), side));
    resRow->addStretch(1);
    counts->addLayout(resRow, 1, 1);
    counts->addWidget(new QLabel(QStringLiteral("time control:"), side), 2, 0);
    auto* devRow = new QHBoxLayout;
    development = ui::Label(side, "development", QStringLiteral("0"));
    devRow->addWidget(development);
    devRow->addWidget(new QLabel(QStringLiteral("%"), side));
    // This help button sits in the same row as the development percentage it explains.
    help6 = ui::Button(side, "help6", HelpButtonText());
    help6->setFixedWidth(28);
    devRow->addWidget(help6);
    devRow->addStretch(1);
    counts->addLayout(devRow, 2, 1);
    v->addLayout(counts);
    auto* chartButtons = new QHBoxLayout;
    clear_graph = ui::Button(side, "clear_graph", QStringLiteral("clear graph"));
    save_graph = ui::Button(side, "save_graph", QStringLiteral("save graph"));
    chartButtons->addWidget(clear_graph);
    chartButtons->addWidget(save_graph);
    v->addLayout(chartButtons);
    v->addStretch(1);
    h->addWidget(side);
}

void TclusterIt::BuildChartPages()
{
    {
        QWidget* page = ui::Page(PageControl1, "residuals_page", QStringLiteral("residuals"), false);
        auto* v = new QVBoxLayout(page);
        v->setContentsMargins(2, 2, 2, 2);
        // The residuals page holds its own chart, with its own clear and save buttons, wired in
        // Connect.
        chart = ui::Named(new TMarkChart(page), "chart");
        v->addWidget(chart, 1);
        auto* row = new QHBoxLayout;
        BitBtn5 = ui::Button(page, "BitBtn5", QStringLiteral("clear graph"));
        saveGraph = ui::Button(page, "saveGraph", QStringLiteral("save graph"));
        row->addWidget(BitBtn5);
        row->addWidget(saveGraph);
        row->addStretch(1);
        v->addLayout(row);
    }
    {
        QWidget* page = ui::Page(PageControl1, "all_data_page", QStringLiteral("all data"), false);
        auto* h = new QHBoxLayout(page);
        h->setContentsMargins(2, 2, 2, 2);
        // The chart stands at a size of its own ("small" / "big").
        auto* area = new QWidget(page);
        chart3 = ui::Named(new TMarkChart(area), "chart3");
        chart3->setGeometry(35, 35, 550, 370);
        area->setMinimumSize(600, 420);
        h->addWidget(area, 1);
        auto* side = new QVBoxLayout;
        // The small/big choice is handled by sizeClick, connected in Connect.
        size = ui::Radio(page, "size", QString(), {QStringLiteral("small"), QStringLiteral("big")},
                         1, 1);
        side->addWidget(size);
        movie = ui::Button(page, "movie", QStringLiteral("DVD Play/stop"));
        side->addWidget(movie);
        auto* sliders = new QHBoxLayout;
        // Both sliders are vertical; speed is wired to speedChange, and Connect wires no handler
        // for slide.
        slide = ui::Slider(page, "slide", 1, 5000, 3000, Qt::Vertical);
        speed = ui::Slider(page, "speed", 10, 200, 80, Qt::Vertical);
        sliders->addWidget(slide);
        sliders->addWidget(speed);
        side->addLayout(sliders, 1);
        // Button2 starts hidden, yet its click is still wired to Button2Click.
        Button2 = ui::Button(page, "Button2", QStringLiteral("read"));
        Button2->setVisible(false);
        side->addWidget(Button2);
        BitBtn6 = ui::Button(page, "BitBtn6", QStringLiteral("clear graph"));
        BitBtn14 = ui::Button(page, "BitBtn14", QStringLiteral("save graph"));
        side->addWidget(BitBtn6);
        side->addWidget(BitBtn14);
        h->addLayout(side);
    }
}

void TclusterIt::BuildManualPage()
{
    QWidget* page = ui::Page(PageControl1, "manual_page", QStringLiteral("manual clustering"));
    QWidget* b = ui::PageBody(page);
    auto* g = new QGridLayout(b);
    g->addWidget(new QLabel(QStringLiteral("Condition (SQL):"), b), 0, 0);
    select_it = ui::Edit(b, "select_it", QStringLiteral("duration>33 and duration<55 and mean_FM>22"));
    // As with the filter box, the condition text is never cut to a length limit.
    select_it->setMaxLength(std::numeric_limits<int>::max());
    g->addWidget(select_it, 0, 1, 1, 3);
    select_quarry = ui::Button(b, "select_quarry", QStringLiteral("select_quarry"));
    BitBtn3 = ui::Button(b, "BitBtn3", QStringLiteral("select query (free style) "));
    g->addWidget(select_quarry, 1, 0);
    g->addWidget(BitBtn3, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("rows selected:"), b), 1, 2);
    recs1 = ui::Label(b, "recs1", QStringLiteral("0"));
    g->addWidget(recs1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Cluster identifier:"), b), 2, 0);
    // cluster_name is the manual page's own identifier box, separate from clusterName on the
    // clusters page, and it has no validator.
    cluster_name = ui::Edit(b, "cluster_name", QStringLiteral("1"));
    cluster_name->setFixedWidth(60);
    g->addWidget(cluster_name, 2, 1, Qt::AlignLeft);
    cluster_it = ui::Button(b, "cluster_it", QStringLiteral("cluster files"));
    BitBtn8 = ui::Button(b, "BitBtn8", QStringLiteral("cluster syllables"));
    g->addWidget(cluster_it, 3, 0);
    g->addWidget(BitBtn8, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("rows done:"), b), 3, 2);
    done1 = ui::Label(b, "done1", QStringLiteral("0"));
    g->addWidget(done1, 3, 3);
    showData = ui::Check(b, "showData", QStringLiteral("show data"), false);
    g->addWidget(showData, 4, 0);
    Memo1 = ui::Memo(b, "Memo1", {});
    Memo1->setMinimumHeight(200);
    g->addWidget(Memo1, 5, 0, 1, 4);
    // Row 5 takes all spare height, so the memo grows with the page.
    g->setRowStretch(5, 1);
}

void TclusterIt::Connect()
{
    // The three helpers wrap a member-function pointer in a lambda that ignores the signal's
    // arguments; with this as the context object, each connection ends when the window is
    // destroyed.
    auto click = [this](QPushButton* b, void (TclusterIt::*handler)()) {
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    auto change = [this](QSlider* s, void (TclusterIt::*handler)()) {
        connect(s, &QSlider::valueChanged, this, [this, handler] { (this->*handler)(); });
    };
    auto radio = [this](RadioGroup* r, void (TclusterIt::*handler)()) {
        connect(r, &RadioGroup::itemClicked, this, [this, handler] { (this->*handler)(); });
    };
    // Start is connected directly rather than through click, but it behaves the same way.
    connect(Start, &QPushButton::clicked, this, [this] { StartClick(); });
    click(open_table, &TclusterIt::open_tableClick);
    click(redo, &TclusterIt::redoClick);
    click(restart, &TclusterIt::restartClick);
    click(reset, &TclusterIt::resetClick);
    click(ClearAll, &TclusterIt::ClearAllClick);
    click(backwards, &TclusterIt::backwardsClick);
    click(forward, &TclusterIt::forwardClick);
    click(move_back, &TclusterIt::move_backClick);
    click(all_data_included, &TclusterIt::all_data_includedClick);
    click(movie, &TclusterIt::movieClick);
    click(Button2, &TclusterIt::Button2Click);
    click(BitBtn15, &TclusterIt::BitBtn15Click);
    click(noFilter, &TclusterIt::noFilterClick);
    click(saveClusters, &TclusterIt::saveClustersClick);
    click(BitBtn2, &TclusterIt::BitBtn2Click);
    click(BitBtn10, &TclusterIt::BitBtn10Click);
    click(select_quarry, &TclusterIt::select_quarryClick);
    click(BitBtn3, &TclusterIt::BitBtn3Click);
    click(cluster_it, &TclusterIt::cluster_itClick);
    click(BitBtn8, &TclusterIt::BitBtn8Click);
    // The defaults button calls DefaultSettings rather than a click handler of its own.
    click(BitBtn1, &TclusterIt::DefaultSettings);
    // Each clear button empties its own chart and then redraws it, so the emptied chart appears at
    // once.
    connect(clear_graph, &QPushButton::clicked, this, [this] {
        chart2->ClearGraph();
        chart2->Redraw();
    });
    connect(BitBtn5, &QPushButton::clicked, this, [this] {
        chart->ClearGraph();
        chart->Redraw();
    });
    connect(BitBtn6, &QPushButton::clicked, this, [this] {
        chart3->ClearGraph();
        chart3->Redraw();
    });
    connect(save_graph, &QPushButton::clicked, this, [this] { SaveChart(chart2); });
    connect(saveGraph, &QPushButton::clicked, this, [this] { SaveChart(chart); });
    connect(BitBtn14, &QPushButton::clicked, this, [this] { SaveChart(chart3); });

    change(intervalSize, &TclusterIt::intervalSizeChange);
    change(thresh, &TclusterIt::threshChange);
    change(TrackBar21, &TclusterIt::TrackBar21Change);
    change(EuclideanTB, &TclusterIt::EuclideanTBChange);
    change(Iterations, &TclusterIt::IterationsChange);
    // Capturing bar lets one handler serve all six merge-limit sliders and tell which one moved.
    for (QSlider* bar : {TrackBar1, TrackBar18, TrackBar19, TrackBar20, TrackBar2, TrackBar3})
        connect(bar, &QSlider::valueChanged, this, [this, bar] { TrackBarLimitChange(bar); });
    change(showClust, &TclusterIt::showClustChange);
    change(toleranceTb, &TclusterIt::toleranceTbChange);
    change(Location, &TclusterIt::LocationChange);
    change(speed, &TclusterIt::speedChange);

    radio(RadioGroup1, &TclusterIt::RadioGroup1Click);
    // Both axis groups go to featureYClick, so choosing X or Y runs the same handler.
    radio(featureX, &TclusterIt::featureYClick);
    radio(featureY, &TclusterIt::featureYClick);
    radio(dot_size, &TclusterIt::dot_sizeClick);
    radio(zoom1, &TclusterIt::zoomClick);
    radio(size, &TclusterIt::sizeClick);
    radio(ChosenCluster, &TclusterIt::ChosenClusterClick);

    connect(analyze_all, &QCheckBox::toggled, this, [this] { analyze_allClick(); });
    connect(writePremit, &QCheckBox::toggled, this, [this] { writePremitClick(); });
    connect(overwriteClusters, &QCheckBox::toggled, this, [this] { overwriteClustersClick(); });
    // textChanged fires for changes made by code as well as by typing, so setting these boxes from
    // settings also runs their handlers.
    connect(clusterName, &QLineEdit::textChanged, this, [this] { clusterNameChange(); });
    connect(quary, &QLineEdit::textChanged, this, [this] { quaryChange(); });
    // itemChanged fires on any item change, including a check-state change.
    connect(features, &QListWidget::itemChanged, this, [this] { featuresClick(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    // The text and position are captured by value, so each help button keeps its own message and
    // the x, y pair passed to ui::showMessageAt.
    auto help = [this](QPushButton* b, const QString& text, int x, int y) {
        connect(b, &QPushButton::clicked, this, [text, x, y] { ui::showMessageAt(text, x, y); });
    };
    help(help1,
         QStringLiteral("Euclidean distance is the square root of square differences across all "
                        "features (i.e., sqrt(pitch1-pitch2)^2 and so forth). We first scale the "
                        "features based on their mean values and their variance. Then, we examine "
                        "the distance between every two sounds across all the scaled features "
                        "included. Finally, we sort them from large to small distances and only "
                        "cluster those pairs that are below the distance selected. The distance "
                        "is unit less, and should be judged against the mean scaled values, which "
                        "is unity.  "),
         100, 50);
    help(help4,
         QStringLiteral("If the clustering procedure had merged two clusters you may attempt to "
                        "temporarily incease the threshold (without clustering all over again). "
                        "Move the slider to the left and click 'Restart'. See additional means in "
                        "the 'constraints' tab"),
         450, 50);
    help(help5,
         QStringLiteral("The circles below will allow you to identify the appropriate cluster by "
                        "its color. Once you selected a legend you must identify the cluster by "
                        "typing an ID number in the edit box to the left. Then you may click the "
                        "trace-bakc button. The numbers to the right of the legend represent the "
                        "number of members (syllable) of each type"),
         100, 140);
    help(help6,
         QStringLiteral("The track-bar below can be used to navigate throughout the syllable "
                        "table: slide it all the way to the left to see clusters at the begining "
                        "of the table, and all the was to the right to see clusters at the end"),
         400, 500);
    help(help7,
         QStringLiteral("At the first round, Virelle recognizes the cluster you selected and "
                        "labels all the member syllables with the ID number you chose. Then, it "
                        "moves one step back (e.g., 3000 syllables), perform cluster analysis "
                        "again, and look for the cluster that is most similar to the one you "
                        "selected. This procedure is then repeated recursively. Note that this "
                        "procedure might fail and visual inspection of the process is warranted. "
                        "See user manual for further instructions.  "),
         350, 50);
    help(BitBtn16,
         QStringLiteral("If checked, BRX2 will analyze and cluster the entire table in a single "
                        "shot. This option is not useful for traking clusters"),
         100, 50);
}

void TclusterIt::showEvent(QShowEvent* event)
{
    TModuleWindow::showEvent(event);
    // shown_once_ limits this to the first show: warnings are switched on and restart disabled,
    // and later shows leave the user's choices alone.
    if (!shown_once_) {
        shown_once_ = true;
        warnings->setChecked(true);
        restart->setEnabled(false);
    }
}

void TclusterIt::closeEvent(QCloseEvent* event)
{
    // The window's run ends with it: the idle handler, the movie and the tracing stop, and the
    // interval's data are given back.
    repeat->setChecked(false);
    movie_on = false;
    Timer1->stop();
    // An id of 0 means no handler is registered; zeroing it after removal keeps a second close
    // from removing it twice.
    if (idle_id_) {
        ui::IdleDispatcher::instance().remove(idle_id_);
        idle_id_ = 0;
    }
    // Assigning empty lists releases the interval's pair and member data.
    clusters.pair_list = {};
    clusters.member_list = {};
    event->accept();
    // When the window was opened from explore, the flag is cleared and the launcher is not shown;
    // with no option, or the flag clear, ShowLauncher runs.
    if (option && option->cluster_from_explore)
        option->cluster_from_explore = false;
    else
        ShowLauncher();
}
