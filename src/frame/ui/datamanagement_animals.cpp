// "Manage animals": the animals table, one animal's record with its ages, and adding or
// changing an animal.
#include "store/animaldates.h"
#include "store/dataform.h"
#include "frame/ui/animalsform.h"
#include "frame/ui/datamanagement.h"
#include "platform/dialogs.h"
#include "platform/ui/builders.h"
#include "platform/ui/windowfit.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using animaldates::AgeAt;
using animaldates::DaysBetween;
using animaldates::ShownDate;
using animaldates::ShownDateTime;
using platform::db::DbError;
using platform::db::quoteText;

namespace {

// The server's answer to a row whose key another row has.
constexpr int kDuplicateKey = 1062;

// Pickers start at this time of day until a time is set into them.
const QTime kPresetTime(20, 29, 34);


// Joins a picker's date and time of day into one value with QDateTime's default time spec.
// AnimalPanelValues builds every snapshot with it, so two snapshots of untouched pickers compare
// equal.
QDateTime valueOf(const ui::DateTimePicker* p)
{
    return QDateTime(p->date(), p->time());
}

}  // namespace

// Creates every control of the animals page first and connects them only at the end, because each
// connect needs both of its widgets to exist.
void TDataManagement::BuildAnimalsPage()
{
    QWidget* p = ui::PageBody(animals_table);
    animals_grid = ui::Named(new ui::DBGrid(p), "animals_grid", {8, 8, 1150, 300});
    ui::DBGrid::Options o;
    o.recordCount = true;
    o.summary = true;
    animals_grid->setOptions(o);
    // The hatching date stands in the third column.
    animals_grid->setColumns({"bird_name", "sex", "hatched", "weight", "location", "training",
                              "model", "quota", "audio", "attributes", "photoperiod", "details"});

    ui::Label(p, nullptr, QStringLiteral("Age (days)"), {8, 320, 80, 20});
    age = ui::Named(new ui::NumLabel(p), "age", {90, 320, 70, 20});
    ui::Label(p, nullptr, QStringLiteral("Training age"), {170, 320, 90, 20});
    training = ui::Named(new ui::NumLabel(p), "training", {260, 320, 70, 20});
    allow_changes = ui::ToggleButton(p, "allow_changes", QStringLiteral("Add/Edit animal record"),
                                     false, {350, 316, 170, 28});
    update_table =
        ui::Button(p, "update_table", QStringLiteral("Commit your changes"), {540, 316, 170, 28});
    // Stays disabled until the Add/Edit toggle is pressed, and the edit box below stays hidden
    // until then; allow_changesClick keeps both in step with the toggle.
    update_table->setEnabled(false);

    edit_box = ui::Named(new QGroupBox(p), "edit_box", {8, 350, 1150, 300});
    edit_box->hide();
    QWidget* e = edit_box;
    ui::Label(e, nullptr, QStringLiteral("Bird name:"), {10, 20, 110, 20});
    name = ui::Edit(e, "name", {}, {130, 18, 150, 22});
    ui::Label(e, nullptr, QStringLiteral("Wieght:"), {10, 50, 110, 20});
    weight = ui::Edit(e, "weight", {}, {130, 48, 150, 22});
    ui::Label(e, nullptr, QStringLiteral("Model:"), {10, 80, 110, 20});
    song = ui::Edit(e, "song", {}, {130, 78, 150, 22});
    ui::Label(e, nullptr, QStringLiteral("Audio:"), {10, 110, 110, 20});
    audio = ui::Edit(e, "audio", {}, {130, 108, 150, 22});
    ui::Label(e, nullptr, QStringLiteral("Location:"), {10, 140, 110, 20});
    cage = ui::Edit(e, "cage", {}, {130, 138, 150, 22});
    ui::Label(e, nullptr, QStringLiteral("Quota:"), {10, 170, 110, 20});
    song_quota = ui::Edit(e, "song_quota", {}, {130, 168, 150, 22});
    // The same two boxes are checked by AnimalNumbersComplete before update_tableClick writes
    // anything.
    SetAnimalNumberValidators(weight, song_quota);
    ui::Label(e, nullptr, QStringLiteral("Photoperiod:"), {10, 200, 110, 20});
    photoperiod = ui::Edit(e, "photoperiod", {}, {130, 198, 150, 22});
    ui::Label(e, nullptr, QStringLiteral("Attributes:"), {10, 230, 110, 20});
    attributes = ui::Edit(e, "attributes", {}, {130, 228, 150, 22});
    ui::Label(e, nullptr, QStringLiteral("Details:"), {10, 260, 110, 20});
    bird_comments = ui::Edit(e, "bird_comments", {}, {130, 258, 400, 22});
    // Each text box is capped at a character limit taken from animaldates, so no longer text
    // reaches setField or AppendAnimal.
    song->setMaxLength(animaldates::kModelChars);
    audio->setMaxLength(animaldates::kAudioChars);
    attributes->setMaxLength(animaldates::kAttributesChars);
    photoperiod->setMaxLength(animaldates::kPhotoperiodChars);
    bird_comments->setMaxLength(animaldates::kDetailsChars);
    // Index 0 is male and 1 is female. ShowAnimalRecord picks the index from the stored sex, and
    // AnimalPanelValues and update_tableClick turn the text back into M or F.
    gender = ui::Named(new QComboBox(e), "gender");
    gender->addItems({QStringLiteral("male"), QStringLiteral("female")});
    gender->setGeometry(300, 18, 100, 22);

    ui::Label(e, nullptr, QStringLiteral("Hatching date"), {440, 20, 120, 20});
    hatched = ui::Picker(e, "hatched", ui::DateTimePicker::DateKind, {570, 18, 120, 22});
    ui::Label(e, nullptr, QStringLiteral("Training start date:"), {440, 50, 130, 20});
    trained = ui::Picker(e, "trained", ui::DateTimePicker::DateKind, {570, 48, 120, 22});
    train_time = ui::Picker(e, "train_time", ui::DateTimePicker::TimeKind, {700, 48, 120, 22});
    // All three pickers start at kPresetTime. trained and train_time later take the stored
    // training time, while hatched keeps this time of day because this file only sets its date
    // part.
    for (ui::DateTimePicker* d : {hatched, trained, train_time})
        d->SetTimePart(kPresetTime);
    // Five Now buttons are made at one spot and all start disabled. Index 0 stays beside the
    // hatching date, index 1 moves to the training row below, and indexes 2 to 4 are moved into
    // the three procedure panels by the next loop.
    for (int i = 0; i < 5; ++i) {
        const QString n = QStringLiteral("set_time%1").arg(i + 1);
        set_time[i] =
            ui::Button(e, n.toLatin1().constData(), QStringLiteral("Now"), {830, 18, 50, 24});
        set_time[i]->setEnabled(false);
    }
    set_time[1]->move(830, 48);

    // Three hidden panels, with object names Panel5 to Panel7, stack 60 pixels apart at y 90, 150
    // and 210. Each holds a procedure name prefilled with isolation, surgery or finish, its date
    // and time pickers, its Now button and its age label.
    const char* const names[] = {"isolation", "surgery", "finish"};
    for (int i = 0; i < 3; ++i) {
        Panel[i] = new QWidget(e);
        Panel[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 5));
        Panel[i]->setGeometry(440, 90 + 60 * i, 600, 50);
        Panel[i]->hide();
        const QString n = QString::number(i + 1);
        procedure[i] = ui::Edit(Panel[i], ("procedure" + n).toLatin1().constData(),
                                QLatin1String(names[i]), {0, 10, 110, 22});
        procedure_schedule[i] =
            ui::Picker(Panel[i], ("procedure" + n + "_schedule").toLatin1().constData(),
                       ui::DateTimePicker::DateKind, {130, 10, 120, 22});
        procedure_time[i] = ui::Picker(Panel[i], ("procedure" + n + "_time").toLatin1().constData(),
                                       ui::DateTimePicker::TimeKind, {260, 10, 120, 22});
        // Both pickers of a panel start at the same preset time, so copying the time of day from
        // one into the other changes nothing until the user picks a time.
        procedure_schedule[i]->SetTimePart(kPresetTime);
        procedure[i]->setMaxLength(animaldates::kProcedureChars);
        procedure_time[i]->SetTimePart(kPresetTime);
        // Reparenting puts the button inside the panel, so it hides and shows with the panel; move
        // then places it in the panel's own coordinates.
        set_time[i + 2]->setParent(Panel[i]);
        set_time[i + 2]->move(390, 8);
        procedure_age[i] =
            ui::Named(new ui::NumLabel(Panel[i]), ("procedure" + n + "_age").toLatin1().constData(),
                      {460, 12, 70, 20});
    }

    // The grid's row-shown signal reloads the panel only while browsing (see
    // animals_gridDrawColumnCell), whereas a cell click always reloads it.
    connect(animals_grid, &ui::DBGrid::cellClicked, this, &TDataManagement::animals_gridCellClick);
    connect(animals_grid, &ui::DBGrid::currentRowShown, this,
            &TDataManagement::animals_gridDrawColumnCell);
    connect(allow_changes, &QToolButton::toggled, this, &TDataManagement::allow_changesClick);
    connect(update_table, &QPushButton::clicked, this, &TDataManagement::update_tableClick);
    connect(hatched, &QDateTimeEdit::dateTimeChanged, this, &TDataManagement::hatchedClick);
    connect(trained, &QDateTimeEdit::dateTimeChanged, this, &TDataManagement::trainedClick);
    connect(train_time, &QDateTimeEdit::dateTimeChanged, this, &TDataManagement::train_timeChange);
    // Each lambda captures its own i by value, so panel i's pickers and Now button reach the
    // handlers with that index.
    for (int i = 0; i < 3; ++i) {
        connect(procedure_schedule[i], &QDateTimeEdit::dateTimeChanged, this,
                [this, i] { procedure_scheduleChange(i); });
        connect(procedure_time[i], &QDateTimeEdit::dateTimeChanged, this,
                [this, i] { procedure_timeChange(i); });
        connect(set_time[i + 2], &QPushButton::clicked, this,
                [this, i] { set_procedure_timeClick(i); });
    }
    connect(set_time[0], &QPushButton::clicked, this, &TDataManagement::set_time1Click);
    connect(set_time[1], &QPushButton::clicked, this, &TDataManagement::set_time2Click);

}

