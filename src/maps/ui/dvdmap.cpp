// The feature-map window: construction, layout and lifecycle.
#include "maps/ui/dvdmap.h"

#include "charts/ui/markchart.h"
#include "processing/ui/optionswindow.h"
#include "frame/ui/helpcontext.h"
#include "platform/ui/builders.h"
#include "platform/ui/charts/scatter3d.h"
#include "platform/ui/charts/surfaceplot.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/selectiontrackbar.h"
#include "platform/ui/speedbuttons.h"
#include "platform/ui/windowfit.h"
#include "processing/option.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

// The single window instance, reachable from other code by this pointer; the destructor resets it
// to null only when it still points at the window being destroyed, so a newer instance stays
// registered.
TDVD_map* DVD_map = nullptr;

namespace {

// The fifteen syllable features offered on each of the X, Y and Z tabs. Index 0 is "duration" (the
// default for X), 3 is "mean FM" (Y) and 4 is "mean entropy" (Z).
const QStringList kFeatureItems = {"duration",     "amplitude",      "mean pitch",
                                   "mean FM",      "mean entropy",   "mean mean-freq",
                                   "mean p-goodness", "var pitch",   "var FM",
                                   "var Entropy",  "var good",       "stop dur",
                                   "continuity_F", "continuity_t",   "slope"};
// The nine raw features for the raw-feature movie axes. The X default is index 5 ("p-goodness")
// and the Y default is index 2 ("FM").
const QStringList kRawItems = {"amplitude", "pitch",        "FM",           "entropy", "mean-freq",
                               "p-goodness", "continuity_F", "continuity_t", "slope"};

// A caption, a slider and the label showing its value, in one row of a grid.
void SliderRow(QGridLayout* g, int row, QWidget* parent, const QString& caption, QSlider* s,
               QWidget* value)
{
    // The caption sits in column 0 and the slider in column 1. Column 2 takes the value label only
    // when one is given; with nullptr it stays empty, as for the X and Y scale sliders.
    g->addWidget(new QLabel(caption, parent), row, 0);
    g->addWidget(s, row, 1);
    if (value)
        g->addWidget(value, row, 2);
}

}  // namespace

