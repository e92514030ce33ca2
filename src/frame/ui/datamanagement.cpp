// The Data Management window's frame: its pages, the navigation between them, its life cycle,
// the clock label, the help button and the gateway's state on the "Manage tables" page.
#include "frame/ui/datamanagement.h"

#include "store/dataform.h"
#include "store/sqldump.h"
#include "frame/ui/helpcontext.h"
#include "platform/ui/builders.h"
#include "platform/ui/windowfit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

TDataManagement* DataManagement = nullptr;

TDataManagement::TDataManagement(QWidget* owner) : TModuleWindow(owner)
{
    setObjectName(QStringLiteral("DataManagement"));
    setWindowTitle(QStringLiteral("Data Management, BRX2011.01"));
    // Restored from maximized it still fits a 1280 x 800 screen; its pages scroll below that.
    resize(1200, 700);
    setWindowState(Qt::WindowMaximized);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    datapages = ui::Named(new QTabWidget(this), "datapages");
    layout->addWidget(datapages);

    struct PageDef {
        QWidget** page;
        const char* name;
        const char* caption;
    };
    const PageDef pages[] = {
        {&TabSheet1, "TabSheet1", "Main"},
        {&animals_table, "animals_table", "Manage animals"},
        {&action_table, "action_table", "Actions"},
        {&data_table, "data_table", "Manage tables"},
        {&notebook, "notebook", "Lab notebook"},
        {&matlab, "matlab", "Export data"},
        {&wave, "wave", "Sort wave files"},
        {&Export, "Export", "Export data"},
    };
    for (const PageDef& p : pages) {
        *p.page = new QWidget;
        (*p.page)->setObjectName(QLatin1String(p.name));
        ui::MakeScrollingBody(*p.page);
        datapages->addTab(*p.page, QLatin1String(p.caption));
    }
    // These pages exist with their controls, but no tab and no command selects them.
    for (int hidden : {ActionsPage, NotebookPage, MatlabPage, WavePage})
        datapages->setTabVisible(hidden, false);

    BuildMainPage();
    BuildAnimalsPage();
    BuildActionsPage();
    BuildNotebookPage();
    BuildTablesPage();
    BuildExportPage();
    BuildMatlabPage();
    BuildWavePage();
    for (const PageDef& p : pages)
        ui::KeepRoomForChildren(ui::PageBody(*p.page));
    datapages->setCurrentWidget(data_table);
    // Bound once every page stands: showing an animal fills controls of several pages.
    if (DataForm)
        animals_grid->setDataSet(&DataForm->birds);

    Timer1 = ui::Named(new QTimer(this), "Timer1");
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TDataManagement::Timer1Timer);
    Timer1->start();
    Timer1Timer();

    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { OnFocusChanged(now); });

    if (DataForm) {
        connect(DataForm, &TDataForm::stateChanged, this, &TDataManagement::ShowGatewayState);
        if (DataForm->DataSource1.dataset == &DataForm->settings && !DataForm->settings.active()) {
            try {
                DataForm->settings.open();
            } catch (const std::exception&) {
                // The grid stays empty; the settings table shows its error where it is used.
            }
        }
    }
    // The sorter starts in the program's data folder; the notebook starts editable.
    DirectoryListBox1->setDirectory(QStringLiteral("c:\\brx\\"));
    allow_action_animal_changes->setChecked(true);
    ShowGatewayState();
}

TDataManagement::~TDataManagement()
{
    // Closing the window as a QWidget moves the focus: the handler must not reach this window
    // once only its QWidget part is left.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    if (DataManagement == this)
        DataManagement = nullptr;
}

// ---------------------------------------------------------------- Main page

void TDataManagement::BuildMainPage()
{
    QWidget* p = ui::PageBody(TabSheet1);
    struct Item {
        QPushButton** button;
        const char* name;
        const char* caption;
        const char* text;
    };
    const Item items[] = {
        {&animals, "animals", "Manage animal records",
         "Create and manage information about your animals. Add & edit experimental data"},
        {&backup_btn, "backup_btn", "Backup and restore data",
         "Backup tables into a damp file ( to save or open it in another computer) and restore "
         "tables"},
        {&view_data_btn, "view_data_btn", "View data in tables",
         "Open data tables (syllables, raw features, similarity) and explore their data"},
        {&create_table_btn, "create_table_btn", "Create && delete tables",
         "Create tables to store syllable records, similarity records, etc. "},
        {&export_btn, "export_btn", "Export Data", "Export data from tables into Excel or to Matlab"},
    };
    int y = 30;
    for (const Item& i : items) {
        *i.button = ui::Button(p, i.name, QLatin1String(i.caption), {40, y, 220, 40});
        auto* t = ui::Label(p, nullptr, QLatin1String(i.text), {280, y, 620, 40});
        t->setWordWrap(true);
        y += 70;
    }
    connect(animals, &QPushButton::clicked, this, &TDataManagement::animalsClick);
    connect(view_data_btn, &QPushButton::clicked, this, &TDataManagement::view_data_btnClick);
    connect(export_btn, &QPushButton::clicked, this, &TDataManagement::export_btnClick);
    connect(backup_btn, &QPushButton::clicked, this, &TDataManagement::backup_btnClick);
    connect(create_table_btn, &QPushButton::clicked, this, &TDataManagement::create_table_btnClick);
}