void TDataManagement::ShowAnimalRecord()
{
    // Without a DataForm, or with the birds table closed or empty, the controls keep what they
    // show and the baseline used by update_tableClick stays as it was.
    if (!DataForm)
        return;
    platform::db::Table& b = DataForm->birds;
    if (!b.active() || b.isEmpty())
        return;
    auto field = [&b](const QString& f) { return b.fieldByName(f); };
    const QDate h = ShownDate(field(QStringLiteral("hatched")));
    hatched->SetDatePart(h);
    // Age in days from hatching to today. The same number also fills age_lb on the notebook page.
    const int days = DaysBetween(h, QDate::currentDate());
    age->setValue(days);
    age_lb->setText(QString::number(days));

    // Each procedure's age is counted from h directly, so it does not depend on whether the
    // hatched picker's own signal has already run.
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        procedure[i]->setText(field(QStringLiteral("procedure") + n).asString());
        // The stored date and time of day, so an update writes back what is stored.
        const QDateTime when = ShownDateTime(field(QStringLiteral("proc") + n + "_date"));
        procedure_schedule[i]->setDateTime(QDateTime(when.date(), when.time(), Qt::UTC));
        procedure_age[i]->setValue(AgeAt(h, when.date()));
        // Only the time of day goes into the time picker. The schedule picker already holds that
        // same time, so the copy that procedure_timeChange makes leaves it unchanged.
        procedure_time[i]->SetTimePart(when.time());
    }

    const QDateTime t = ShownDateTime(field(QStringLiteral("training")));
    trained->setDateTime(QDateTime(t.date(), t.time(), Qt::UTC));
    train_time->SetTimePart(t.time());
    training->setValue(AgeAt(h, t.date()));

    audio->setText(field(QStringLiteral("audio")).asString());
    attributes->setText(field(QStringLiteral("attributes")).asString());
    photoperiod->setText(field(QStringLiteral("photoperiod")).asString());
    name->setText(field(QStringLiteral("bird_name")).asString());
    weight->setText(field(QStringLiteral("weight")).asString());
    cage->setText(field(QStringLiteral("location")).asString());
    song->setText(field(QStringLiteral("model")).asString());
    song_quota->setText(field(QStringLiteral("quota")).asString());
    bird_comments->setText(field(QStringLiteral("details")).asString());
    // Any stored sex other than M, including an empty one, selects female.
    gender->setCurrentIndex(field(QStringLiteral("sex")).asString() == QLatin1String("M") ? 0 : 1);
    // The baseline is taken last, after every control is set and after any handlers those settings
    // trigger have run. That way an untouched panel compares equal to it entry by entry.
    animalShown_ = AnimalPanelValues();
    animalShownName_ = field(QStringLiteral("bird_name")).asString();
    animalShownValid_ = true;
}

