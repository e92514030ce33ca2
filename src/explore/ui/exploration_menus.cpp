// The measuring controls of the sound pages (statistics labels, comment edits, "Add rec", the
// feature buttons' group, the image commands), the window's menus and popup, and the small
// controls of the options page.
#include "explore/ui/exploration.h"

#include "processing/option.h"
#include "engine/ui/image_control.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/builders.h"
#include "platform/ui/mediaplayer.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/pagecontrol.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/speedbuttons.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <functional>

namespace {

// Calls `pressed` when the watched widget gets a mouse press; owned by the widget.
class PressWatcher : public QObject {
public:
    // The watcher is parented to the watched widget, so it is deleted together with that widget
    // and no caller has to free it.
    PressWatcher(QWidget* watched, std::function<void()> pressed)
        : QObject(watched), pressed_(std::move(pressed))
    {
        watched->installEventFilter(this);
    }
    // The callback runs on every mouse press, whichever button is pressed. The event is then
    // handed to QObject's default filter, which does not consume it, so the widget still receives
    // the press.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            pressed_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> pressed_;
};

// The statistics labels' stems (sound 1; sound 2 adds "2" after the stem) in the order of
// MeasureControls::stats, with the captions the panel shows.
struct StatStem {
    const char* stem;
    const char* caption;
};
// The order matches MeasureControls::stats and the grid rows 1 to 11 built in
// BuildMeasureControls. Reordering the entries changes which label each stats slot points to.
const StatStem kStems[11] = {
    {"peakFreq", "Mean freq"}, {"principalFreq", "Contour"}, {"pitch", "Pitch"},
    {"FM", "FM"},              {"FMc", "DAS"},               {"AM", "AM"},
    {"ent", "Entropy"},        {"deriv", "Amplitude"},       {"pgood", "Goodness"},
    {"cont_t", "Cont(t)"},     {"cont_f", "Cont(f)"}};

// Builds a label's object name from its stem, an optional "2" for the second sound, and the
// ending. For example, n=2, "ent", "AvgL" gives "ent2AvgL", and n=2, "FM", "MaxL" gives "FM2maxL".
QString StatName(int n, const char* stem, const char* ending)
{
    QString e = QLatin1String(ending);
    // The FM labels spell their minimum and maximum in lower case.
    if (QLatin1String(stem) == QLatin1String("FM") && (e == "MinL" || e == "MaxL"))
        e[0] = e[0].toLower();
    return QLatin1String(stem) + (n == 2 ? QStringLiteral("2") : QString()) + e;
}

// The Features menu: item names, captions and the feature buttons they press (sound 1's).
struct FeatureItem {
    const char* name;
    const char* caption;
};
const FeatureItem kFeatureItems[TForm1::kCurveButtons] = {
    {"Amplitude_m", "Amplitude"},
    {"Pitch_m", "Pitch"},
    {"MeanFrequency_m", "Mean Frequency"},
    {"Principalcontour_m", "Principal contour"},
    {"Goodnessofpitch_m", "Goodness of pitch"},
    {"Frequencymodulation_m", "Frequency modulation"},
    {"Amplitudemodulation_m", "Amplitude modulation"},
    {"Wienerentropy_m", "Wiener entropy"},
    {"Durationofstate_m", "Duration of state"},
    {"Continuityovertime_m", "Continuity over time"},
    {"Continuityoverspace_m", "Continuity over frequency"},
};
// The feature button each menu item presses (indexes of kCurveButtons).
const int kMenuFeature[TForm1::kCurveButtons] = {0, 1, 2, 3, 4, 5, 6, 7, 10, 8, 9};

// The object name is set so the action can be found by name, like the widgets built through
// ui::Named.
QAction* Item(QMenu* menu, const char* name, const QString& caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    return a;
}

}  // namespace

