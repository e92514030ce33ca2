/*
 * Builds the launcher window with fixed pixel positions, then lets startup code wire each module
 * button through SetModule, which stores a window maker under the button's name and enables that
 * button. A click reaches OpenModule, which runs the stored maker, shows the window it returns and
 * hides the launcher; module windows later bring the launcher back through the LauncherLink calls.
 * The settings buttons, the settings label and the Data management button work through the global
 * DataForm, and do nothing when it is null. Exit and a system close both ask the static closeCheck
 * before quitting the application.
 */
#include "app/startform.h"

#include "live/live_rules.h"
#include "store/dataform.h"
#include "frame/ui/helpcontext.h"
#include "platform/child_process.h"
#include "platform/desktop_open.h"
#include "platform/dialogs.h"
#include "platform/ui/builders.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QPushButton>

// The destructor resets this to null only while it still names the launcher being destroyed, so it
// never keeps pointing at a deleted window.
TStartForm* StartForm = nullptr;
// Empty by default, and then ExitClick and closeEvent quit without asking anything.
std::function<bool()> TStartForm::closeCheck;
// Defaults to the platform starter; brainClick hands whatever is stored here to
// live::StartRecorder, so replacing it changes how the recorder is launched.
std::function<bool(const QString&, const QStringList&)> TStartForm::startDetached =
    platform::StartDetached;

namespace {

// Each help button is 25 by 25 and sits 10 px below the top of its 44 px module button, which
// centres it vertically: for example help5 at y 100 beside single at y 90.
QPushButton* makeHelpButton(QWidget* parent, const char* name, int x, int y)
{
    auto* b = ui::Button(parent, name, QStringLiteral("?"), {x, y, 25, 25});
    b->setToolTip(QStringLiteral("Help"));
    return b;
}

}  // namespace