// Returns the panel as 18 column-value pairs in a fixed order: nine base columns, then the name
// and date-time of each procedure, then audio, attributes and photoperiod. update_tableClick
// compares two such lists by position, so the order must be the same on every call. hatched is a
// date only, while training and the procedure dates carry their time of day.
std::vector<std::pair<QString, QVariant>> TDataManagement::AnimalPanelValues() const
{
    std::vector<std::pair<QString, QVariant>> v = {
        {QStringLiteral("bird_name"), name->text()},
        {QStringLiteral("sex"), gender->currentText() == QLatin1String("male")
                                    ? QStringLiteral("M")
                                    : QStringLiteral("F")},
        {QStringLiteral("weight"), weight->text()},
        {QStringLiteral("location"), cage->text()},
        {QStringLiteral("model"), song->text()},
        {QStringLiteral("quota"), song_quota->text()},
        {QStringLiteral("details"), bird_comments->text()},
        {QStringLiteral("hatched"), hatched->date()},
        {QStringLiteral("training"), valueOf(trained)},
    };
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        v.emplace_back(QStringLiteral("procedure") + n, procedure[i]->text());
        v.emplace_back(QStringLiteral("proc") + n + "_date", valueOf(procedure_schedule[i]));
    }
    v.emplace_back(QStringLiteral("audio"), audio->text());
    v.emplace_back(QStringLiteral("attributes"), attributes->text());
    v.emplace_back(QStringLiteral("photoperiod"), photoperiod->text());
    return v;
}

