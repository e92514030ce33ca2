// "Actions" and "Lab notebook": the catalogue of action types and the log that ties actions to
// animals at a date and time.
#include "store/animaldates.h"
#include "store/dataform.h"
#include "frame/ui/datamanagement.h"
#include "frame/ui/helpcontext.h"
#include "platform/dialogs.h"
#include "platform/ui/builders.h"
#include "platform/ui/windowfit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using platform::db::DbError;

namespace {

// Browse mode paints with the button colour and edit mode with white. setEditable and the two
// Allow toggles apply these styles to edits, grids and panels.
const char* const kBrowseStyle = "background: palette(button);";
const char* const kEditStyle = "background: white;";

// Read-only state and style change together, so an edit's look shows whether it accepts typing.
void setEditable(QLineEdit* e, bool on)
{
    e->setReadOnly(!on);
    e->setStyleSheet(QLatin1String(on ? kEditStyle : kBrowseStyle));
}

}  // namespace

// Builds the actions page: a sorting, filtering grid with a ten-button navigator, the Allow
// Add/Update toggle, edits for the type, four attribute name-value rows and details, and the add
// and update buttons.
void TDataManagement::BuildActionsPage()
{
    QWidget* p = ui::PageBody(action_table);
    actions_grid = ui::Named(new ui::DBGrid(p), "actions_grid", {8, 8, 1150, 300});
    ui::DBGrid::Options o;
    o.sorting = true;
    o.filterBar = true;
    o.searchBar = true;
    o.recordCount = true;
    o.summary = true;
    actions_grid->setOptions(o);
    DBNavigator5 = ui::Named(new ui::DBNavigator({"first", "prior", "next", "last", "insert",
                                                  "delete", "edit", "post", "cancel", "refresh"},
                                                 p),
                             "DBNavigator5", {8, 316, 500, 26});
    allow_action_changes = ui::ToggleButton(
        p, "allow_action_changes", QStringLiteral("Allow Add/Update"), false, {530, 314, 170, 28});

    ui::Label(p, nullptr, QStringLiteral("Action type"), {8, 356, 120, 20});
    action_type = ui::Edit(p, "action_type", {}, {130, 354, 150, 22});
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        // The rows stand 30 pixels apart, at y 386, 416, 446 and 476.
        const int y = 386 + 30 * i;
        ui::Label(p, nullptr, QStringLiteral("Attribute %1 name").arg(n), {8, y + 2, 120, 20});
        attribute_name[i] =
            ui::Edit(p, ("attribute" + n + "_name").toLatin1().constData(), {}, {130, y, 150, 22});
        ui::Label(p, nullptr, QStringLiteral("Value"), {300, y + 2, 50, 20});
        attribute_val[i] =
            ui::Edit(p, ("attribute" + n + "_val").toLatin1().constData(), {}, {350, y, 150, 22});
    }
    ui::Label(p, nullptr, QStringLiteral("Details"), {8, 508, 120, 20});
    action_comments = ui::Edit(p, "action_comments", {}, {130, 506, 370, 22});
    // Each box feeds one column and takes no more than it holds.
    action_type->setMaxLength(animaldates::kActionTextChars);
    for (int i = 0; i < 4; ++i) {
        attribute_name[i]->setMaxLength(animaldates::kActionTextChars);
        attribute_val[i]->setMaxLength(animaldates::kActionTextChars);
    }
    action_comments->setMaxLength(animaldates::kDetailsChars);
    add_action = ui::Button(p, "add_action", QStringLiteral("Add Action"), {530, 354, 150, 28});
    update_action =
        ui::Button(p, "update_action", QStringLiteral("Update Action"), {530, 390, 150, 28});

    connect(actions_grid, &ui::DBGrid::cellClicked, this, &TDataManagement::actions_gridCellClick);
    connect(actions_grid, &ui::DBGrid::currentRowShown, this,
            &TDataManagement::actions_gridDrawColumnCell);
    connect(allow_action_changes, &QToolButton::toggled, this,
            &TDataManagement::allow_action_changesClick);
    connect(add_action, &QPushButton::clicked, this, &TDataManagement::add_actionClick);
    connect(update_action, &QPushButton::clicked, this, &TDataManagement::update_actionClick);
    if (DataForm) {
        actions_grid->setDataSet(&DataForm->actions);
        DBNavigator5->setDataSet(&DataForm->actions);
    }
    // The toggle starts unpressed, so this leaves the edits read-only and both buttons disabled
    // until it is pressed.
    allow_action_changesClick(); // browse mode
}