// With CustomizeWindowHint and only WindowTitleHint, the title bar has no close or minimise box.
TStartForm::TStartForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("StartForm"));
    // The newest launcher takes over launcher_link, so module windows talk to it rather than to
    // any earlier one.
    launcher_link = this;
    setWindowTitle(QStringLiteral("Virelle Pro"));
    // The size is fixed because every child below is placed at absolute coordinates inside 592 by
    // 481.
    setFixedSize(592, 481);

    auto* title = ui::Label(this, "title", QStringLiteral("Virelle Pro 2011"));
    QFont tf = title->font();
    tf.setPointSize(22);
    tf.setBold(true);
    title->setFont(tf);
    title->setGeometry(16, 8, 400, 40);
    ui::Label(this, "version", QStringLiteral("Version 2011.08"), {16, 48, 200, 20});

    // Module buttons in two columns, each with its small help button.
    single = ui::Button(this, "single", QStringLiteral("Explore && Score"), {40, 90, 200, 44});
    help5 = makeHelpButton(this, "help5", 10, 100);
    batch = ui::Button(this, "batch", QStringLiteral("Batch"), {40, 145, 200, 44});
    BitBtn2 = makeHelpButton(this, "BitBtn2", 10, 155);
    live = ui::Button(this, "live", QStringLiteral("Live Virelle"), {40, 200, 200, 44});
    BitBtn3 = makeHelpButton(this, "BitBtn3", 10, 210);
    brain = ui::Button(this, "brain", QStringLiteral("Live Sound && Brain"), {40, 255, 200, 44});
    BitBtn11 = makeHelpButton(this, "BitBtn11", 10, 265);
    dvd = ui::Button(this, "dvd", QStringLiteral("DVD-maps"), {320, 90, 200, 44});
    BitBtn4 = makeHelpButton(this, "BitBtn4", 290, 100);
    clusters = ui::Button(this, "clusters", QStringLiteral("Clustering"), {320, 145, 200, 44});
    BitBtn5 = makeHelpButton(this, "BitBtn5", 290, 155);
    data_management =
        ui::Button(this, "data_management", QStringLiteral("Data management"), {320, 200, 200, 44});
    BitBtn6 = makeHelpButton(this, "BitBtn6", 290, 210);
    options = ui::Button(this, "options", QStringLiteral("Options"), {320, 255, 200, 44});
    similarity_batch = ui::Button(this, "similarity_batch", QStringLiteral("Similarity batch"),
                                  {40, 310, 200, 44});
    // No text and hidden below; its click only hides the overlay and lowers the launcher.
    move_away = ui::Button(this, "move_away", QString(), {540, 10, 40, 30});

    new_settings =
        ui::Button(this, "new_settings", QStringLiteral("New Settings"), {40, 370, 130, 30});
    change_settings =
        ui::Button(this, "change_settings", QStringLiteral("Change Settings"), {180, 370, 130, 30});
    BitBtn10 = makeHelpButton(this, "BitBtn10", 10, 372);
    ui::Label(this, "settings_caption", QStringLiteral("Settings table"), {320, 376, 90, 20});
    settings_table =
        ui::Label(this, "settings_table", QStringLiteral("settings"), {410, 376, 170, 20});

    BitBtn39 = ui::Button(this, "BitBtn39", QStringLiteral("Help"), {320, 430, 100, 34});
    Exit = ui::Button(this, "Exit", QStringLiteral("Exit"), {440, 430, 120, 34});

    // All three labels are connected to the same slot, which receives the href of the clicked
    // link.
    LinkLabel1 = new QLabel(QStringLiteral("<a href=\"https://virelle.org/manual\">Online Help</a>"), this);
    LinkLabel2 = new QLabel(QStringLiteral("<a href=\"https://virelle.org/updates\">Look for updates</a>"), this);
    LinkLabel3 = new QLabel(QStringLiteral("<a href=\"https://virelle.org/credits\">Credits</a>"), this);
    // linkX and linkW are read by the same index li, in the same order as the list in the loop:
    // LinkLabel2 starts at x 108 and is 115 wide, so it ends at 223, before LinkLabel3 at 228.
    const int linkX[] = {20, 108, 228}, linkW[] = {85, 115, 70};
    int li = 0;
    for (QLabel* l : {LinkLabel1, LinkLabel2, LinkLabel3}) {
        l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        l->setGeometry(linkX[li], 436, linkW[li], 20);
        connect(l, &QLabel::linkActivated, this, &TStartForm::LinkLabel1LinkClick);
        ++li;
    }
    // These names are set after the loop, so the loop itself does not depend on them.
    LinkLabel1->setObjectName(QStringLiteral("LinkLabel1"));
    LinkLabel2->setObjectName(QStringLiteral("LinkLabel2"));
    LinkLabel3->setObjectName(QStringLiteral("LinkLabel3"));

    // An overlay from y 80 to 370 across the full width, covering both button columns and the
    // Similarity batch row; it stays hidden except while OpenModule runs a maker with pleaseWait.
    please_wait = ui::Label(this, "please_wait", QStringLiteral("   Please wait..."));
    QFont pf = please_wait->font();
    pf.setPointSize(28);
    pf.setBold(true);
    pf.setItalic(true);
    please_wait->setFont(pf);
    // The window-coloured background hides the buttons underneath instead of letting them show
    // through.
    please_wait->setStyleSheet(QStringLiteral("color: blue; background: palette(window);"));
    please_wait->setAlignment(Qt::AlignCenter);
    please_wait->setGeometry(0, 80, 592, 290);
    please_wait->hide();

    // The launcher does not offer these: hidden at start, and no code shows them.
    for (QWidget* w : {static_cast<QWidget*>(similarity_batch), static_cast<QWidget*>(brain),
                       static_cast<QWidget*>(move_away), static_cast<QWidget*>(BitBtn2),
                       static_cast<QWidget*>(BitBtn11), static_cast<QWidget*>(BitBtn6),
                       static_cast<QWidget*>(BitBtn10)})
        w->hide();

    // Module buttons stay disabled until their module is wired.
    for (QPushButton* b : {single, live, dvd, clusters, batch, data_management, options,
                           similarity_batch, brain})
        b->setEnabled(false);

    // SetModule enables a button by finding the child with the name passed to ui::Button above, so
    // these names and the strings in the click handlers must match.
    connect(single, &QPushButton::clicked, this, &TStartForm::singleClick);
    connect(similarity_batch, &QPushButton::clicked, this, &TStartForm::similarity_batchClick);
    connect(live, &QPushButton::clicked, this, &TStartForm::liveClick);
    connect(brain, &QPushButton::clicked, this, &TStartForm::brainClick);
    connect(batch, &QPushButton::clicked, this, &TStartForm::batchClick);
    connect(clusters, &QPushButton::clicked, this, &TStartForm::clustersClick);
    connect(dvd, &QPushButton::clicked, this, &TStartForm::dvdClick);
    connect(options, &QPushButton::clicked, this, &TStartForm::optionsClick);
    connect(data_management, &QPushButton::clicked, this, &TStartForm::data_managementClick);
    connect(new_settings, &QPushButton::clicked, this, &TStartForm::new_settingsClick);
    connect(change_settings, &QPushButton::clicked, this, &TStartForm::change_settingsClick);
    connect(Exit, &QPushButton::clicked, this, &TStartForm::ExitClick);
    connect(move_away, &QPushButton::clicked, this, &TStartForm::move_awayClick);
    connect(BitBtn39, &QPushButton::clicked, this, &TStartForm::BitBtn39Click);
    connect(help5, &QPushButton::clicked, this, &TStartForm::help5Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TStartForm::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TStartForm::BitBtn3Click);
    // BitBtn11 reuses BitBtn3's handler and therefore shows the Live help text.
    connect(BitBtn11, &QPushButton::clicked, this, &TStartForm::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TStartForm::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TStartForm::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TStartForm::BitBtn6Click);
    connect(BitBtn10, &QPushButton::clicked, this, &TStartForm::BitBtn10Click);
}