// The order matters. BuildLayout creates every widget, Connect wires their signals, and only then
// are values pushed into the controls, so the changes made below already reach their handlers.
TDVD_map::TDVD_map(QWidget* owner) : TModuleWindow(owner)
{
    setObjectName(QStringLiteral("DVD_map"));
    setWindowTitle(QStringLiteral("Feature maps: syllable and raw-feature movies"));
    resize(1260, 740);
    bitmap = QImage(600, 600, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    BuildLayout();
    Connect();
    // The shared options object may be absent, so its display settings are set only when it
    // exists. Rows are stepped one at a time and 256 are shown while the window is open.
    if (option) {
        option->display_row_step = 1;
        option->display_rows = 256;
        option->live_channel = 0;
    }
    // The timer keeps its starting 35 ms until the speed slider is moved.
    speed->setMaximum(-5);
    // Called directly because the interval, slide and day-step sliders got their values before
    // Connect ran, so their handler has not yet seen them.
    intervalChange();
    // The play, step and location controls start disabled, as does the histogram button.
    SetMovieEnabled(false);
    do_histogram->setEnabled(false);
    // Connect has already wired currentChanged, so if this changes the current page, displayChange
    // runs for the 2-D movie page.
    display->setCurrentIndex(1);
}

TDVD_map::~TDVD_map()
{
    // The check keeps a different window that has since been assigned to DVD_map from losing its
    // registration.
    if (DVD_map == this)
        DVD_map = nullptr;
}

void TDVD_map::BuildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(3);

    // ------------------------------------------------ the table and where the movie stands
    auto* top = new QHBoxLayout;
    // Every widget is created through helpers that give it an object name equal to its member
    // name, so the names match the fields.
    open_table = ui::Button(this, "open_table", QStringLiteral("Open table"));
    new_bird = ui::Button(this, "new_bird", QStringLiteral("bird"));
    options = ui::Button(this, "options", QStringLiteral("Options"));
    table_name = ui::Label(this, "table_name", QStringLiteral("--"));
    bird_name = ui::Label(this, "bird_name", QStringLiteral("--"));
    model = ui::Label(this, "model", QStringLiteral("--"));
    training = ui::Label(this, "training", QStringLiteral("-"));
    current_age = ui::Label(this, "current_age", QStringLiteral("-"));
    recordsNum = ui::Label(this, "recordsNum", QStringLiteral("0"));
    BitBtn39 = ui::Button(this, "BitBtn39", QStringLiteral("Help"));
    top->addWidget(open_table);
    top->addWidget(new_bird);
    top->addWidget(options);
    // The pairs map each caption to the label that shows its value; the loop lays them out in this
    // order.
    const std::pair<const char*, QLabel*> captions[] = {
        {"table:", table_name}, {"records:", recordsNum}, {"bird:", bird_name},
        {"model:", model},      {"training:", training},  {"age:", current_age}};
    // Each value stands beside its caption, and a wider gap parts it from the next caption, so
    // that a value as long as its room (a table's name) does not read on into the next one.
    for (auto [text, label] : captions) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(4);
        pair->addWidget(new QLabel(QString::fromLatin1(text), this));
        // A minimum width of 50 keeps a short value such as "--" from collapsing the pair.
        label->setMinimumWidth(50);
        pair->addWidget(label);
        // The 12-pixel gap goes before each pair, which separates it from the previous value or
        // from the Options button.
        top->addSpacing(12);
        top->addLayout(pair);
    }
    // The stretch pushes the Help button to the right edge.
    top->addStretch(1);
    top->addWidget(BitBtn39);
    outer->addLayout(top);

    auto* where = new QHBoxLayout;
    date = ui::Label(this, "date", QStringLiteral("date and time"));
    filename = ui::Label(this, "filename", QStringLiteral("-"));
    where->addWidget(date, 1);
    where->addWidget(filename, 1);
    outer->addLayout(where);

    Location = ui::Named(new SelectionTrackBar(this), "Location");
    // The range is 1..50000 with the start at 100; the actual extent of the table is set
    // elsewhere.
    Location->setRange(1, 50000);
    Location->setValue(100);
    Location->setToolTip(QStringLiteral("to select a range click on me, and then hold down the "
                                        "return key, to cancel selection click escape"));
    outer->addWidget(Location);

    auto* buttons = new QHBoxLayout;
    play = ui::Button(this, "play", QStringLiteral("Start"));
    stop = ui::Button(this, "stop", QStringLiteral("Stop"));
    // Forward and backward share speed-button group 1, and the three mode buttons share group 2.
    // Forward and Clusters start pressed.
    forword = ui::Named(new ui::SpeedButton(QStringLiteral("forward"), 1, this), "forword");
    backword = ui::Named(new ui::SpeedButton(QStringLiteral("backward"), 1, this), "backword");
    forword->setDown(true);
    previous_evening = ui::Button(this, "previous_evening", QStringLiteral("previous night"));
    previous_hour = ui::Button(this, "previous_hour", QStringLiteral("previous hour"));
    next_hour = ui::Button(this, "next_hour", QStringLiteral("next hour"));
    next_morning = ui::Button(this, "next_morning", QStringLiteral("next morning"));
    cluster_mode = ui::Named(new ui::SpeedButton(QStringLiteral("Clusters"), 2, this), "cluster_mode");
    syntax_mode = ui::Named(new ui::SpeedButton(QStringLiteral("Syntax"), 2, this), "syntax_mode");
    synsong = ui::Named(new ui::SpeedButton(QStringLiteral("Syn-Song"), 2, this), "synsong");
    cluster_mode->setDown(true);
    for (QWidget* w : std::initializer_list<QWidget*>{play, stop, forword, backword,
                                                      previous_evening, previous_hour, next_hour,
                                                      next_morning})
        buttons->addWidget(w);
    buttons->addSpacing(12);
    buttons->addWidget(cluster_mode);
    buttons->addWidget(syntax_mode);
    buttons->addWidget(synsong);
    // The "clear" check box is created for its state but never shown.
    clear = ui::Check(this, "clear", QStringLiteral("clear"));
    clear->hide();
    buttons->addStretch(1);
    outer->addLayout(buttons);

    auto* sliders = new QGridLayout;
    // Each slider has a number label next to it. The min/max duration sliders copy their value
    // into the label through Connect. The interval and slide sliders only feed intervalChange;
    // Connect does not copy their values into a label.
    interval = ui::Slider(this, "interval", 1, 20000, 4000);
    interval_val = ui::Number(this, "interval_val", 4000);
    slide = ui::Slider(this, "slide", 1, 20000, 500);
    slide_val = ui::Number(this, "slide_val", 500);
    // The speed slider runs over negative values (-630..0), and its label is initialised to 30
    // with one decimal place.
    speed = ui::Slider(this, "speed", -630, 0, -50);
    speed_val = ui::Number(this, "speed_val", 30, 1);
    min_duration = ui::Slider(this, "min_duration", 0, 400, 15);
    durationTresh = ui::Number(this, "durationTresh", 15);
    max_duration = ui::Slider(this, "max_duration", 0, 800, 600);
    max_durationT = ui::Number(this, "max_durationT", 400);
    auto* sw = new QWidget(this);
    auto* sg = new QGridLayout(sw);
    sg->setContentsMargins(0, 0, 0, 0);
    // Playback sliders go in the left block and the duration limits in the right block, each in
    // its own margin-free grid.
    SliderRow(sg, 0, sw, QStringLiteral("syllables shown"), interval, interval_val);
    SliderRow(sg, 1, sw, QStringLiteral("slide"), slide, slide_val);
    SliderRow(sg, 2, sw, QStringLiteral("frames/s"), speed, speed_val);
    auto* dw = new QWidget(this);
    auto* dg = new QGridLayout(dw);
    dg->setContentsMargins(0, 0, 0, 0);
    SliderRow(dg, 0, dw, QStringLiteral("min duration (ms)"), min_duration, durationTresh);
    SliderRow(dg, 1, dw, QStringLiteral("max duration (ms)"), max_duration, max_durationT);
    sliders->addWidget(sw, 0, 0);
    sliders->addWidget(dw, 0, 1);
    outer->addLayout(sliders);

    // ------------------------------------------------ the pages and the drawing controls
    auto* body = new QHBoxLayout;
    display = ui::Named(new QTabWidget(this), "display");
    // The page order fixes the tab indices used elsewhere: 0 histograms, 1 2-D movie, 2 cumulative
    // bitmap, 3 3-D movie, 4 raw features, 5 misc.
    TabSheet1 = ui::Page(display, "TabSheet1", QStringLiteral("Syllable histograms"), false);
    graph = ui::Page(display, "graph", QStringLiteral("Syllable movies 2D"), false);
    bitmap_page = ui::Page(display, "bitmap", QStringLiteral("Cumulative syllable movies 2D"), false);
    syll_3D = ui::Page(display, "syll_3D", QStringLiteral("Syllable movies 3D"), false);
    raw_features_2D = ui::Page(display, "raw_features_2D", QStringLiteral("Raw Features movies 2D"), false);
    TabSheet2 = ui::Page(display, "TabSheet2", QStringLiteral("misc"), false);

    // Page 0: histograms.
    {
        auto* v = new QHBoxLayout(TabSheet1);
        dur_hist = ui::Named(new SurfacePlot3D(TabSheet1), "dur_hist");
        dur_hist->SetCoding(SurfacePlot3D::Coding::ThreeColors);
        // The colour top of 100 matches the default of the "color scale" slider, which later sets
        // the top through SetColorTop.
        dur_hist->SetColorTop(100);
        dur_hist->SetColorLow(0);
        dur_hist->SetViewAngles(60, 15);
        dur_hist->SetMeshVisible(false);
        dur_hist->SetAxisCaptions(QStringLiteral("bins"), QStringLiteral("time"), QString());
        v->addWidget(dur_hist, 1);
        auto* side = new QWidget(TabSheet1);
        auto* g = new QGridLayout(side);
        do_histogram = ui::Button(side, "do_histogram", QStringLiteral("Histogram"));
        dailyhist = ui::Check(side, "dailyhist", QStringLiteral("daily hist"), true);
        histInt = ui::Slider(side, "histInt", 1, 20000, 2000);
        histIntVal = ui::Number(side, "histIntVal", 2000);
        intervTxt = ui::Label(side, "intervTxt", QStringLiteral("Interval"));
        trim_edges = ui::Check(side, "trim_edges", QStringLiteral("Trim edges"), true);
        // Index 1, manual scale, is the default, so the min/max fields start visible, in line with
        // the itemClicked handler that shows them only for index 1.
        autoscale = ui::Radio(side, "autoscale", QString(),
                              {QStringLiteral("auto-scale"), QStringLiteral("manual scale")}, 1);
        min_valT = ui::Label(side, "min_valT", QStringLiteral("min"));
        min_val = ui::Edit(side, "min_val", QStringLiteral("0"));
        max_valT = ui::Label(side, "max_valT", QStringLiteral("max"));
        max_val = ui::Edit(side, "max_val", QStringLiteral("500"));
        colors = ui::Slider(side, "colors", 1, 200, 100, Qt::Vertical);
        colorMin = ui::Slider(side, "colorMin", 1, 2000, 100, Qt::Vertical);
        contrast3D = ui::Slider(side, "contrast3D", 1, 100, 10, Qt::Vertical);
        showGrid = ui::Check(side, "showGrid", QStringLiteral("Show Grid"));
        zoom1 = ui::Radio(side, "zoom1", QString(),
                          {QStringLiteral("rotate"), QStringLiteral("pan"), QStringLiteral("zoom")}, 0);
        save_histo = ui::Button(side, "save_histo", QStringLiteral("Save Image"));
        help5 = ui::Button(side, "help5", QStringLiteral("?"));
        // Here r counts grid rows. A row advances (r++) on its last widget, so a caption and its
        // control share one row.
        int r = 0;
        g->addWidget(do_histogram, r, 0, 1, 2);
        g->addWidget(help5, r++, 2);
        g->addWidget(dailyhist, r++, 0, 1, 3);
        g->addWidget(intervTxt, r, 0);
        g->addWidget(histInt, r, 1);
        g->addWidget(histIntVal, r++, 2);
        g->addWidget(trim_edges, r++, 0, 1, 3);
        g->addWidget(autoscale, r++, 0, 1, 3);
        g->addWidget(min_valT, r, 0);
        g->addWidget(min_val, r++, 1);
        g->addWidget(max_valT, r, 0);
        g->addWidget(max_val, r++, 1);
        auto* scales = new QHBoxLayout;
        // Each vertical slider gets a column holding the slider, centred, above its caption. The
        // minimum height of 90 keeps the sliders usable in the narrow side panel.
        for (auto [s, text] : {std::pair<QSlider*, const char*>{colors, "color scale"},
                               {colorMin, "color min"},
                               {contrast3D, "3D contrast"}}) {
            auto* col = new QVBoxLayout;
            s->setMinimumHeight(90);
            col->addWidget(s, 1, Qt::AlignHCenter);
            col->addWidget(new QLabel(QString::fromLatin1(text), side));
            scales->addLayout(col);
        }
        g->addLayout(scales, r++, 0, 1, 3);
        g->addWidget(showGrid, r++, 0, 1, 3);
        g->addWidget(zoom1, r++, 0, 1, 3);
        g->addWidget(save_histo, r++, 0, 1, 3);
        // The stretch below the last used row keeps the controls packed at the top.
        g->setRowStretch(r, 1);
        // The side panel has a fixed 250-pixel width, so the surface plot takes all remaining
        // space.
        side->setFixedWidth(250);
        v->addWidget(side);
        // These start hidden because "daily hist" starts checked; the toggled handler shows them
        // only when daily columns are off.
        histInt->setVisible(false);
        histIntVal->setVisible(false);
        intervTxt->setVisible(false);
    }
    // Page 1: the 2-D movie.
    {
        auto* v = new QVBoxLayout(graph);
        chart = ui::Named(new TMarkChart(graph), "chart");
        // The chart opens on -4..8 for both axes. Its mouse action is Pan, matching the default
        // index 1 of the zoom radio below.
        chart->SetRange(-4, 8, -4, 8);
        chart->SetMouseAction(TMarkChart::MouseAction::Pan);
        v->addWidget(chart, 1);
        auto* h = new QHBoxLayout;
        zoom = ui::Radio(graph, "zoom", QString(),
                         {QStringLiteral("zoom"), QStringLiteral("pan"), QStringLiteral("zoom wind")}, 1, 3);
        save_chart = ui::Button(graph, "save_chart", QStringLiteral("Save"));
        BitBtn1 = ui::Button(graph, "BitBtn1", QStringLiteral("?"));
        h->addWidget(zoom);
        h->addStretch(1);
        h->addWidget(save_chart);
        h->addWidget(BitBtn1);
        v->addLayout(h);
    }
    // Page 2: the cumulative bitmap.
    {
        auto* v = new QVBoxLayout(bitmap_page);
        Image1 = ui::Label(bitmap_page, "Image1", QString());
        Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The fixed size keeps the map from stretching with the window; the scroll area lets a
        // smaller page still reach all of it.
        Image1->setFixedSize(560, 405);
        // The map keeps its size; a small window scrolls it.
        auto* scroll = new QScrollArea(bitmap_page);
        scroll->setWidget(Image1);
        v->addWidget(scroll, 1);
        auto* g = new QGridLayout;
        // Any change to these four sliders clears the cumulative map (see Connect), since earlier
        // points were drawn under the old scale or offset.
        xScale = ui::Slider(bitmap_page, "xScale", 1, 100, 50);
        yScale = ui::Slider(bitmap_page, "yScale", 1, 100, 50);
        xOffset = ui::Slider(bitmap_page, "xOffset", -250, 250, 50);
        yOffset = ui::Slider(bitmap_page, "yOffset", -250, 250, -150);
        SliderRow(g, 0, bitmap_page, QStringLiteral("X scale"), xScale, nullptr);
        SliderRow(g, 1, bitmap_page, QStringLiteral("Y scale"), yScale, nullptr);
        g->addWidget(new QLabel(QStringLiteral("X offset"), bitmap_page), 0, 2);
        g->addWidget(xOffset, 0, 3);
        g->addWidget(new QLabel(QStringLiteral("Y offset"), bitmap_page), 1, 2);
        g->addWidget(yOffset, 1, 3);
        clear_map = ui::Button(bitmap_page, "clear_map", QStringLiteral("Clear"));
        save_bitmap = ui::Button(bitmap_page, "save_bitmap", QStringLiteral("Save"));
        BitBtn3 = ui::Button(bitmap_page, "BitBtn3", QStringLiteral("?"));
        g->addWidget(clear_map, 0, 4);
        g->addWidget(save_bitmap, 1, 4);
        g->addWidget(BitBtn3, 0, 5);
        v->addLayout(g);
    }
    // Page 3: the 3-D movie.
    {
        auto* v = new QVBoxLayout(syll_3D);
        chart3D = ui::Named(new TScatter3D(syll_3D), "chart3D");
        v->addWidget(chart3D, 1);
        auto* h = new QHBoxLayout;
        rotate = ui::Check(syll_3D, "rotate", QStringLiteral("Rotate"));
        // Auto scale and bound box start checked. The bound box is checked again at the end of
        // BuildLayout.
        auto_scale = ui::Check(syll_3D, "auto_scale", QStringLiteral("Auto scale"), true);
        bound_box = ui::Check(syll_3D, "bound_box", QStringLiteral("bound box"), true);
        BitBtn4 = ui::Button(syll_3D, "BitBtn4", QStringLiteral("Clear data"));
        save_3d = ui::Button(syll_3D, "save_3d", QStringLiteral("Save"));
        for (QWidget* w : std::initializer_list<QWidget*>{rotate, auto_scale, bound_box, BitBtn4, save_3d})
            h->addWidget(w);
        h->addWidget(new QLabel(QStringLiteral("Tip: once the movie has started and the scale has "
                                               "settled, turn auto scale off."),
                                syll_3D),
                     1);
        v->addLayout(h);
    }
    // Page 4: the raw-feature movie.
    {
        auto* h = new QHBoxLayout(raw_features_2D);
        raw_features_chart = ui::Named(new TMarkChart(raw_features_2D), "raw_features_chart");
        // The raw-feature chart opens on 0..3000 horizontally and 0..1000 vertically, also in Pan
        // mode.
        raw_features_chart->SetRange(0, 3000, 0, 1000);
        raw_features_chart->SetMouseAction(TMarkChart::MouseAction::Pan);
        h->addWidget(raw_features_chart, 1);
        auto* side = new QVBoxLayout;
        rawFeatureX = ui::Radio(raw_features_2D, "rawFeatureX", QStringLiteral("X axis"), kRawItems, 5);
        rawFeatureY = ui::Radio(raw_features_2D, "rawFeatureY", QStringLiteral("Y axis"), kRawItems, 2);
        zoom_raw = ui::Radio(raw_features_2D, "zoom_raw", QString(),
                             {QStringLiteral("zoom"), QStringLiteral("pan"), QStringLiteral("zoom wind")}, 1);
        save_raw = ui::Button(raw_features_2D, "save_raw", QStringLiteral("Save"));
        BitBtn5 = ui::Button(raw_features_2D, "BitBtn5", QStringLiteral("?"));
        auto* axes = new QHBoxLayout;
        axes->addWidget(rawFeatureX);
        axes->addWidget(rawFeatureY);
        side->addLayout(axes);
        side->addWidget(zoom_raw);
        side->addWidget(save_raw);
        side->addWidget(BitBtn5);
        side->addStretch(1);
        h->addLayout(side);
    }
    // Page 5: misc.
    {
        auto* v = new QVBoxLayout(TabSheet2);
        v->addWidget(new QLabel(QStringLiteral("This window is under construction"), TabSheet2));
        Memo1 = ui::Memo(TabSheet2, "Memo1", {});
        // The memo is created through the helper and then made editable.
        Memo1->setReadOnly(false);
        v->addWidget(Memo1, 1);
        // The histdata and calc_daily check boxes carry state, and calc_daily is never shown.
        histdata = ui::Check(TabSheet2, "histdata", QStringLiteral("show data (next time)"));
        calc_daily = ui::Check(TabSheet2, "calc_daily", QStringLiteral("calc_daily"));
        calc_daily->hide();
        BitBtn2 = ui::Button(TabSheet2, "BitBtn2", QStringLiteral("Show the launcher"));
        v->addWidget(histdata);
        v->addWidget(BitBtn2, 0, Qt::AlignLeft);
    }
    body->addWidget(display, 1);

    // The drawing controls, beside the pages: the three axes, then colours, markers and lines.
    auto* panel = new QWidget(this);
    QFont small = panel->font();
    // The panel font is one point smaller but never below 7 points. For example, a 9-point default
    // gives 8 and a 7.5-point default gives 7.
    small.setPointSizeF(std::max(7.0, small.pointSizeF() - 1));
    panel->setFont(small);
    auto* pv = new QVBoxLayout(panel);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(1);
    // The three axes share one place, a tab each.
    auto* axes = new QTabWidget(panel);
    // Each axis radio lays out the fifteen features in three columns, with defaults 0, 3 and 4.
    featureX = ui::Radio(axes, "featureX", QString(), kFeatureItems, 0, 3);
    featureY = ui::Radio(axes, "featureY", QString(), kFeatureItems, 3, 3);
    featureZ = ui::Radio(axes, "featureZ", QString(), kFeatureItems, 4, 3);
    axes->addTab(featureX, QStringLiteral("X axis"));
    axes->addTab(featureY, QStringLiteral("Y axis"));
    axes->addTab(featureZ, QStringLiteral("Z axis"));
    // The tab is the axis's frame: its three columns of features take the room a group box's
    // frame and spacing would, so the longest names stand whole.
    for (RadioGroup* g : {featureX, featureY, featureZ}) {
        g->setFlat(true);
        // The margins are narrowed only when the radio group's layout is a grid; any other layout
        // is left as it is.
        if (auto* grid = qobject_cast<QGridLayout*>(g->layout())) {
            grid->setContentsMargins(2, 2, 2, 2);
            grid->setHorizontalSpacing(2);
        }
    }
    pv->addWidget(axes);
    color_scheme = ui::Radio(panel, "color_scheme", QStringLiteral("Color scheme"),
                             {QStringLiteral("color by cluster (if clustered)"),
                              QStringLiteral("color by time of day (rainbow)"),
                              QStringLiteral("color switch time"), QStringLiteral("development color"),
                              QStringLiteral("user defined")},
                             4);
    // The default is index 4, "user defined", which is why the colour button starts enabled at the
    // end of BuildLayout.
    pv->addWidget(color_scheme);
    auto* cg = new QGridLayout;
    change_color = ui::Button(panel, "change_color", QStringLiteral("select color"));
    time_cut = ui::Number(panel, "time_cut", 10, 2);
    time_progress = ui::Slider(panel, "time_progress", 1, 30, 3);
    cg->addWidget(change_color, 0, 0);
    cg->addWidget(new QLabel(QStringLiteral("switch hour"), panel), 0, 1);
    cg->addWidget(time_cut, 0, 2);
    SliderRow(cg, 1, panel, QStringLiteral("day step"), time_progress, nullptr);
    pv->addLayout(cg);
    // The default is index 2 ("Small"). The dot_size handler in Connect turns the index into
    // marker_kind.
    dot_size = ui::Radio(panel, "dot_size", QStringLiteral("Marker size"),
                         {QStringLiteral("Huge"), QStringLiteral("Large"), QStringLiteral("Small"),
                          QStringLiteral("Tiny")},
                         2, 4);
    pv->addWidget(dot_size);
    auto* checks = new QGridLayout;
    jitter = ui::Check(panel, "jitter", QStringLiteral("jitter"));
    line = ui::Check(panel, "line", QStringLiteral("draw lines"));
    morning_blink = ui::Check(panel, "morning_blink", QStringLiteral("morning blink"));
    sound = ui::Check(panel, "sound", QStringLiteral("play sounds"));
    checks->addWidget(jitter, 0, 0);
    checks->addWidget(line, 0, 1);
    checks->addWidget(morning_blink, 1, 0);
    checks->addWidget(sound, 1, 1);
    pv->addLayout(checks);
    auto* lg = new QGridLayout;
    bout_termination_dur = ui::Slider(panel, "bout_termination_dur", 10, 500, 100);
    bout_termination_dur_val = ui::Number(panel, "bout_termination_dur_val", 100);
    // The bout_count slider runs from -1, and its label shows the value plus one. The default 2
    // therefore shows 3, matching the label's initial value.
    bout_count = ui::Slider(panel, "bout_count", -1, 30, 2);
    bout_count_val = ui::Number(panel, "bout_count_val", 3);
    // The line width label also shows the value plus one, so the default 1 shows 2.
    line_width = ui::Slider(panel, "line_width", 1, 30, 1);
    line_val = ui::Number(panel, "line_val", 2);
    SliderRow(lg, 0, panel, QStringLiteral("bout ending dur"), bout_termination_dur,
              bout_termination_dur_val);
    SliderRow(lg, 1, panel, QStringLiteral("min syll num"), bout_count, bout_count_val);
    SliderRow(lg, 2, panel, QStringLiteral("line width"), line_width, line_val);
    pv->addLayout(lg);
    pv->addStretch(1);
    // The fixed 340-pixel width keeps the drawing controls the same size while the pages take the
    // stretch.
    panel->setFixedWidth(340);
    body->addWidget(panel);
    outer->addLayout(body, 1);

    // The timer is named here and given a 35 ms interval. It is not started in this file;
    // closeEvent stops it.
    Timer1 = ui::Named(new QTimer(this), "Timer1");
    Timer1->setInterval(35);
    // This enables the colour picker only for the user-defined scheme (index 4).
    change_color->setEnabled(color_scheme->itemIndex() == 4);
    bound_box->setChecked(true);
}