// Builds the lab notebook page: read-only panels for the current animal and the current action,
// each with its own navigator, edits for the notebook texts, the Allow Changes toggle with add and
// update buttons, and the grid of notebook records with its navigator, help and filter buttons.
void TDataManagement::BuildNotebookPage()
{
    QWidget* p = ui::PageBody(notebook);
    date_Label = ui::Label(p, "date_Label", QString(), {8, 6, 500, 20});
    ui::Label(
        p, nullptr,
        QStringLiteral("Use this table as a lab notebook, to keep a log of your experiments & "
                       "analysis. Assign an action to an animal. Date & time are auto-inserted."),
        {8, 28, 900, 20});

    animal_pannel =
        ui::Named(new QGroupBox(QStringLiteral("Animal"), p), "animal_pannel", {8, 54, 360, 230});
    // Names and captions match by index, and the same field names bind the labels to the birds
    // table further down.
    const char* const animalFields[] = {"bird_name", "sex", "hatched", "model", "location", "training"};
    const char* const animalCaptions[] = {"Name", "Sex", "Hatched", "Model", "Location", "Training"};
    for (int i = 0; i < 6; ++i) {
        ui::Label(animal_pannel, nullptr, QLatin1String(animalCaptions[i]),
                  {10, 22 + 26 * i, 80, 20});
        animal_fields[i] = new ui::DBText(animal_pannel);
        animal_fields[i]->setObjectName(QStringLiteral("animal_") + QLatin1String(animalFields[i]));
        animal_fields[i]->setGeometry(100, 22 + 26 * i, 240, 20);
    }
    ui::Label(animal_pannel, nullptr, QStringLiteral("Age"), {10, 22 + 26 * 6, 80, 20});
    // Shows -999 until ShowAnimalRecord writes the animal's age in days.
    age_lb = ui::Label(animal_pannel, "age_lb", QStringLiteral("-999"), {100, 22 + 26 * 6, 80, 20});
    DBNavigator1 = ui::Named(new ui::DBNavigator({"first", "prior", "next", "last", "refresh"}, p),
                             "DBNavigator1", {8, 290, 300, 26});

    action_pannel =
        ui::Named(new QGroupBox(QStringLiteral("Action"), p), "action_pannel", {380, 54, 420, 230});
    ui::Label(action_pannel, nullptr, QStringLiteral("Type"), {10, 22, 80, 20});
    action_typeLb = ui::Named(new ui::DBText(action_pannel), "action_typeLb", {100, 22, 300, 20});
    // The notebook's action panel shows three attribute pairs, while the actions page edits four.
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        const int y = 48 + 26 * i;
        ui::Label(action_pannel, nullptr, QStringLiteral("Attribute %1").arg(n), {10, y, 80, 20});
        panel_attribute_name[i] = new ui::DBText(action_pannel);
        panel_attribute_name[i]->setObjectName(QStringLiteral("attribute%1_name").arg(n));
        panel_attribute_name[i]->setGeometry(100, y, 140, 20);
        panel_attribute_value[i] = new ui::DBText(action_pannel);
        panel_attribute_value[i]->setObjectName(QStringLiteral("attribute%1_value").arg(n));
        panel_attribute_value[i]->setGeometry(250, y, 150, 20);
    }
    ui::Label(action_pannel, nullptr, QStringLiteral("ID"), {10, 130, 80, 20});
    action_ID = ui::Named(new ui::DBText(action_pannel), "action_ID", {100, 130, 100, 20});
    DBNavigator3 = ui::Named(new ui::DBNavigator({"first", "prior", "next", "last", "refresh"}, p),
                             "DBNavigator3", {380, 290, 300, 26});

    const QString hint = QStringLiteral("click 'hold on' to enable");
    ui::Label(p, nullptr, QStringLiteral("Details"), {820, 60, 120, 20});
    comments = ui::Edit(p, "comments", {}, {940, 58, 220, 22});
    ui::Label(p, nullptr, QStringLiteral("Resource Location"), {820, 90, 120, 20});
    // Resource location starts with a default path text, and the three path edits carry the hint
    // as a tooltip.
    resource_location =
        ui::Edit(p, "resource_location", QStringLiteral("\\data\\"), {940, 88, 220, 22});
    ui::Label(p, nullptr, QStringLiteral("File 1"), {820, 120, 120, 20});
    file1 = ui::Edit(p, "file1", {}, {940, 118, 220, 22});
    ui::Label(p, nullptr, QStringLiteral("File 2"), {820, 150, 120, 20});
    file2 = ui::Edit(p, "file2", {}, {940, 148, 220, 22});
    for (QLineEdit* e : {resource_location, file1, file2})
        e->setToolTip(hint);
    comments->setMaxLength(animaldates::kDetailsChars);
    resource_location->setMaxLength(animaldates::kResourceChars);
    file1->setMaxLength(animaldates::kNotebookFileChars);
    file2->setMaxLength(animaldates::kNotebookFileChars);
    allow_action_animal_changes =
        ui::ToggleButton(p, "allow_action_animal_changes", QStringLiteral("Allow Changes"), false,
                         {820, 186, 140, 28});
    Add_experiment_record =
        ui::Button(p, "Add_experiment_record", QStringLiteral("Add Record"), {970, 186, 120, 28});
    update_experiment_record = ui::Button(p, "update_experiment_record",
                                          QStringLiteral("Update Record"), {970, 220, 120, 28});

    action_animal_grid = ui::Named(new ui::DBGrid(p), "action_animal_grid", {8, 330, 1150, 300});
    ui::DBGrid::Options o;
    o.sorting = true;
    o.filterBar = true;
    o.searchBar = true;
    o.recordCount = true;
    o.summary = true;
    action_animal_grid->setOptions(o);
    action_animal_grid->setColumns({"session_ID", "date", "time", "bird_name", "action_ID",
                                    "action_Type", "resource_location", "file1", "file2",
                                    "details"});
    DBNavigator4 =
        ui::Named(new ui::DBNavigator({"first", "last", "delete", "cancel", "refresh"}, p),
                  "DBNavigator4", {8, 636, 300, 26});
    notebook_help = ui::Button(p, "notebook_help", QStringLiteral("Help"), {330, 636, 100, 28});
    notebook_apply_filter =
        ui::Button(p, "notebook_apply_filter", QStringLiteral("Apply filter"), {440, 636, 100, 28});
    notebook_clear_filters = ui::Button(p, "notebook_clear_filters",
                                        QStringLiteral("Clear filters"), {550, 636, 100, 28});

    connect(DBNavigator1, &ui::DBNavigator::clicked, this, &TDataManagement::DBNavigator1Click);
    connect(allow_action_animal_changes, &QToolButton::toggled, this,
            &TDataManagement::allow_action_animal_changesClick);
    connect(Add_experiment_record, &QPushButton::clicked, this,
            &TDataManagement::Add_experiment_recordClick);
    connect(update_experiment_record, &QPushButton::clicked, this,
            &TDataManagement::update_experiment_recordClick);
    connect(action_animal_grid, &ui::DBGrid::cellClicked, this,
            &TDataManagement::action_animal_gridCellClick);
    connect(action_animal_grid, &ui::DBGrid::currentRowShown, this,
            &TDataManagement::action_animal_gridDrawColumnCell);
    connect(notebook_help, &QPushButton::clicked, this, [] { ShowHelpContext(530); });
    // Apply filter calls the grid's own slot directly, not a handler of this class.
    connect(notebook_apply_filter, &QPushButton::clicked, action_animal_grid,
            &ui::DBGrid::ApplyFilter);
    // Clear filters hands over to DataForm's open_SimilarityClick; nothing happens without a
    // DataForm.
    connect(notebook_clear_filters, &QPushButton::clicked, this, [] {
        if (DataForm)
            DataForm->open_SimilarityClick();
    });

    if (DataForm) {
        const char* const actionFields[] = {"attribute1_name", "attribute2_name", "attribute3_name"};
        const char* const actionValues[] = {"attribute1_value", "attribute2_value",
                                            "attribute3_value"};
        // Each of the six animal labels binds to the birds column at the same index in
        // animalFields.
        for (int i = 0; i < 6; ++i)
            animal_fields[i]->bind(&DataForm->birds, QLatin1String(animalFields[i]));
        action_typeLb->bind(&DataForm->actions, QStringLiteral("type"));
        for (int i = 0; i < 3; ++i) {
            panel_attribute_name[i]->bind(&DataForm->actions, QLatin1String(actionFields[i]));
            panel_attribute_value[i]->bind(&DataForm->actions, QLatin1String(actionValues[i]));
        }
        action_ID->bind(&DataForm->actions, QStringLiteral("action_ID"));
        DBNavigator1->setDataSet(&DataForm->birds);
        DBNavigator3->setDataSet(&DataForm->actions);
        DBNavigator4->setDataSet(&DataForm->experiments);
        action_animal_grid->setDataSet(&DataForm->experiments);
    }
    // The toggle starts unpressed, so this applies the browse look and disables both record
    // buttons.
    allow_action_animal_changesClick();
}