TStartForm::~TStartForm()
{
    // Globals are cleared only when they still point here, so destroying an older launcher leaves
    // a newer one registered.
    if (StartForm == this)
        StartForm = nullptr;
    if (launcher_link == this)
        launcher_link = nullptr;
}

void TStartForm::BringLauncherToFront()
{
    // show comes first because OpenModule hid the launcher; raise and activateWindow then put it
    // on top and give it focus.
    show();
    raise();
    activateWindow();
}

void TStartForm::SetModule(const QString& button, ModuleMaker maker)
{
    // A second maker under the same name replaces the first. When no child has that name, the
    // maker is still stored but no button is enabled. The hidden similarity_batch button is
    // enabled here too, which is what SimilarityBatchEnabled reports.
    makers_[button] = std::move(maker);
    if (auto* b = findChild<QPushButton*>(button))
        b->setEnabled(true);
}

void TStartForm::OpenModule(const QString& button, bool pleaseWait)
{
    // An unknown or unwired name does nothing: no overlay, no window, and the launcher stays
    // shown.
    auto it = makers_.find(button);
    if (it == makers_.end())
        return;
    if (pleaseWait) {
        please_wait->show();
        // repaint paints the overlay at once instead of waiting for the event loop, because the
        // maker runs before control returns to it.
        please_wait->repaint();
    }
    QWidget* w = nullptr;
    try {
        w = it->second();
    } catch (...) {
        please_wait->hide();
        throw;
    }
    // A maker that answers null leaves the launcher visible, because the hide below also depends
    // on w.
    if (w) {
        w->setVisible(true);
        w->show();
        w->raise();
        w->repaint();
    }
    please_wait->hide();
    // The launcher hides only after the new window is shown; BringLauncherToFront shows it again
    // later.
    if (w)
        hide();
}

