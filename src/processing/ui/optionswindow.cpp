// The Options window: construction, bindings to the parameter block, the settings view,
// closing. The pages are built in optionswindow_pages.cpp.
#include "processing/ui/optionswindow.h"

#include "processing/option.h"
#include "store/dataform.h"
#include "frame/ui/launcherlink.h"
#include "platform/db.h"
#include "platform/ui/application.h"
#include "platform/ui/builders.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

// Null until start-up makes the window; ShowOptionsWindow does nothing while it is null.
TOptionsWindow* OptionsWindow = nullptr;

// The window keeps the block pointer as o; every binding reads and writes the block through it.
TOptionsWindow::TOptionsWindow(Toption* block, QWidget* owner) : TModuleWindow(owner), o(block)
{
    setObjectName(QStringLiteral("option"));
    setWindowTitle(QStringLiteral("Options and Settings 2.062"));
    resize(1040, 640);
    auto* layout = new QHBoxLayout(this);
    PageControl1 = ui::Named(new QTabWidget(this), "PageControl1");

    // Each Build call adds its pages and registers refreshers, so the Refresh at the end of the
    // constructor must come after all of them to show every widget as the block holds it.
    BuildViewSettings();
    BuildFrequencyAnalysis();
    BuildFeatureCalculation();
    BuildSlaveFeatures();
    BuildNormalization();
    BuildSyllableDetection();
    BuildVocalizationDetection();
    BuildSimilarity();
    BuildInputOutput();

    PageTabs = ui::Named(new ui::PageTabs(PageControl1, this), "PageTabs");
    layout->addWidget(PageTabs);
    layout->addWidget(PageControl1, 1);
    // The index counts tabs in the order the Build calls added them.
    PageControl1->setCurrentIndex(2);  // "feature calculation"

    // Whenever the block reports that its controls changed, every refresher reruns, so changes
    // made elsewhere show here too.
    connect(o, &Toption::controlsChanged, this, &TOptionsWindow::Refresh);
    Refresh();
}

// Exceptions derived from std::exception are shown, not passed on.
void TOptionsWindow::Guard(const std::function<void()>& change)
{
    try {
        change();
    } catch (const std::exception& e) {
        ui::Application::showException(e);
    }
    // Refresh runs whether or not the change threw, so a refused or partial change leaves the
    // widgets showing what the block actually holds, not what the user moved.
    Refresh();
}

void TOptionsWindow::Refresh()
{
    // Refreshers run in the order the bindings were added during construction.
    for (const auto& r : refreshers_)
        r();
}

void TOptionsWindow::showEvent(QShowEvent* e)
{
    // Other windows write the block's labels directly; show them as they stand.
    Refresh();
    TModuleWindow::showEvent(e);
}

void TOptionsWindow::closeEvent(QCloseEvent* e)
{
    e->accept();
    // accept lets the close proceed; with return_to_launcher set the launcher is shown, otherwise
    // it is only raised, and only when a launcher link exists.
    if (o->return_to_launcher) {
        ShowLauncher();
    } else if (launcher_link) {
        launcher_link->RaiseLauncher();
    }
}

bool TOptionsWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A click on the caption "continuty_t" runs the advance handler.
    if (watched == continuty_t && event->type() == QEvent::MouseButtonRelease) {
        // Returning true consumes the release, so the caption sees no other handling of it; the
        // check stays false while continuty_t is null.
        Guard([this] { o->advanceChange(); });
        return true;
    }
    return TModuleWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- bindings

QWidget* TOptionsWindow::NewPage(const QString& caption, const QString& explanation,
                                 QGridLayout*& grid)
{
    // Each page scrolls, so that the longer pages fit a small screen.
    auto* scroll = new QScrollArea(PageControl1);
    // A resizable widget with horizontal scrolling off makes pages follow the window's width and
    // scroll only vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    page->setObjectName(caption);
    auto* outer = new QVBoxLayout(page);
    if (!explanation.isEmpty()) {
        auto* text = new QLabel(explanation, page);
        text->setWordWrap(true);
        outer->addWidget(text);
    }
    grid = new QGridLayout();
    // Column 1 takes the extra width; AddSlider puts its caption one column to the left of the
    // control, so with the default column the captions sit in column 0.
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);
    // The stretch under the grid keeps short pages' rows at the top.
    outer->addStretch(1);
    scroll->setWidget(page);
    PageControl1->addTab(scroll, caption);
    return page;
}

QSlider* TOptionsWindow::AddSlider(QGridLayout* grid, int row, OptTrackBar& bar, const char* name,
                                   const QString& caption, int column)
{
    QWidget* parent = grid->parentWidget();
    if (!caption.isEmpty())
        grid->addWidget(new QLabel(caption, parent), row, column - 1);
    auto* s = ui::Slider(parent, name, bar.min(), bar.max(), bar.position());
    grid->addWidget(s, row, column);
    // bar is captured by reference, so the block's control must live as long as the slider; the
    // position check skips a call when the model already holds the value.
    connect(s, &QSlider::valueChanged, this, [this, &bar](int v) {
        if (v != bar.position())
            Guard([&bar, v] { bar.setPosition(v); });
    });
    refreshers_.push_back([s, &bar] {
        // Blocking signals keeps the refresh from emitting valueChanged and writing the same
        // position back into the block.
        const QSignalBlocker block(s);
        s->setValue(bar.position());
    });
    return s;
}