void TDataManagement::animalsClick()
{
    datapages->setCurrentWidget(animals_table);
}

void TDataManagement::ShowDataTablePage(QWidget* inner)
{
    datapages->setCurrentWidget(data_table);
    manage_tables->setCurrentWidget(inner);
}

void TDataManagement::view_data_btnClick()
{
    ShowDataTablePage(view_tables);
}

void TDataManagement::export_btnClick()
{
    datapages->setCurrentWidget(Export);
}

void TDataManagement::backup_btnClick()
{
    ShowDataTablePage(backup);
}

void TDataManagement::create_table_btnClick()
{
    ShowDataTablePage(create_tables);
}

void TDataManagement::export_dataClick()
{
    datapages->setCurrentWidget(Export);
}

// ---------------------------------------------------------------- life cycle

void TDataManagement::ShowFromExploration(Page page)
{
    if (DataForm)
        DataForm->return_to_start = false;
    datapages->setCurrentIndex(page);
    show();
    raise();
    activateWindow();
}

void TDataManagement::OnFocusChanged(QWidget* now)
{
    // Only moves inside this window count: a dialog taking the focus leaves the page as it was.
    if (!now || now->window() != this)
        return;
    const bool inside = data_table->isAncestorOf(now);
    if (inside && !focusInDataTable_)
        data_tableEnter();
    else if (!inside && focusInDataTable_)
        data_tableExit();
}

void TDataManagement::data_tableEnter()
{
    focusInDataTable_ = true;
    if (DataForm)
        DataForm->data_table_shown = true;
}

void TDataManagement::data_tableExit()
{
    focusInDataTable_ = false;
    if (DataForm)
        DataForm->data_table_shown = false;
}

void TDataManagement::FormShow()
{
    focusInDataTable_ = false;
    if (DataForm)
        DataForm->data_table_shown = false;
    ShowGatewayState();
}

void TDataManagement::FormClose()
{
    focusInDataTable_ = false;
    if (!DataForm)
        return;
    DataForm->data_table_shown = false;
    if (DataForm->return_to_start)
        ShowLauncher();
}

void TDataManagement::showEvent(QShowEvent* e)
{
    TModuleWindow::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

void TDataManagement::closeEvent(QCloseEvent* e)
{
    // The window is hidden, never destroyed: the gateway's pages live for the whole run.
    e->accept();
    FormClose();
}

void TDataManagement::BitBtn32Click()
{
    ShowHelpContext(530);
}

void TDataManagement::Timer1Timer()
{
    date_Label->setText(QLocale::system().toString(
        QDateTime::currentDateTime(), QStringLiteral("dddd, MMMM d, yyyy ' at ' hh:mm:ss AP")));
}

void TDataManagement::ShowGatewayState()
{
    if (!DataForm)
        return;
    platform::db::RowSet* shown =
        DataForm->DataSource1.enabled ? DataForm->DataSource1.dataset : nullptr;
    CRDBGrid1->setDataSet(shown);
    CRDBGrid1->Sync();
    // The line above the grid names the table the grid shows and its rows on the server, so
    // that it tells of the same table as the grid's own count. Rows of a query are no table's:
    // it counts them as the grid does; an empty grid names no table and counts none. (Before,
    // an empty grid stood under the name and count of the table counted last, which may have
    // been one that another window opened through the gateway.)
    auto* table = dynamic_cast<platform::db::Table*>(shown);
    if (table && table->active()) {
        table_name->setText(table->tableName());
        recordsNum->setValue(ServerRowCount(*table));
        return;
    }
    table_name->setText(QStringLiteral("--"));
    recordsNum->setValue(shown && shown->active() ? shown->recordCount() : 0);
}

double TDataManagement::ServerRowCount(const platform::db::Table& table)
{
    // Counted again when the grid's rows are read anew or another table is shown.
    const QString key = table.tableName() + QLatin1Char('/') + QString::number(table.generation());
    if (key == countedKey_)
        return countedRows_;
    try {
        platform::db::Query q(table.connection());
        q.open(QStringLiteral("SELECT COUNT(*) FROM ")
               + platform::db::quoteIdentifier(table.tableName()));
        countedRows_ = q.field(0).asInt64();
    } catch (const std::exception&) {
        countedRows_ = table.recordCount();
    }
    countedKey_ = key;
    return countedRows_;
}