void TDVD_map::Connect()
{
    connect(open_table, &QPushButton::clicked, this, [this] { open_tableClick(); });
    connect(Location, &QSlider::valueChanged, this, [this] { LocationChange(); });
    // The key flag from the track bar is ignored; only the key code is passed on.
    connect(Location, &SelectionTrackBar::keyDown, this, [this](int key, bool) { LocationKeyDown(key); });
    connect(Location, &SelectionTrackBar::keyUp, this, [this](int key, bool) { LocationKeyUp(key); });
    // The track bar turns yellow while the pointer is over it and returns to the palette's button
    // colour when the pointer leaves.
    connect(Location, &SelectionTrackBar::entered, this, [this] { Location->SetBrush(QColor(255, 255, 0)); });
    connect(Location, &SelectionTrackBar::left, this,
            [this] { Location->SetBrush(palette().color(QPalette::Button)); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(speed, &QSlider::valueChanged, this, [this] { speedChange(); });
    connect(interval, &QSlider::valueChanged, this, [this] { intervalChange(); });
    // The interval, slide and day-step sliders all lead to intervalChange, so it recomputes from
    // all three whichever one moves.
    connect(slide, &QSlider::valueChanged, this, [this] { intervalChange(); });
    connect(time_progress, &QSlider::valueChanged, this, [this] { intervalChange(); });
    connect(min_duration, &QSlider::valueChanged, this,
            [this](int v) { durationTresh->setValue(v); });
    connect(max_duration, &QSlider::valueChanged, this,
            [this](int v) { max_durationT->setValue(v); });
    connect(play, &QPushButton::clicked, this, [this] { playClick(); });
    connect(stop, &QPushButton::clicked, this, [this] { stopClick(); });
    connect(next_hour, &QPushButton::clicked, this, [this] { next_hourClick(); });
    connect(previous_hour, &QPushButton::clicked, this, [this] { previous_hourClick(); });
    connect(next_morning, &QPushButton::clicked, this, [this] { next_morningClick(); });
    connect(previous_evening, &QPushButton::clicked, this, [this] { previous_eveningClick(); });
    // The options button does nothing unless both the shared options object and the options window
    // exist. It clears return_to_launcher before showing and raising the window.
    connect(options, &QPushButton::clicked, this, [] {
        if (!option || !OptionsWindow)
            return;
        option->return_to_launcher = false;
        OptionsWindow->show();
        OptionsWindow->raise();
    });
    connect(new_bird, &QPushButton::clicked, this, [this] { new_birdClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, [] { ShowLauncher(); });
    // Each help button opens its own help context number.
    const std::pair<QPushButton*, int> helps[] = {
        {BitBtn39, 1300}, {BitBtn1, 1310}, {BitBtn3, 1320}, {help5, 1350}, {BitBtn5, 1370}};
    for (auto [button, context] : helps)
        connect(button, &QPushButton::clicked, this, [context] { ShowHelpContext(context); });
    connect(color_scheme, &RadioGroup::itemClicked, this, [this] { color_schemeClick(); });
    connect(change_color, &QPushButton::clicked, this, [this] { select_colorClick(); });
    // All three mode buttons call the same handler.
    for (ui::SpeedButton* b : {cluster_mode, syntax_mode, synsong})
        connect(b, &QAbstractButton::clicked, this, [this] { cluster_modeClick(); });
    connect(featureX, &RadioGroup::itemClicked, this, [this] { featureClick(0); });
    connect(featureY, &RadioGroup::itemClicked, this, [this] { featureClick(1); });
    connect(featureZ, &RadioGroup::itemClicked, this, [this] { featureClick(2); });
    connect(display, &QTabWidget::currentChanged, this, [this] { displayChange(); });
    connect(rawFeatureX, &RadioGroup::itemClicked, this, [this] { rawFeatureClick(true); });
    connect(rawFeatureY, &RadioGroup::itemClicked, this, [this] { rawFeatureClick(false); });
    for (QSlider* s : {xScale, yScale, xOffset, yOffset})
        connect(s, &QSlider::valueChanged, this, [this] { clear_mapClick(); });
    connect(clear_map, &QPushButton::clicked, this, [this] { clear_mapClick(); });
    connect(save_bitmap, &QPushButton::clicked, this, [this] { SaveChart(Image1); });
    connect(save_chart, &QPushButton::clicked, this, [this] { SaveChart(chart); });
    connect(save_3d, &QPushButton::clicked, this, [this] { SaveChart(chart3D); });
    connect(save_raw, &QPushButton::clicked, this, [this] { SaveChart(raw_features_chart); });
    // The radio index maps to a chart mouse action: 0 drag-zoom, 1 pan, 2 zoom window. Any index
    // outside 0..2, such as -1 with nothing selected, leaves the chart unchanged.
    auto mouse = [](RadioGroup* g, TMarkChart* c) {
        const TMarkChart::MouseAction actions[] = {TMarkChart::MouseAction::DragZoom,
                                                   TMarkChart::MouseAction::Pan,
                                                   TMarkChart::MouseAction::ZoomWindow};
        const int i = g->itemIndex();
        if (i >= 0 && i < 3)
            c->SetMouseAction(actions[i]);
    };
    connect(zoom, &RadioGroup::itemClicked, this, [this, mouse] { mouse(zoom, chart); });
    connect(zoom_raw, &RadioGroup::itemClicked, this,
            [this, mouse] { mouse(zoom_raw, raw_features_chart); });
    connect(dot_size, &RadioGroup::itemClicked, this, [this] {
        // The marker size index picks from this table, so "Huge" gives 26 and "Tiny" gives 0. An
        // out-of-range index keeps the previous marker_kind.
        const int kinds[] = {26, 14, 1, 0};
        const int i = dot_size->itemIndex();
        if (i >= 0 && i < 4)
            marker_kind = kinds[i];
    });
    connect(line_width, &QSlider::valueChanged, this, [this](int v) {
        // The chart receives the slider value itself, while the label shows it plus one.
        chart->SetLineWidth(v);
        line_val->setValue(v + 1);
    });
    connect(bout_termination_dur, &QSlider::valueChanged, this,
            [this](int v) { bout_termination_dur_val->setValue(v); });
    connect(bout_count, &QSlider::valueChanged, this, [this](int v) { bout_count_val->setValue(v + 1); });
    connect(auto_scale, &QCheckBox::toggled, this, [this](bool on) { chart3D->SetAutoScale(on); });
    // The bound box becomes faces or none according to the check box. The rotate toggle only
    // re-applies this same setting.
    auto box = [this] {
        chart3D->SetBoundBox(bound_box->isChecked() ? TScatter3D::BoundBox::Faces
                                                    : TScatter3D::BoundBox::None);
    };
    connect(bound_box, &QCheckBox::toggled, this, box);
    connect(rotate, &QCheckBox::toggled, this, box);
    connect(BitBtn4, &QPushButton::clicked, this, [this] { chart3D->Clear(); });
    // Histograms.
    connect(do_histogram, &QPushButton::clicked, this, [this] { do_histogramClick(); });
    // The fixed-count interval controls are shown only when columns are not daily.
    connect(dailyhist, &QCheckBox::toggled, this, [this](bool daily) {
        histInt->setVisible(!daily);
        histIntVal->setVisible(!daily);
        intervTxt->setVisible(!daily);
    });
    connect(histInt, &QSlider::valueChanged, this, [this](int v) { histIntVal->setValue(v); });
    // Min/max edits and their captions are visible only with manual scale (index 1).
    connect(autoscale, &RadioGroup::itemClicked, this, [this] {
        const bool manual = autoscale->itemIndex() == 1;
        for (QWidget* w : std::initializer_list<QWidget*>{min_val, max_val, min_valT, max_valT})
            w->setVisible(manual);
    });
    connect(colors, &QSlider::valueChanged, this, [this](int v) { dur_hist->SetColorTop(v); });
    connect(colorMin, &QSlider::valueChanged, this, [this](int v) { dur_hist->SetColorLow(v); });
    // The 3-D contrast is a tenth of the slider value, so the default 10 gives a z scale of 1.0
    // and the range 1..100 gives 0.1..10.
    connect(contrast3D, &QSlider::valueChanged, this, [this](int v) { dur_hist->SetZScale(v * 0.1); });
    connect(showGrid, &QCheckBox::toggled, this, [this](bool on) { dur_hist->SetMeshVisible(on); });
    connect(zoom1, &RadioGroup::itemClicked, this, [this] {
        const SurfacePlot3D::MouseAction actions[] = {SurfacePlot3D::MouseAction::Rotate,
                                                      SurfacePlot3D::MouseAction::Pan,
                                                      SurfacePlot3D::MouseAction::Zoom};
        const int i = zoom1->itemIndex();
        // An index outside 0..2 leaves the plot's mouse action as it was.
        if (i >= 0 && i < 3)
            dur_hist->SetMouseAction(actions[i]);
    });
    connect(save_histo, &QPushButton::clicked, this, [this] { save_histoClick(); });
}

void TDVD_map::SetMovieEnabled(bool on)
{
    // The same list as the transport row, plus the location track bar, so every way of moving the
    // movie is switched together.
    for (QWidget* w : std::initializer_list<QWidget*>{play, stop, forword, backword,
                                                      previous_evening, previous_hour, next_hour,
                                                      next_morning, Location})
        w->setEnabled(on);
}

void TDVD_map::closeEvent(QCloseEvent* event)
{
    // The timer is stopped first, so no timer tick reaches the window after it closes.
    Timer1->stop();
    // On close the shared row count becomes 128, in place of the 256 set by the constructor.
    if (option)
        option->display_rows = 128;
    event->accept();
    // The launcher is shown after the close is accepted.
    ShowLauncher();
}