void TDataManagement::update_tableClick()
{
    // Returns at once when there is no DataForm or when AnimalNumbersComplete refuses the weight
    // or quota boxes.
    if (!DataForm || !AnimalNumbersComplete(weight, song_quota))
        return;
    // The name is stored whole or not at all; the typed values stay to be mended.
    const QString problem = animaldates::AnimalNameProblem(name->text());
    if (!problem.isEmpty()) {
        ui::messageBox(problem, QStringLiteral("Animals"), ui::btnOk, ui::Icon::Warning);
        return;
    }
    // Counts stored rows with the typed name to choose the path: above zero edits the row under
    // the grid's cursor, and zero appends a new animal. If a shown animal's name is changed to one
    // not yet stored, the count is zero and the animal is appended as a new row.
    const int count = DataForm->RunQuery(QStringLiteral("SELECT COUNT(*) FROM animals where "
                                                        "bird_name=")
                                         + quoteText(name->text()) + QStringLiteral(";"))
                          ->field(0)
                          .asInteger();
    platform::db::Table& b = DataForm->birds;
    // The table is opened if needed, so both the edit path and the append path have an open table.
    if (!b.active())
        b.open();
    const QString sex = gender->currentText() == QLatin1String("male") ? QStringLiteral("M")
                                                                        : QStringLiteral("F");
    if (count > 0) {
        // The row under the grid's cursor takes the edits. Only the columns whose value the
        // user changed in the panel are written: a change another program made to the animal
        // since it was read stays, and a field left alone (an empty date, shown as the first
        // day of the count) is never rewritten. Before, every field of the panel was written.
        const bool panelOfThisRow =
            animalShownValid_ && !b.isEmpty()
            && b.fieldByName(QStringLiteral("bird_name")).asString() == animalShownName_;
        if (!panelOfThisRow) {
            // The panel shows another animal than the row under the cursor: nothing is written.
            TellPanelNotOfRow();
            return;
        }
        // Example: with only the weight changed from 21 to 22, the loop below finds one entry that
        // differs from the baseline and writes just the weight column.
        const auto now = AnimalPanelValues();
        b.edit();
        try {
            for (size_t i = 0; i < now.size(); ++i) {
                const auto& [column, value] = now[i];
                // Compares the QVariant at the same position in both lists; any entry left as it
                // was loaded is skipped.
                if (value == animalShown_[i].second)
                    continue;
                // Weight, location and quota go through SetTypedNumber with their text; every
                // other changed column is set from its value as it is.
                if (column == QLatin1String("weight") || column == QLatin1String("location")
                    || column == QLatin1String("quota"))
                    animaldates::SetTypedNumber(b, column, value.toString());
                else
                    b.setField(column, value);
            }
        } catch (...) {
            // Any failure while setting fields takes the row out of edit mode before the exception
            // goes on to the caller.
            b.cancel();
            throw;
        }
        try {
            b.post();
        } catch (const DbError& e) {
            // Nothing is written; the edits stay in the panel to be tried again.
            b.cancel();
            if (e.code() == kDuplicateKey) {
                // The typed name is another animal's.
                TellPanelNotOfRow();
                return;
            }
            // A value the table or the server refused (letters the column's character set
            // cannot hold, a text longer than its column, a row another program holds) is
            // told in the refusal's own words.
            ui::messageBox(QStringLiteral("The animal %1 was not changed: %2")
                               .arg(animalShownName_, e.message()),
                           QStringLiteral("Animals"), ui::btnOk, ui::Icon::Warning);
            return;
        }
        QApplication::beep();
        ui::SyncDataControls();
        // The panel shows the animal as stored now, with what other programs changed.
        if (!b.isEmpty() && b.fieldByName(QStringLiteral("bird_name")).asString() == name->text()) {
            ShowAnimalRecord();
        } else {
            // The cursor row no longer carries the typed name, so the panel is not reloaded, and
            // the values just written become the baseline for the next commit.
            animalShown_ = now;
            animalShownName_ = name->text();
        }
        return;
    }

    // A new animal.
    animaldates::NewAnimal a;
    a.name = name->text();
    a.sex = sex;
    a.hatched = hatched->date();
    a.weight = weight->text();
    a.location = cage->text();
    for (int i = 0; i < 3; ++i) {
        a.procedure[i] = procedure[i]->text();
        // Procedures and training are passed as dates only; the time of day shown in their pickers
        // does not go into the new animal.
        a.procedureDate[i] = procedure_schedule[i]->date();
    }
    a.training = trained->date();
    a.model = song->text();
    a.quota = song_quota->text();
    a.audio = audio->text();
    a.attributes = attributes->text();
    a.photoperiod = photoperiod->text();
    a.details = bird_comments->text();
    animaldates::AppendAnimal(b, a);
    QApplication::beep();
    // The cursor stands on the new animal, and the panel is what it holds: a commit right
    // after changes that animal, writing only what is changed then.
    LocateRow(b, QStringLiteral("bird_name"), a.name);
    animalShown_ = AnimalPanelValues();
    animalShownName_ = a.name;
    animalShownValid_ = true;
    ui::SyncDataControls();
}