// The overlay appears for single, live, brain, batch and clusters; similarity_batch, dvd, options
// and data_management open without it.
void TStartForm::singleClick() { OpenModule(QStringLiteral("single"), true); }
void TStartForm::similarity_batchClick() { OpenModule(QStringLiteral("similarity_batch"), false); }
void TStartForm::liveClick() { OpenModule(QStringLiteral("live"), true); }
void TStartForm::brainClick()
{
    // The recorder first, as the eight-channel window's recorder button starts it; then the
    // window with slave channels.
    recorder_status = live::StartRecorder(startDetached);
    OpenModule(QStringLiteral("brain"), true);
}
void TStartForm::batchClick() { OpenModule(QStringLiteral("batch"), true); }
void TStartForm::clustersClick() { OpenModule(QStringLiteral("clusters"), true); }
void TStartForm::dvdClick() { OpenModule(QStringLiteral("dvd"), false); }
void TStartForm::optionsClick() { OpenModule(QStringLiteral("options"), false); }

void TStartForm::data_managementClick()
{
    // The flag is set on the existing data form before its maker is run, and skipped when DataForm
    // is null.
    if (DataForm)
        DataForm->return_to_start = true;
    OpenModule(QStringLiteral("data_management"), false);
}

void TStartForm::ShowSettingsTableName()
{
    // The stored settings_table_name wins; when it is empty the settings object's own table name
    // is shown. Without DataForm the label keeps its previous text, which starts as "settings".
    if (DataForm)
        settings_table->setText(DataForm->settings_table_name.isEmpty()
                                    ? DataForm->settings.tableName()
                                    : DataForm->settings_table_name);
}

void TStartForm::new_settingsClick()
{
    if (!DataForm)
        return;
    // The label is refreshed after the dialog, so it shows whatever table the dialog left chosen.
    DataForm->new_settingsClick();
    ShowSettingsTableName();
}

void TStartForm::change_settingsClick()
{
    if (!DataForm)
        return;
    DataForm->open_settingsClick();
    ShowSettingsTableName();
}

void TStartForm::ExitClick()
{
    // A closeCheck that answers false keeps the program running; with no closeCheck set, the
    // program quits at once.
    if (closeCheck && !closeCheck())
        return;
    // Quitting ends the event loop, so app.exec in VirelleMain returns and the startup code runs
    // its cleanup.
    QApplication::quit();
}

void TStartForm::move_awayClick()
{
    // The overlay is hidden first so it is not left up while the launcher goes behind other
    // windows.
    please_wait->hide();
    lower();
}

void TStartForm::BitBtn39Click()
{
    ShowHelpContext(1010);
}

void TStartForm::LinkLabel1LinkClick(const QString& link)
{
    // link is the href of the label that was clicked, so one slot serves all three labels.
    platform::OpenLink(link);
}