// ---------------------------------------------------------------- Actions

void TDataManagement::ShowActionRecord()
{
    // Without a DataForm, or with the actions table closed or empty, the edits keep their text.
    if (!DataForm)
        return;
    platform::db::Table& a = DataForm->actions;
    if (!a.active() || a.isEmpty())
        return;
    action_type->setText(a.fieldByName(QStringLiteral("type")).asString());
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        attribute_name[i]->setText(a.fieldByName(QStringLiteral("attribute%1_name").arg(n)).asString());
        attribute_val[i]->setText(a.fieldByName(QStringLiteral("attribute%1_value").arg(n)).asString());
    }
    action_comments->setText(a.fieldByName(QStringLiteral("details")).asString());
}

void TDataManagement::actions_gridCellClick()
{
    // A click loads the action into the edits even in edit mode; while browsing, row changes do
    // this as well.
    ShowActionRecord();
}

void TDataManagement::actions_gridDrawColumnCell()
{
    if (!allow_action_changes->isChecked())
        ShowActionRecord();
}

void TDataManagement::allow_action_changesClick()
{
    const bool on = allow_action_changes->isChecked();
    // The grid only changes its look here, while the edits turn read-only or writable and both
    // buttons follow the toggle.
    actions_grid->view()->setStyleSheet(QLatin1String(on ? kEditStyle : kBrowseStyle));
    setEditable(action_type, on);
    for (int i = 0; i < 4; ++i) {
        setEditable(attribute_name[i], on);
        setEditable(attribute_val[i], on);
    }
    setEditable(action_comments, on);
    add_action->setEnabled(on);
    update_action->setEnabled(on);
}