NumLabel* TOptionsWindow::AddLabel(QGridLayout* grid, int row, int column, double Toption::*value,
                                   const char* name, int decimals, const QString& unit)
{
    QWidget* parent = grid->parentWidget();
    // value is a pointer to a double member, read from o on construction and on each refresh; the
    // label is display-only and has no connection back to the block.
    auto* n = ui::Number(parent, name, o->*value, decimals);
    grid->addWidget(n, row, column);
    if (!unit.isEmpty())
        grid->addWidget(new QLabel(unit, parent), row, column + 1);
    refreshers_.push_back([this, n, value] { n->setValue(o->*value); });
    return n;
}

NumLabel* TOptionsWindow::AddPosition(QGridLayout* grid, int row, int column,
                                      const OptTrackBar& bar, const char* name)
{
    // Shown with no decimals, since it is the slider's integer position.
    auto* n = ui::Number(grid->parentWidget(), name, bar.position(), 0);
    grid->addWidget(n, row, column);
    refreshers_.push_back([n, &bar] { n->setValue(bar.position()); });
    return n;
}

RadioGroup* TOptionsWindow::AddRadio(OptRadioGroup& group, const char* name, const QString& caption,
                                     int columns)
{
    auto* r = ui::Radio(this, name, caption, group.items(), group.itemIndex(), columns);
    connect(r, &RadioGroup::itemClicked, this, [this, r, &group] {
        // Only a click that chooses a different item reaches the block; clicking the selected item
        // again does nothing.
        if (r->itemIndex() != group.itemIndex())
            Guard([r, &group] { group.setItemIndex(r->itemIndex()); });
    });
    refreshers_.push_back([r, &group] {
        const QSignalBlocker block(r);
        r->setItemIndex(group.itemIndex());
    });
    return r;
}

QCheckBox* TOptionsWindow::AddCheck(OptCheckBox& box, const char* name, const QString& caption)
{
    auto* c = ui::Check(this, name, caption);
    BindButton(c, box);
    return c;
}

void TOptionsWindow::BindButton(QAbstractButton* button, OptCheckBox& box)
{
    // Made checkable so that any button, not only a check box, can carry the box's on/off state.
    button->setCheckable(true);
    button->setChecked(box.checked());
    connect(button, &QAbstractButton::toggled, this, [this, &box](bool on) {
        if (on != box.checked())
            Guard([&box, on] { box.setChecked(on); });
    });
    refreshers_.push_back([button, &box] {
        const QSignalBlocker block(button);
        button->setChecked(box.checked());
    });
}

QWidget* TOptionsWindow::AddPanel(OptPanel& panel, const char* name)
{
    auto* w = ui::Panel(this, name);
    // The panel only follows the block's visible flag; nothing here lets the user change it.
    w->setHidden(!panel.visible);
    refreshers_.push_back([w, &panel] { w->setHidden(!panel.visible); });
    return w;
}

// ---------------------------------------------------------------- buttons

void TOptionsWindow::updateClick()
{
    // The settings rows of the current settings table.
    if (!DataForm)
        return;
    platform::db::Table& t = DataForm->settings;
    // A closed table is opened; an open one is refreshed so the grid shows current rows.
    if (!t.active())
        t.open();
    else
        t.refresh();
    const QStringList columns = {"num",
                                 "bird_ID",
                                 "hatching_date",
                                 "start_training",
                                 "stop_training",
                                 "training",
                                 "pecks",
                                 "song_quota",
                                 "input_folder",
                                 "sound_folder_size",
                                 "output_folder_sound",
                                 "output_folder_features",
                                 "syllable_table",
                                 "entropy_thresh",
                                 "deriv_thresh",
                                 "syllable_duration_reject",
                                 "bout_duration_reject",
                                 "number_of_syllables_reject",
                                 "display_contrast",
                                 "song1_list1",
                                 "song2_list1",
                                 "song3_list1",
                                 "song1_list2",
                                 "song2_list2",
                                 "song3_list2",
                                 "select_list1",
                                 "quota",
                                 "select_list2",
                                 "update",
                                 "save",
                                 "active_or_slave"};
    // Only the listed fields the table actually has are shown, in the list's order.
    QStringList shown;
    for (const QString& c : columns)
        if (t.hasField(c))
            shown << c;
    CRDBGrid1->clear();
    CRDBGrid1->setColumnCount(static_cast<int>(shown.size()));
    CRDBGrid1->setHorizontalHeaderLabels(shown);
    CRDBGrid1->setRowCount(t.recordCount());
    // Record numbers start at 1, as the loop's r + 1 shows; with 3 rows and the table on record 2,
    // the loop leaves it on 3 and the restore puts it back on 2.
    const int keep = t.recNo();
    for (int r = 0; r < t.recordCount(); ++r) {
        t.setRecNo(r + 1);
        for (int c = 0; c < shown.size(); ++c)
            CRDBGrid1->setItem(r, c, new QTableWidgetItem(t.fieldByName(shown[c]).asString()));
    }
    // A table with no current record (0) is left where the loop ended.
    if (keep > 0)
        t.setRecNo(keep);
    CRDBGrid1->setEnabled(true);
}

void TOptionsWindow::startClick()
{
    // Shows the launcher without closing this window.
    ShowLauncher();
}

void ShowOptionsWindow()
{
    if (!OptionsWindow)
        return;
    // Shown, raised and activated, so a window hidden behind others comes to the front.
    OptionsWindow->show();
    OptionsWindow->raise();
    OptionsWindow->activateWindow();
}