QString TStartForm::HelpText(const QString& button)
{
    QStringList lines;
    // An unrecognised name leaves lines empty and answers an empty string.
    if (button == QLatin1String("help5")) {
        lines << QStringLiteral("Single Task: ")
              << QStringLiteral(" Use this module to examine the features of sound files and to "
                                "measure similarity in a few files.")
              << QString() << QStringLiteral(" * Spectral derivative images")
              << QStringLiteral(" * Comparison and alignment of sound files")
              << QStringLiteral(" * Automated similarity measurements")
              << QStringLiteral(" * 3-D feature space") << QStringLiteral(" * Export to Excel");
    } else if (button == QLatin1String("BitBtn2")) {
        lines << QStringLiteral("Batch module: ")
              << QStringLiteral(" Use this module to compute the features of large quantities of "
                                "sound data, or many similarity measurements. Sounds are "
                                "automatically partitioned into syllables and saved in tables.")
              << QString() << QStringLiteral(" * Tables can be shown as movies or clustered")
              << QStringLiteral(" * Similarity across matrices of sounds")
              << QStringLiteral(" * Analysis over the network");
    } else if (button == QLatin1String("BitBtn3")) {
        lines << QStringLiteral("Virelle Live: ")
              << QStringLiteral(" The live module works with the recorder application in nearly "
                                "real time: it recognises, saves and partitions animal sounds into "
                                "the database.")
              << QString() << QStringLiteral(" * Around-the-clock multitaper analysis")
              << QStringLiteral(" * Up to 4 channels")
              << QStringLiteral(" * Millions of sounds per table")
              << QStringLiteral(" * Automatic movie display")
              << QStringLiteral(" * Raw feature curves saved for revising segmentation")
              << QStringLiteral(" * Preferences of each channel saved automatically");
    } else if (button == QLatin1String("BitBtn4")) {
        lines << QStringLiteral("DVD maps: ")
              << QStringLiteral(" Movies of the distribution of syllable features during an "
                                "experiment.")
              << QString() << QStringLiteral(" * Dot colours by time of day, age or cluster")
              << QStringLiteral(" * On-line control of the display")
              << QStringLiteral(" * Combined syntax and phonetic representation")
              << QStringLiteral(" * Syntax and rhythm as percussion sounds");
    } else if (button == QLatin1String("BitBtn5")) {
        lines << QStringLiteral("Cluster Analysis of syllable type: ")
              << QStringLiteral(" The clustering module classifies recorded sounds into types, "
                                "from syllable tables, with nearest-neighbour hierarchical "
                                "clustering.")
              << QString() << QStringLiteral(" * Clusters over selected features, in colours")
              << QStringLiteral(" * Tracing a cluster back in time")
              << QStringLiteral(" * Clusters registered in the database")
              << QStringLiteral(" * Constraints and saved preferences");
    } else if (button == QLatin1String("BitBtn6")) {
        lines << QStringLiteral("Data module: ")
              << QStringLiteral(" This module can be used to brouse through your data ")
              << QStringLiteral(" Exporting data to Matlab or Excel can be done here too ");
    } else if (button == QLatin1String("BitBtn10")) {
        lines << QStringLiteral("BRX2 has many state parameters, e.g, the position of sliders, "
                                "table names, etc. ")
              << QStringLiteral(" When you exit BRX2, those states are saved in the settings "
                                "table, so that next time you open ")
              << QStringLiteral(" BRX2, it automatically return to the last state. If you would "
                                "like to save different states, you need ")
              << QStringLiteral("to create additional settings tables. To do so, click 'new "
                                "settings' and choose the table name.")
              << QStringLiteral("To switch between settings, click 'change settins'. ");
    }
    QString text;
    for (const QString& l : lines)
        text += l + '\n';
    return text;
}

// Each help button shows its own text at a fixed x, stepping rightwards with the buttons; BitBtn10
// reuses BitBtn3's position, 140.
void TStartForm::help5Click() { ui::showMessageAt(HelpText(QStringLiteral("help5")), 10, 162); }
void TStartForm::BitBtn2Click() { ui::showMessageAt(HelpText(QStringLiteral("BitBtn2")), 80, 162); }
void TStartForm::BitBtn3Click() { ui::showMessageAt(HelpText(QStringLiteral("BitBtn3")), 140, 162); }
void TStartForm::BitBtn4Click() { ui::showMessageAt(HelpText(QStringLiteral("BitBtn4")), 220, 162); }
void TStartForm::BitBtn5Click() { ui::showMessageAt(HelpText(QStringLiteral("BitBtn5")), 300, 162); }
void TStartForm::BitBtn6Click() { ui::showMessageAt(HelpText(QStringLiteral("BitBtn6")), 380, 162); }
void TStartForm::BitBtn10Click() { ui::showMessageAt(HelpText(QStringLiteral("BitBtn10")), 140, 162); }

void TStartForm::closeEvent(QCloseEvent* e)
{
    // A close request from the system: the launcher has no close box, and Exit does not close it.
    if (closeCheck && !closeCheck()) {
        e->ignore();
        return;
    }
    e->accept();
    // Accepting the event alone would only close this window; quit also ends the event loop, the
    // same as ExitClick.
    QApplication::quit();
}