namespace {

// Writes all ten action columns from the edits: type, four attribute names, four values and
// details. The table must already be in append or edit state.
void setActionFields(platform::db::Table& a, QLineEdit* type, const std::array<QLineEdit*, 4>& names,
                     const std::array<QLineEdit*, 4>& values, QLineEdit* details)
{
    a.setField(QStringLiteral("type"), type->text());
    for (int i = 0; i < 4; ++i) {
        a.setField(QStringLiteral("attribute%1_name").arg(i + 1), names[i]->text());
        a.setField(QStringLiteral("attribute%1_value").arg(i + 1), values[i]->text());
    }
    a.setField(QStringLiteral("details"), details->text());
}

}  // namespace

void TDataManagement::add_actionClick()
{
    if (!DataForm)
        return;
    platform::db::Table& a = DataForm->actions;
    // The actions table is opened first if it is closed, so append has a dataset to add to.
    if (!a.active())
        a.open();
    a.append();
    try {
        setActionFields(a, action_type, attribute_name, attribute_val, action_comments);
        a.post();
    } catch (...) {
        // Any failure cancels the new row before the exception goes on, so the table is not left
        // in insert state. Unlike update_actionClick, no message box is shown here.
        a.cancel();
        throw;
    }
    ui::SyncDataControls();
}