// n selects sound 1's controls and fields when it is 1, and sound 2's otherwise. It must be 1 or
// 2, because times[k][n - 1] indexes a two-column table.
void TForm1::BuildMeasureControls(int n)
{
    SoundControls& c = n == 1 ? s1 : s2;
    MeasureControls& m = n == 1 ? m1 : m2;
    // The controls go on the page's "_body" child when one exists. Otherwise they go on the page
    // itself.
    QWidget* body = c.page->findChild<QWidget*>(c.page->objectName() + QStringLiteral("_body"));
    if (!body)
        body = c.page;
    // The height is raised to at least 700 and never lowered, so the absolute geometries below,
    // which reach y 668, fit.
    body->setMinimumHeight(std::max(body->minimumHeight(), 700));

    // ---- the statistics tab: the comment edit, "Add rec" and the labels
    // The labels and the comment edit stand above the tab's list.
    QWidget* tab = c.features_display->widget(2);
    // An existing vertical layout on the tab is reused, so whatever it already holds stays below
    // the inserted widgets.
    auto* tab_layout = qobject_cast<QVBoxLayout*>(tab->layout());
    if (!tab_layout) {
        tab_layout = new QVBoxLayout(tab);
        tab_layout->setContentsMargins(2, 2, 2, 2);
        tab_layout->setSpacing(2);
    }
    m.comments = ui::Edit(tab, n == 1 ? "comments" : "comments2");
    m.comments->setPlaceholderText(QStringLiteral("comments"));
    m.comments->setMaxLength(TDataForm::kSyllableCommentChars);  // the rows' `comments`
    // Index 0 puts the comment edit first. The scroll area is later inserted at index 1, so it
    // sits between the edit and the tab's earlier contents.
    tab_layout->insertWidget(0, m.comments);
    auto* scroll = ui::Named(new QScrollArea(tab), n == 1 ? "stats_scroll1" : "stats_scroll2");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* grid_body = new QWidget;
    auto* grid = new QGridLayout(grid_body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(0);
    QFont small = tab->font();
    // The font is two points smaller, but never below 6. For example, 9 becomes 7, and 7 becomes
    // 6.
    small.setPointSize(std::max(small.pointSize() - 2, 6));
    grid_body->setFont(small);
    const char* heads[5] = {"", "Avg", "Min", "Max", "STD"};
    for (int k = 0; k < 5; ++k)
        grid->addWidget(new QLabel(QLatin1String(heads[k]), grid_body), 0, k);
    // Grid rows are laid out as follows: row 0 holds the column heads, rows 1 to 11 hold the
    // statistics, rows 12 to 14 hold start, end and duration, and row 15 holds sound 1's peak
    // positions.
    for (int f = 0; f < 11; ++f) {
        grid->addWidget(new QLabel(QLatin1String(kStems[f].caption), grid_body), f + 1, 0);
        StatLabels& l = m.stats[static_cast<size_t>(f)];
        // Columns 1 to 4 take avg, min, max and var, in that order. The var labels therefore sit
        // under the "STD" head.
        NumLabel** cells[4] = {&l.avg, &l.min, &l.max, &l.var};
        const char* endings[4] = {"AvgL", "MinL", "MaxL", "VarL"};
        for (int k = 0; k < 4; ++k) {
            // The name is held in a local byte array, so constData stays valid for the ui::Number
            // call. For example, sound 2's pitch variance becomes "pitch2VarL".
            const QByteArray name = StatName(n, kStems[f].stem, endings[k]).toLatin1();
            *cells[k] = ui::Number(grid_body, name.constData(), 0, 2);
            grid->addWidget(*cells[k], f + 1, k + 1);
        }
    }
    // The column n - 1 picks the sound's name, so sound 1 gets "beginL" and sound 2 gets
    // "begin2L".
    const char* times[3][2] = {{"beginL", "begin2L"}, {"endL", "end2L"}, {"durationL", "duration2L"}};
    const char* time_captions[3] = {"start", "end", "duration"};
    NumLabel** time_cells[3] = {&m.begin, &m.end, &m.duration};
    for (int k = 0; k < 3; ++k) {
        grid->addWidget(new QLabel(QLatin1String(time_captions[k]), grid_body), 12 + k, 0);
        *time_cells[k] = ui::Number(grid_body, times[k][n - 1], 0, 1);
        // Each time label spans grid columns 1 and 2, the width of the Avg and Min columns.
        grid->addWidget(*time_cells[k], 12 + k, 1, 1, 2);
    }
    // Only sound 1 gets peak position labels, and they are stored in form fields rather than in
    // MeasureControls.
    if (n == 1) {
        grid->addWidget(new QLabel(QStringLiteral("peak pos."), grid_body), 15, 0);
        Pos_maxAmp1 = ui::Number(grid_body, "Pos_maxAmp1", 0, 3);
        Pos_maxFreq1 = ui::Number(grid_body, "Pos_maxFreq1", 0, 3);
        grid->addWidget(Pos_maxAmp1, 15, 1);
        grid->addWidget(Pos_maxFreq1, 15, 2);
    }
    scroll->setWidget(grid_body);
    // A stretch of 1 gives the scroll area the tab's spare height.
    tab_layout->insertWidget(1, scroll, 1);

    // The tab of the syllable table.
    if (c.features_display->count() < 4)
        c.features_display->addTab(new QWidget, n == 1 ? QStringLiteral("Syllable table")
                                                       : QStringLiteral("Syllable Table"));
    // "Add rec" serves whichever tab shows: a statistics row or a syllable record.
    // It stands over the panel's top right corner, so that the tabs keep the panel's width.
    m.AddBt = ui::Button(body, n == 1 ? "AddBt" : "AddBt2", QStringLiteral("Add rec"),
                         {1148, 356, 68, 22});
    // Each tab's tooltip repeats its text, including the syllable table tab added just above.
    for (int t = 0; t < c.features_display->count(); ++t)
        c.features_display->setTabToolTip(t, c.features_display->tabText(t));

    // ---- the feature buttons: principal contour and DAS beside the others, the group toggle
    QWidget* fb = c.feature_buttons;
    // A feature button already on the panel is found by name and reused. Only a missing one is
    // created, and it is set so that every button can be up at once.
    auto button = [fb](const char* name, const QString& caption) {
        auto* b = fb->findChild<ui::SpeedButton*>(QLatin1String(name));
        if (!b) {
            b = ui::Named(new ui::SpeedButton(caption, 1, fb), name);
            b->setAllowAllUp(true);
        }
        return b;
    };
    auto* principal = button(n == 1 ? "principal_frB" : "principal_frB2",
                             n == 1 ? QStringLiteral("Peak Freq.") : QStringLiteral("Peak freq."));
    auto* das = button(n == 1 ? "persistantB" : "persistantB2", QStringLiteral("DAS"));
    // Sound 1 reuses the form's existing mfaB, while sound 2 gets its own button. Both are hidden
    // but still connected in ConnectMeasureHandlers.
    m.mfa = n == 1 ? mfaB : button("mfaB2", QStringLiteral("MF Amp"));
    m.mfa->hide();
    // Buttons sit in 54-pixel slots on the panel's second row. Slot 3 is x 162, slot 4 is x 216,
    // and the group toggle below is in slot 5 at x 270.
    principal->setGeometry(3 * 54, 29, 52, 27);
    das->setGeometry(4 * 54, 29, 52, 27);
    principal->show();
    das->show();
    m.group = ui::Named(new ui::SpeedButton(QStringLiteral("Group"), 2, fb),
                        n == 1 ? "group" : "group2", {5 * 54, 29, 52, 27});
    m.group->setAllowAllUp(true);
    m.group->setToolTip(QStringLiteral("Group features display"));
    // The curve order puts principal at index 3 and DAS at index 10. FeatureButtonClick receives
    // these indexes and kMenuFeature refers to them, so both depend on this order.
    const std::array<ui::SpeedButton*, kCurveButtons> curve = {
        c.feature[0], c.feature[1], c.feature[2], principal,    c.feature[3], c.feature[4],
        c.feature[5], c.feature[6], c.feature[7], c.feature[8], das};
    m.curve = curve;

    // ---- the contour threshold and the image commands, under the file's comments (which
    // give up part of their height for them)
    c.file_comments->setGeometry(334, 578, 306, 32);
    const int y = 612;
    ui::Label(body, nullptr, QStringLiteral("Contour threshold"), {334, y, 112, 22});
    m.contour_thresh = ui::Slider(body, n == 1 ? "contour_thresh" : "contour_thresh2", -10, 100, 10);
    m.contour_thresh->setGeometry(448, y, 110, 22);
    if (n == 1)
        m.contour_thresh->setToolTip(QStringLiteral(
            "higher threshold detect less contours (affect continuity features)"));
    // The threshold's value label is placed right of the slider, which ends at x 558.
    m.contour_thresh_val = ui::Number(body, n == 1 ? "contour_thresh_val" : "contour_thresh_val2",
                                      0, 0, {560, y, 26, 22});
    ui::Label(body, nullptr, QStringLiteral("bias"), {588, y, 26, 22});
    m.contour_bias = ui::Number(body, n == 1 ? "contour_bias" : "contour_bias2", 0, 0,
                                {614, y, 26, 22});
    // Narrower than a number label's usual width, so they stay clear of the panel beside them.
    for (NumLabel* l : {m.contour_thresh_val, m.contour_bias}) {
        l->setMinimumWidth(0);
        l->resize(26, 22);
    }
    m.SaveB = ui::Button(body, n == 1 ? "SaveB" : "SaveB2", QStringLiteral("Save Sonogram"),
                         {334, y + 24, 112, 24});
    m.add_raw_features = ui::Button(body, n == 1 ? "add_raw_features" : "add_raw_features2",
                                    QStringLiteral("Add features"), {450, y + 24, 100, 24});
    // The two sounds' help buttons have unrelated names, but both are connected to help3Click.
    // Sound 1's button is hidden at the end of this method.
    m.help = ui::Button(body, n == 1 ? "help3" : "BitBtn34", QStringLiteral("?"),
                        {554, y + 24, 24, 24});
    m.autosave_image = ui::Check(body, n == 1 ? "autosave_image" : "autosave_image2",
                                 QStringLiteral("Automatically name songoram"), false,
                                 {334, y + 50, 306, 18});
    if (n == 1)
        m.help->hide();
}

// Either radio group may be null, and a null one is skipped. Both get the same geometry because
// each sits on its own sound's page.
void TForm1::PlacePitchChoices()
{
    // The menu bar takes the pages' bottom rows: each sound's pitch estimator moves to the end
    // of its page's second line (the top line's end is the update button's).
    for (RadioGroup* r : {cepst_pitch, cepstrum_pitch2})
        if (r)
            r->setGeometry(994, 29, 222, 29);
}

// The measure controls, list editing and pitch placement are built first. Every pointer created
// here must exist before ConnectMeasureHandlers connects them.
void TForm1::BuildMenus()
{
    BuildMeasureControls(1);
    BuildMeasureControls(2);
    BuildListEditing();
    PlacePitchChoices();

    // ---- the options page: curve and pitch settings, the pitch track, help
    QWidget* body = options->findChild<QWidget*>(QStringLiteral("options_body"));
    if (!body)
        body = options;
    // A column of their own right of the analysis settings.
    body->setMinimumSize(std::max(body->minimumWidth(), 1200), std::max(body->minimumHeight(), 560));
    const int x0 = 930;
    adjust_pitch = ui::Check(body, "adjust_pitch", QStringLiteral("Adjust pitch by goodness"),
                             true, {x0, 8, 260, 20});
    sound_detection_terms = ui::Radio(body, "sound_detection_terms", QStringLiteral("Sound detection"),
                                      {QStringLiteral("and"), QStringLiteral("or")}, 1, 2);
    sound_detection_terms->setGeometry(x0, 32, 260, 56);
    ui::Label(body, nullptr, QStringLiteral("Contour bias (sound 1, sound 2)"), {x0, 94, 260, 20});
    contour_biasTB = ui::Slider(body, "contour_biasTB", 1, 200, 10);
    contour_biasTB->setGeometry(x0, 116, 200, 22);
    contour_biasTB2 = ui::Slider(body, "contour_biasTB2", 1, 200, 10);
    contour_biasTB2->setGeometry(x0, 142, 200, 22);
    Button1 = ui::Button(body, "Button1", QStringLiteral("Button1"), {x0, 210, 100, 26});
    // Button1 writes into the page's one memo, that of the state durations.
    paste11 = ui::Button(body, "paste11", QStringLiteral("Paste"), {x0 + 104, 210, 60, 26});
    paste11->hide();
    BitBtn17 = ui::Button(body, "BitBtn17", QString(), {x0 + 168, 210, 30, 26});
    BitBtn17->hide();
    struct HelpButton {
        const char* name;
        const char* caption;
        bool hidden;
    };
    // Visible buttons line up from x0 in 52-pixel steps. A hidden one takes the current x without
    // advancing it. With x0 = 930, this gives BitBtn37 930, BitBtn38 982, BitBtn25 1034, BitBtn32
    // 1086 and BitBtn33 1138.
    const HelpButton helps[] = {{"BitBtn37", "?", false}, {"BitBtn38", "Help", false},
                                {"help5", "?", true},     {"BitBtn25", "?", false},
                                {"BitBtn39", "Help", true}, {"BitBtn32", "?", false},
                                {"BitBtn33", "?", false},  {"help4", "?", true},
                                {"BitBtn30", "?", true},  {"BitBtn35", "?", true}};
    int x = x0;
    for (const HelpButton& h : helps) {
        auto* b = ui::Button(body, h.name, QLatin1String(h.caption), {x, 176, 48, 24});
        if (h.hidden)
            b->hide();
        else
            x += 52;
        // Hidden buttons are also kept in the list, so every one of them is connected to
        // HelpClick.
        help_buttons.push_back(b);
    }

    // ---- the main menu
    MainMenu1 = ui::Named(new QMenuBar(this), "MainMenu1");
    // With a layout, the menu bar is placed above the window's contents. Without one, it is only a
    // child widget of the window.
    if (QLayout* l = layout())
        l->setMenuBar(MainMenu1);
    QMenu* file = MainMenu1->addMenu(QStringLiteral("&File"));
    Open1 = Item(file, "Open1", QStringLiteral("Open sound"));
    Play3 = Item(file, "Play3", QStringLiteral("Play sound"));
    SaveAs1 = Item(file, "SaveAs1", QStringLiteral("Save sound As"));
    file->addSeparator();
    Saverawfeatures1 = Item(file, "Saverawfeatures1", QStringLiteral("Save raw features"));
    Save1 = Item(file, "Save1", QStringLiteral("Save syllable features"));
    file->addSeparator();
    Close1 = Item(file, "Close1", QStringLiteral("Close module"));
    Exit1 = Item(file, "Exit1", QStringLiteral("Exit BRX"));
    QMenu* edit = MainMenu1->addMenu(QStringLiteral("&Edit"));
    ou1 = Item(edit, "ou1", QStringLiteral("Outline"));
    QMenu* view = MainMenu1->addMenu(QStringLiteral("&Display"));
    Sound11 = Item(view, "Sound11", QStringLiteral("Sound 1"));
    Sound21 = Item(view, "Sound21", QStringLiteral("Sound 2"));
    // The doubled ampersand shows one literal "&" rather than marking a shortcut key.
    Sounds121 = Item(view, "Sounds121", QStringLiteral("Sounds 1 && 2"));
    QMenu* features = MainMenu1->addMenu(QStringLiteral("F&eatures"));
    // feature_menu follows kFeatureItems' order, not the buttons' order. The translation to button
    // indexes happens when the items are connected.
    for (int k = 0; k < kCurveButtons; ++k)
        feature_menu[static_cast<size_t>(k)] =
            Item(features, kFeatureItems[k].name, QLatin1String(kFeatureItems[k].caption));

    // ---- the popup over the sound images
    save_features = ui::Named(new QMenu(this), "save_features");
    save_features_at_pointer =
        Item(save_features, "save_features_at_pointer", QStringLiteral("Save features at pointer"));
    save_rawfeatures = Item(save_features, "save_rawfeatures",
                            QStringLiteral("Save features vector  across interval"));
    save_mean_features = Item(save_features, "save_mean_features",
                              QStringLiteral("Save feature statistics across interval"));
    save_features->addSeparator();
    Playsound1 = Item(save_features, "Playsound1", QStringLiteral("Play sound"));
    gotoothersound1 = Item(save_features, "gotoothersound1", QStringLiteral("Go to other sound"));
    similarity2 = Item(save_features, "similarity2", QStringLiteral("Similarity"));
    Goaway1 = Item(save_features, "Goaway1", QStringLiteral("Esc"));
}

void TForm1::ConnectMeasureHandlers()
{
    // The same connections are made for both sounds. n is captured by value so each lambda calls
    // its own sound's handler.
    for (int n : {1, 2}) {
        SoundControls& c = n == 1 ? s1 : s2;
        MeasureControls& m = n == 1 ? m1 : m2;
        connect(c.image, &TImageControl::mouseDown, this,
                [this, n](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
                    n == 1 ? Image1MouseDown(b, x, y) : Image2MouseDown(b, x, y);
                });
        connect(c.image, &TImageControl::mouseUp, this,
                [this, n](Qt::MouseButton, Qt::KeyboardModifiers, int x, int) {
                    n == 1 ? Image1MouseUp(x) : Image2MouseUp(x);
                });
        // The clicked button itself is passed along, so AddBtClick can tell "Add rec" apart from
        // the page's add_records button.
        connect(m.AddBt, &QPushButton::clicked, this, [this, b = m.AddBt] { AddBtClick(b); });
        connect(c.add_records, &QPushButton::clicked, this,
                [this, b = c.add_records] { AddBtClick(b); });
        connect(m.add_raw_features, &QPushButton::clicked, this,
                [this, b = m.add_raw_features] { add_raw_featuresClick(b); });
        for (int k = 0; k < kCurveButtons; ++k) {
            ui::SpeedButton* b = m.curve[static_cast<size_t>(k)];
            connect(b, &ui::SpeedButton::clicked, this, [this, k, b] { FeatureButtonClick(k, b); });
        }
        connect(m.mfa, &ui::SpeedButton::clicked, this,
                [this, n] { mfaBClick(n); });
        connect(m.SaveB, &QPushButton::clicked, this,
                [this, n] { n == 1 ? SaveBClick() : SaveB2Click(); });
        // Qt emits toggled only when the state changes, so mirroring the other box stops after one
        // bounce instead of looping.
        connect(m.autosave_image, &QCheckBox::toggled, this, [this, n](bool on) {
            // The other sound's box follows.
            (n == 1 ? m2 : m1).autosave_image->setChecked(on);
        });
        connect(m.contour_thresh, &QSlider::valueChanged, this,
                [this, s = m.contour_thresh] { contour_threshChange(s); });
        connect(m.help, &QPushButton::clicked, this, [this] { help3Click(); });
    }
    connect(contour_biasTB, &QSlider::valueChanged, this,
            [this] { contour_biasTBChange(contour_biasTB); });
    connect(contour_biasTB2, &QSlider::valueChanged, this,
            [this] { contour_biasTBChange(contour_biasTB2); });
    connect(adjust_pitch, &QCheckBox::toggled, this, [this] { adjust_pitchClick(); });
    connect(sound_detection_terms, &RadioGroup::itemClicked, this,
            [this] { sound_detection_termsClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // A click on a sound's name label toggles its transparency.
    new PressWatcher(s1.name, [this] { songnameClick(); });
    new PressWatcher(s2.name, [this] { SongName2aClick(); });
    for (QPushButton* b : help_buttons)
        connect(b, &QPushButton::clicked, this, [this] { HelpClick(); });

    connect(Open1, &QAction::triggered, this, [this] { Open1Click(); });
    connect(Play3, &QAction::triggered, this, [this] { Play3Click(); });
    connect(SaveAs1, &QAction::triggered, this, [this] { SaveAs1Click(); });
    connect(Saverawfeatures1, &QAction::triggered, this, [this] { Saverawfeatures1Click(); });
    connect(Save1, &QAction::triggered, this, [this] { Save1Click(); });
    connect(Close1, &QAction::triggered, this, [this] { Close1Click(); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
    connect(ou1, &QAction::triggered, this, [this] { ou1Click(); });
    connect(Sound11, &QAction::triggered, this, [this] { display->setCurrentPage(Song1); });
    connect(Sound21, &QAction::triggered, this, [this] { display->setCurrentPage(Song2); });
    connect(Sounds121, &QAction::triggered, this, [this] { display->setCurrentPage(Combined); });
    // Menu item k calls FeatureMenuClick with kMenuFeature[k]. For example, "Duration of state"
    // presses curve index 10.
    for (int k = 0; k < kCurveButtons; ++k)
        connect(feature_menu[static_cast<size_t>(k)], &QAction::triggered, this,
                [this, k] { FeatureMenuClick(kMenuFeature[k]); });
    connect(save_features, &QMenu::aboutToShow, this, [this] { save_featuresPopup(); });
    connect(save_features_at_pointer, &QAction::triggered, this,
            [this] { save_features_at_pointerClick(this); });
    connect(save_rawfeatures, &QAction::triggered, this, [this] { save_rawfeaturesClick(); });
    connect(save_mean_features, &QAction::triggered, this, [this] { save_mean_featuresClick(); });
    connect(Playsound1, &QAction::triggered, this, [this] { Playsound1Click(); });
    connect(gotoothersound1, &QAction::triggered, this, [this] { gotoothersound1Click(); });
    connect(similarity2, &QAction::triggered, this, [this] { similarity2Click(); });
    connect(Goaway1, &QAction::triggered, this, [this] { save_features->close(); });
}

// ---------------------------------------------------------------- menu commands

void TForm1::Open1Click()
{
    // On the Song2 page the second sound is opened. On any other page the view first switches to
    // Song1, then the first sound is opened.
    if (display->currentPage() == Song2) {
        new2BClick();
        return;
    }
    if (display->currentPage() != Song1)
        display->setCurrentPage(Song1);
    newBClick();
}

void TForm1::Play3Click()
{
    // Every page except Song2, including the combined and similarity pages, plays sound 1.
    PlayPlayer(*(display->currentPage() == Song2 ? s2 : s1).player);
}

void TForm1::Close1Click()
{
    close();
}

void TForm1::Exit1Click()
{
    // Every window closes through its own close handler, so its lists and settings are kept;
    // then the program ends.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible())
            w->close();
    close();
    QApplication::quit();
}

void TForm1::SaveAs1Click()
{
    // Only the Song1 page saves sound 1. Any other page, including Combined, saves sound 2.
    const int n = display->currentPage() == Song1 ? 1 : 2;
    ui::MediaPlayer& player = *S(n).c.player;
    const QString source = player.fileName();
    // When no file is loaded in the player, there is nothing to copy.
    if (source.isEmpty())
        return;
    QString target = ui::getSaveFileName(QStringLiteral("Save sound As"), source,
                                         QStringLiteral("*.wav"));
    if (target.isEmpty())
        return;
    // An extension is added only when the name has none. For example, "song" becomes "song.wav",
    // while "song.snd" is kept as it is.
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".wav");
    const QString real_source = platform::mapPath(source);
    const QString real_target = platform::mapPath(target);
    // Saving onto the recording's own file does nothing, so the copy below never reads and writes
    // the same file.
    if (QFileInfo(real_target).absoluteFilePath() == QFileInfo(real_source).absoluteFilePath())
        return;
    if (QFileInfo::exists(real_target)) {
        if (ui::messageBox(QStringLiteral("%1 already exists. Replace it?").arg(target),
                           QStringLiteral("Save sound As"), ui::btnYes | ui::btnNo,
                           ui::Icon::Question)
            != ui::mrYes)
            return;
    }
    // The recording is copied, never moved: the player keeps playing the source.
    const QString scratch = real_target + QStringLiteral(".part");
    // The copy goes to a ".part" file first and must match the source's size. The existing target
    // is therefore replaced only after a complete copy.
    QFile::remove(scratch);
    bool done = QFile::copy(real_source, scratch)
                && QFileInfo(scratch).size() == QFileInfo(real_source).size();
    if (done) {
        // QFile::rename does not overwrite an existing file, so the old target is removed first.
        QFile::remove(real_target);
        done = QFile::rename(scratch, real_target);
    }
    if (!done) {
        // On any failure the partial file is removed and the user is told which target failed.
        QFile::remove(scratch);
        ui::messageBox(QStringLiteral("The sound could not be saved as %1.").arg(target),
                       QStringLiteral("Save sound As"), ui::btnOk, ui::Icon::Error);
    }
}

void TForm1::FeatureMenuClick(int feature)
{
    // The Sound 1 button goes down and its handler runs as from the window.
    ui::SpeedButton* b = m1.curve[static_cast<size_t>(feature)];
    // The button is pressed down before the handler runs, with the window as the sender rather
    // than the button.
    b->setDown(true);
    FeatureButtonClick(feature, this);
}

// ---------------------------------------------------------------- popup

void TForm1::EnableFeatureMenuItems(int mode)
{
    // Similarity is offered only while a second sound is loaded, whatever the mode.
    similarity2->setEnabled(sound2_loaded);
    // Mode 0 offers the interval items, and mode 1 offers only the pointer item. Any other mode
    // changes only the similarity item.
    if (mode == 0) {
        save_rawfeatures->setEnabled(true);
        save_mean_features->setEnabled(true);
        save_features_at_pointer->setEnabled(false);
    } else if (mode == 1) {
        save_rawfeatures->setEnabled(false);
        save_mean_features->setEnabled(false);
        save_features_at_pointer->setEnabled(true);
    }
}

void TForm1::PreparePopupItems(bool outlined)
{
    // An interval not yet complete offers only the features at the pointer.
    EnableFeatureMenuItems(outlined ? 1 : 0);
}

void TForm1::save_featuresPopup()
{
    // On a sound page whose outline state is 0, only the pointer item is offered. Otherwise,
    // including on the combined and similarity pages, the interval items keep their last state.
    if ((display->currentPage() == Song1 && outline_state1 == 0)
        || (display->currentPage() == Song2 && outline_state2 == 0))
        EnableFeatureMenuItems(1);
    else
        similarity2->setEnabled(sound2_loaded);
}

void TForm1::Playsound1Click()
{
    // The player's range is set before playing, so the sound plays over the range SetPlayerRange
    // chooses.
    const int n = display->currentPage() == Song2 ? 2 : 1;
    SetPlayerRange(n);
    PlayPlayer(*S(n).c.player);
}

void TForm1::gotoothersound1Click()
{
    // From Song1 this goes to Song2, and from any other page to Song1. displayChange then runs for
    // the new page.
    display->setCurrentPage(display->currentPage() == Song1 ? Song2 : Song1);
    displayChange();
}

void TForm1::similarity2Click()
{
    display->setCurrentPage(Similarity);
    displayChange();
}

void TForm1::songnameClick()
{
    // Toggling the background fill switches the label between a painted background and a
    // see-through one.
    s1.name->setAutoFillBackground(!s1.name->autoFillBackground());
}

void TForm1::SongName2aClick()
{
    s2.name->setAutoFillBackground(!s2.name->autoFillBackground());
}

// ---------------------------------------------------------------- small controls

void TForm1::Button1Click()
{
    // Every 20th value is written, up to the lesser of samples and the track's length. For
    // example, samples = 100 gives indexes 0, 20, 40, 60 and 80, which makes five lines of up to
    // 15 significant digits.
    const std::vector<float>& track = calc1.yin_track;
    const int n = std::min(samples, static_cast<int>(track.size()));
    QStringList lines;
    for (int i = 0; i < n; i += 20)
        lines << QString::number(static_cast<double>(track[static_cast<size_t>(i)]), 'g', 15);
    // The lines go in at once.
    if (!lines.isEmpty())
        Memo1->appendPlainText(lines.join(QLatin1Char('\n')));
}

void TForm1::HelpClick()
{
    // The same message serves every button in help_buttons.
    ui::showMessage(QStringLiteral("No help file is set up for this program."));
}

void TForm1::help3Click()
{
    // The text breaks its lines with "\r", and the message is shown at the given position, 162,
    // 140.
    ui::showMessageAt(QStringLiteral(" Try moving the mouse pointer over the spectral image of a "
                                     "sound \r while observing the values in this pannel.\r You "
                                     "will see how feature values are given for each position. \r"),
                      162, 140);
}