// Used when the panel and the cursor row belong to different animals, and when a post is refused
// as a duplicate key. It gives three beeps and then an error box; the table is not changed.
void TDataManagement::TellPanelNotOfRow()
{
    for (int i = 0; i < 3; ++i)
        QApplication::beep();
    ui::messageBox(
        QStringLiteral("The active record in the table above is not the same record you "
                       "are editing. This is probably because you were ")
            + QStringLiteral("browsing the table using the back-arrow keys, which did not "
                             "properly update the Edit fields. ")
            + QStringLiteral("BRX2 now fixed this, but you need to edit the field again. "
                             "If the active record is incorrect, use the mouse to point to "
                             "the correct record in the table."),
        QStringLiteral("Error"), ui::btnOk, ui::Icon::Error);
}

void TDataManagement::allow_changesClick()
{
    // The toggle also decides, through animals_gridDrawColumnCell, whether moving along the grid
    // reloads the panel.
    const bool down = allow_changes->isChecked();
    edit_box->setVisible(down);
    update_table->setEnabled(down);
}

void TDataManagement::hatchedClick()
{
    // Only the age label follows a new hatching date; training and procedure ages are recomputed
    // when their own pickers change.
    age->setValue(DaysBetween(hatched->date(), QDate::currentDate()));
}