void TDataManagement::update_actionClick()
{
    if (!DataForm)
        return;
    platform::db::Table& a = DataForm->actions;
    try {
        // An empty or closed table is turned into a DbError, so it takes the same
        // cancel-and-message path as a refused post; cancel then runs on a table that never
        // entered edit state.
        if (!a.active() || a.isEmpty())
            throw DbError(QStringLiteral("There is no action to update."));
        a.edit();
        setActionFields(a, action_type, attribute_name, attribute_val, action_comments);
        a.post();
    } catch (const DbError& e) {
        a.cancel();
        ui::messageBox(QStringLiteral("The action could not be updated: %1").arg(e.message()),
                       QStringLiteral("Error"), ui::btnOk, ui::Icon::Error);
        return;
    }
    // The beep marks success; a failure returns before reaching it.
    QApplication::beep();
    ui::SyncDataControls();
}

// ---------------------------------------------------------------- Lab notebook

bool TDataManagement::LocateRow(platform::db::RowSet& set, const QString& field,
                                const QString& value)
{
    // Returns false without moving the cursor when the set is closed, empty or has no such column.
    if (!set.active() || set.isEmpty() || !set.hasField(field))
        return false;
    const int column = set.fieldIndex(field);
    const int n = set.recordCount();
    // Rows are fetched 1000 at a time and compared as strings. The first match wins, so with
    // duplicate values the earliest row is chosen.
    for (int from = 0; from < n; from += 1000) {
        const auto rows = set.rowsAt(from, 1000);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (platform::db::Value(rows[i][column]).asString() == value) {
                // A Table still in edit or insert state is cancelled before the cursor moves,
                // which drops its unposted changes.
                if (auto* t = dynamic_cast<platform::db::Table*>(&set);
                    t && t->state() != platform::db::Table::State::Browse)
                    t->cancel();
                // Record numbers count from 1: the sixth row (i = 5) of the block starting at 2000
                // becomes record 2006.
                set.setRecNo(from + static_cast<int>(i) + 1);
                return true;
            }
        }
    }
    // With no match, the cursor stays where it was.
    return false;
}

void TDataManagement::ShowNotebookRecord()
{
    if (!DataForm)
        return;
    platform::db::Table& x = DataForm->experiments;
    // Nothing changes without an open, non-empty experiments table.
    if (!x.active() || x.isEmpty())
        return;
    comments->setText(x.fieldByName(QStringLiteral("details")).asString());
    resource_location->setText(x.fieldByName(QStringLiteral("resource_location")).asString());
    file1->setText(x.fieldByName(QStringLiteral("file1")).asString());
    file2->setText(x.fieldByName(QStringLiteral("file2")).asString());
}

// Shows the notebook row's texts, then moves the birds and actions cursors to its animal and
// action, so the two bound panels show them and a following Update Record writes them back.
// LocateRow cancels any unposted edit in those tables, and a name or ID that is not found leaves
// that cursor in place.
void TDataManagement::action_animal_gridCellClick()
{
    ShowNotebookRecord();
    if (!DataForm)
        return;
    platform::db::Table& x = DataForm->experiments;
    if (!x.active() || x.isEmpty())
        return;
    LocateRow(DataForm->birds, QStringLiteral("bird_name"),
              x.fieldByName(QStringLiteral("bird_name")).asString());
    LocateRow(DataForm->actions, QStringLiteral("action_ID"),
              x.fieldByName(QStringLiteral("action_ID")).asString());
    ui::SyncDataControls();
}

void TDataManagement::action_animal_gridDrawColumnCell()
{
    // While editing, moving along the grid leaves the edits alone; only a click reloads them.
    if (!allow_action_animal_changes->isChecked())
        ShowNotebookRecord();
}

void TDataManagement::allow_action_animal_changesClick()
{
    const bool on = allow_action_animal_changes->isChecked();
    const QString style = QLatin1String(on ? kEditStyle : kBrowseStyle);
    action_animal_grid->view()->setStyleSheet(style);
    animal_pannel->setStyleSheet(QStringLiteral("QGroupBox { ") + style + QStringLiteral(" }"));
    action_pannel->setStyleSheet(QStringLiteral("QGroupBox { ") + style + QStringLiteral(" }"));
    age_lb->setStyleSheet(style);
    // The four notebook edits become writable only while the toggle is pressed; the animal and
    // action panels only change colour.
    for (QLineEdit* e : {comments, resource_location, file1, file2})
        setEditable(e, on);
    Add_experiment_record->setEnabled(on);
    update_experiment_record->setEnabled(on);
}

// Builds the notebook row from three sources: the clock for date and time, the current birds and
// actions rows for the animal and the action, and the four edits. Both cursors should be placed
// first, by a grid click or with the navigators.
void TDataManagement::Add_experiment_recordClick()
{
    if (!DataForm)
        return;
    platform::db::Table& x = DataForm->experiments;
    if (!x.active())
        x.open();
    x.append();
    try {
        // Date and time come from the clock when the button is pressed, not from anything typed.
        x.setField(QStringLiteral("date"), QDate::currentDate());
        x.setField(QStringLiteral("time"), QTime::currentTime());
        x.setField(QStringLiteral("bird_name"),
                   ui::CurrentFieldText(&DataForm->birds, QStringLiteral("bird_name")));
        x.setField(QStringLiteral("action_ID"),
                   ui::CurrentFieldText(&DataForm->actions, QStringLiteral("action_ID")));
        x.setField(QStringLiteral("action_Type"),
                   ui::CurrentFieldText(&DataForm->actions, QStringLiteral("type")));
        x.setField(QStringLiteral("resource_location"), resource_location->text());
        x.setField(QStringLiteral("file1"), file1->text());
        x.setField(QStringLiteral("file2"), file2->text());
        x.setField(QStringLiteral("details"), comments->text());
        x.post();
    } catch (...) {
        // The unposted row is cancelled before the exception goes on.
        x.cancel();
        throw;
    }
    ui::SyncDataControls();
}

void TDataManagement::update_experiment_recordClick()
{
    if (!DataForm)
        return;
    platform::db::Table& x = DataForm->experiments;
    try {
        // An empty or closed table is raised as a DbError, so it reaches the same message box as a
        // refused post.
        if (!x.active() || x.isEmpty())
            throw DbError(QStringLiteral("There is no notebook record to update."));
        // The selected record keeps its number, date and time; it takes the animal and action
        // of the two panels and the texts of the edits.
        x.edit();
        x.setField(QStringLiteral("bird_name"),
                   ui::CurrentFieldText(&DataForm->birds, QStringLiteral("bird_name")));
        x.setField(QStringLiteral("action_ID"),
                   ui::CurrentFieldText(&DataForm->actions, QStringLiteral("action_ID")));
        x.setField(QStringLiteral("action_Type"),
                   ui::CurrentFieldText(&DataForm->actions, QStringLiteral("type")));
        x.setField(QStringLiteral("resource_location"), resource_location->text());
        x.setField(QStringLiteral("file1"), file1->text());
        x.setField(QStringLiteral("file2"), file2->text());
        x.setField(QStringLiteral("details"), comments->text());
        x.post();
    } catch (const DbError& e) {
        x.cancel();
        ui::messageBox(QStringLiteral("The notebook record could not be updated: %1")
                           .arg(e.message()),
                       QStringLiteral("Error"), ui::btnOk, ui::Icon::Error);
        return;
    }
    QApplication::beep();
    ui::SyncDataControls();
}

// The birds navigator only moves the table cursor; this reloads the animals page controls and
// age_lb from the new row.
void TDataManagement::DBNavigator1Click()
{
    // Only std::exception is caught and replaced by a fixed message; other exceptions go on to the
    // caller.
    try {
        ShowAnimalRecord();
    } catch (const std::exception&) {
        ui::messageBox(QStringLiteral("bird_update function failed in records module"),
                       QApplication::applicationName(), ui::btnOk, ui::Icon::Error);
    }
}