// Training age is AgeAt from the hatching date to the training date, using both dates only and
// ignoring the time of day.
void TDataManagement::trainedClick()
{
    training->setValue(AgeAt(hatched->date(), trained->date()));
}

// n is 0 to 2, as captured by the connect lambdas, and picks the panel whose age is shown.
void TDataManagement::procedure_scheduleChange(int n)
{
    procedure_age[n]->setValue(AgeAt(hatched->date(), procedure_schedule[n]->date()));
}

void TDataManagement::train_timeChange()
{
    // Copies the time picker's time of day into the training picker, whose date stays the same;
    // AnimalPanelValues then reads both parts from trained.
    trained->SetTimePart(train_time->time());
}

void TDataManagement::procedure_timeChange(int n)
{
    // Same for procedure n: the schedule picker, which AnimalPanelValues reads, takes its time of
    // day from the matching time picker.
    procedure_schedule[n]->SetTimePart(procedure_time[n]->time());
}

void TDataManagement::set_time1Click()
{
    // Only the date part becomes today; the hatching picker keeps its time of day.
    hatched->SetDatePart(QDate::currentDate());
}

void TDataManagement::set_time2Click()
{
    const QTime now = QTime::currentTime();
    // Today and the current time go in as UTC, the same way ShowAnimalRecord sets stored values.
    // The time picker shows the same time, so train_timeChange writes back the value already
    // there.
    trained->setDateTime(QDateTime(QDate::currentDate(), now, Qt::UTC));
    train_time->SetTimePart(now);
}

void TDataManagement::set_procedure_timeClick(int n)
{
    const QTime now = QTime::currentTime();
    // Same as set_time2Click, for procedure n's pair of pickers.
    procedure_schedule[n]->setDateTime(QDateTime(QDate::currentDate(), now, Qt::UTC));
    procedure_time[n]->SetTimePart(now);
}

void TDataManagement::animals_gridCellClick()
{
    // A click reloads the panel even while editing, which is how the panel is brought back to the
    // row under the cursor.
    ShowAnimalRecord();
}

void TDataManagement::animals_gridDrawColumnCell()
{
    // Browsing: the controls follow the grid's cursor. Editing: only a click reloads them.
    if (!allow_changes->isChecked())
        ShowAnimalRecord();
}
