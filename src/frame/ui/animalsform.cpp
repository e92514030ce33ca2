/*
 * Runs the Animals dialog over DataForm->birds. The Select Animal page shows the table in a
 * sortable, filterable grid, and the New Animal page holds one animal's fields. Each click or
 * current-row change in the grid copies that row into the New Animal fields through
 * ShowAnimalRecord. Open resets new_animal_ok, shows the requested page and runs the dialog
 * modally. OK on a page other than the first checks the name and numbers and sets new_animal_ok.
 * AddNewAnimal and ApplyAnimalToSettings write the fields' values into birds or into a settings
 * row.
 */
#include "frame/ui/animalsform.h"

#include "store/animaldates.h"
#include "store/dataform.h"
#include "frame/ui/helpcontext.h"
#include "platform/dialogs.h"
#include "platform/ui/builders.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

using animaldates::AgeAt;
using animaldates::DaysBetween;
using animaldates::ShownDate;
using animaldates::ShownDateTime;
using platform::db::DbError;
using platform::db::quoteText;

Tanimals_form* animals_form = nullptr;

// Weight takes 0 to 1000000 with up to six decimals, in standard notation and the C locale (a
// point for decimals); quota takes whole numbers from 0 to 32767. Each validator is parented to
// its field.
void SetAnimalNumberValidators(QLineEdit* weight, QLineEdit* song_quota)
{
    auto* w = new QDoubleValidator(0.0, 1000000.0, 6, weight);
    w->setNotation(QDoubleValidator::StandardNotation);
    w->setLocale(QLocale::c());
    weight->setValidator(w);
    song_quota->setValidator(new QIntValidator(0, 32767, song_quota));
}

// Returns false at the first field whose typed, non-blank text the validator does not accept,
// after showing a warning and moving focus there. Blank or untouched fields pass, and weight is
// checked before quota.
bool AnimalNumbersComplete(QLineEdit* weight, QLineEdit* song_quota)
{
    const struct {
        QLineEdit* field;
        const char* caption;
    } fields[] = {{weight, "Weight"}, {song_quota, "Quota"}};
    for (const auto& f : fields) {
        // Only what was typed is judged; a value read from the table stays as it was.
        if (!f.field->isModified() || f.field->text().trimmed().isEmpty()
            || f.field->hasAcceptableInput())
            continue;
        ui::messageBox(QStringLiteral("%1: \"%2\" is not a complete number. Please finish the "
                                      "number or leave the field empty.")
                           .arg(QLatin1String(f.caption), f.field->text()),
                       QStringLiteral("Animals"), ui::btnOk, ui::Icon::Warning);
        f.field->setFocus();
        return false;
    }
    return true;
}

// Builds both pages at fixed positions, wires the handlers and binds the grid and navigator to
// DataForm->birds, opening it first when closed. Without DataForm the grid has no data set.
Tanimals_form::Tanimals_form(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("animals_form"));
    setWindowTitle(QStringLiteral("Animals"));
    setFixedSize(1069, 618);

    datapages = ui::Named(new QTabWidget(this), "datapages", {4, 4, 1061, 560});

    // ---------------------------------------------------------- Select Animal
    select_animal = new QWidget;
    select_animal->setObjectName(QStringLiteral("select_animal"));
    datapages->addTab(select_animal, QStringLiteral("Select Animal"));
    ui::Label(
        select_animal, nullptr,
        QStringLiteral("or click on the bird you want to select or use fillter & search fields "
                       "to find it. Click Ok when done."),
        {8, 4, 800, 20});
    messages = ui::Label(select_animal, "messages",
                         QStringLiteral("Navigate with arrow & up/down keys. Click field names to "
                                        "sort. Use search after sorting"),
                         {8, 26, 800, 20});
    birds_navigator =
        ui::Named(new ui::DBNavigator(
                      {QStringLiteral("first"), QStringLiteral("last"), QStringLiteral("delete"),
                       QStringLiteral("cancel"), QStringLiteral("refresh")},
                      select_animal),
                  "birds_navigator", {8, 50, 300, 26});
    filter =
        ui::Button(select_animal, "filter", QStringLiteral("Apply filter"), {330, 48, 100, 28});
    clear_filters = ui::Button(select_animal, "clear_filters", QStringLiteral("Clear filters"),
                               {440, 48, 100, 28});
    BitBtn1 =
        ui::Button(select_animal, "BitBtn1", QStringLiteral("new animal"), {550, 48, 100, 28});
    BitBtn32 = ui::Button(select_animal, "BitBtn32", QStringLiteral("Help"), {660, 48, 100, 28});

    animals_grid = ui::Named(new ui::DBGrid(select_animal), "animals_grid", {8, 82, 1040, 440});
    ui::DBGrid::Options o;
    o.sorting = true;
    o.filterBar = true;
    o.searchBar = true;
    o.recordCount = true;
    o.summary = true;
    animals_grid->setOptions(o);
    // ShowAnimalRecord reads each of these fields, and the procedure fields besides.
    animals_grid->setColumns({"bird_name", "sex", "hatched", "weight", "location", "training",
                              "model", "quota", "audio", "attributes", "photoperiod", "details"});

    // ---------------------------------------------------------- New Animal
    new_animal = new QWidget;
    new_animal->setObjectName(QStringLiteral("new_animal"));
    datapages->addTab(new_animal, QStringLiteral("New Animal"));
    ui::Label(new_animal, nullptr, QStringLiteral("Name"), {16, 16, 90, 20});
    name = ui::Edit(new_animal, "name", {}, {110, 14, 150, 22});
    ui::Label(new_animal, nullptr, QStringLiteral("Letter & numbers only"), {270, 16, 160, 20});
    ui::Label(new_animal, nullptr, QStringLiteral("Gender"), {16, 46, 90, 20});
    gender = ui::Named(new QComboBox(new_animal), "gender");
    gender->addItems({QStringLiteral("male"), QStringLiteral("female")});
    gender->setGeometry(110, 44, 150, 22);
    ui::Label(new_animal, nullptr, QStringLiteral("Weight"), {16, 76, 90, 20});
    weight = ui::Edit(new_animal, "weight", {}, {110, 74, 150, 22});
    ui::Label(new_animal, nullptr, QStringLiteral("Location"), {16, 106, 90, 20});
    cage = ui::Edit(new_animal, "cage", {}, {110, 104, 150, 22});
    ui::Label(new_animal, nullptr, QStringLiteral("Quota"), {16, 136, 90, 20});
    song_quota = ui::Edit(new_animal, "song_quota", {}, {110, 134, 150, 22});
    SetAnimalNumberValidators(weight, song_quota);
    ui::Label(new_animal, nullptr, QStringLiteral("Model"), {16, 166, 90, 20});
    song = ui::Edit(new_animal, "song", {}, {110, 164, 150, 22});
    ui::Label(new_animal, nullptr, QStringLiteral("Audio"), {16, 196, 90, 20});
    audio = ui::Edit(new_animal, "audio", {}, {110, 194, 150, 22});
    ui::Label(new_animal, nullptr, QStringLiteral("Attributes"), {16, 226, 90, 20});
    attributes = ui::Edit(new_animal, "attributes", {}, {110, 224, 150, 22});
    ui::Label(new_animal, nullptr, QStringLiteral("Photoperiod"), {16, 256, 90, 20});
    photoperiod = ui::Edit(new_animal, "photoperiod", {}, {110, 254, 150, 22});
    ui::Label(new_animal, nullptr, QStringLiteral("Details"), {16, 286, 90, 20});
    bird_comments = ui::Edit(new_animal, "bird_comments", {}, {110, 284, 400, 22});

    // The text fields are capped at the animaldates lengths. The name has no cap here and is
    // judged by AnimalNameProblem when OK is pressed on this page.
    song->setMaxLength(animaldates::kModelChars);
    audio->setMaxLength(animaldates::kAudioChars);
    attributes->setMaxLength(animaldates::kAttributesChars);
    photoperiod->setMaxLength(animaldates::kPhotoperiodChars);
    bird_comments->setMaxLength(animaldates::kDetailsChars);
    ui::Label(new_animal, nullptr, QStringLiteral("Hatched"), {480, 16, 90, 20});
    hatched = ui::Picker(new_animal, "hatched", ui::DateTimePicker::DateKind, {580, 14, 120, 22});
    set_time1 = ui::Button(new_animal, "set_time1", QStringLiteral("Now"), {710, 12, 50, 24});
    ui::Label(new_animal, nullptr, QStringLiteral("Age (days)"), {780, 16, 80, 20});
    // Days from hatching to today, set by ShowAnimalRecord and by the first Now button.
    age = ui::Named(new ui::NumLabel(new_animal), "age", {870, 16, 60, 20});

    ui::Label(new_animal, nullptr, QStringLiteral("Training age"), {480, 56, 90, 20});
    training = ui::Edit(new_animal, "training", {}, {580, 54, 60, 22});
    // Training age in days from hatching, from -36500 to 36500; trainingChange turns it into the
    // trained date.
    training->setValidator(new QIntValidator(-36500, 36500, training));
    ui::Label(new_animal, nullptr, QStringLiteral("Training"), {480, 86, 90, 20});
    trained = ui::Picker(new_animal, "trained", ui::DateTimePicker::DateKind, {580, 84, 120, 22});
    train_time =
        ui::Picker(new_animal, "train_time", ui::DateTimePicker::TimeKind, {710, 84, 120, 22});
    set_time2 = ui::Button(new_animal, "set_time2", QStringLiteral("Now"), {840, 82, 50, 24});

    procedure1 =
        ui::Edit(new_animal, "procedure1", QStringLiteral("isolation"), {480, 124, 90, 22});
    procedure1_schedule = ui::Picker(new_animal, "procedure1_schedule",
                                     ui::DateTimePicker::DateKind, {580, 124, 120, 22});
    procedure1_time = ui::Picker(new_animal, "procedure1_time", ui::DateTimePicker::TimeKind,
                                 {710, 124, 120, 22});
    set_time3 = ui::Button(new_animal, "set_time3", QStringLiteral("Now"), {840, 122, 50, 24});
    procedure1_age = ui::Named(new ui::NumLabel(new_animal), "procedure1_age", {900, 126, 60, 20});

    procedure2 = ui::Edit(new_animal, "procedure2", {}, {480, 164, 90, 22});
    for (QLineEdit* p : {procedure1, procedure2})
        p->setMaxLength(animaldates::kProcedureChars);
    procedure2_schedule = ui::Picker(new_animal, "procedure2_schedule",
                                     ui::DateTimePicker::DateKind, {580, 164, 120, 22});
    procedure2_time = ui::Picker(new_animal, "procedure2_time", ui::DateTimePicker::TimeKind,
                                 {710, 164, 120, 22});
    set_time4 = ui::Button(new_animal, "set_time4", QStringLiteral("Now"), {840, 162, 50, 24});
    procedure2_age = ui::Named(new ui::NumLabel(new_animal), "procedure2_age", {900, 166, 60, 20});

    // ---------------------------------------------------------- below the pages
    ui::Label(this, nullptr, QStringLiteral("Selected bird"), {12, 578, 90, 20});
    name_view = ui::Edit(this, "name_view", {}, {110, 576, 160, 22});
    // A read-only mirror of the name field, kept up to date by nameChange.
    name_view->setReadOnly(true);
    OKBtn = ui::Button(this, "OKBtn", QStringLiteral("OK"), {760, 574, 90, 30});
    OKBtn->setDefault(true);
    OKBtn->setAutoDefault(true);
    CancelBtn = ui::Button(this, "CancelBtn", QStringLiteral("Cancel"), {860, 574, 90, 30});
    BitBtn17 = ui::Button(this, "BitBtn17", QStringLiteral("Help"), {960, 574, 90, 30});

    connect(animals_grid, &ui::DBGrid::cellClicked, this, &Tanimals_form::animals_gridCellClick);
    connect(animals_grid, &ui::DBGrid::currentRowShown, this,
            &Tanimals_form::animals_gridDrawColumnCell);
    connect(animals_grid, &ui::DBGrid::titleClicked, this, &Tanimals_form::animals_gridTitleClick);
    connect(filter, &QPushButton::clicked, this, &Tanimals_form::filterClick);
    connect(clear_filters, &QPushButton::clicked, this, &Tanimals_form::clear_filtersClick);
    connect(BitBtn1, &QPushButton::clicked, this, &Tanimals_form::BitBtn1Click);
    connect(name, &QLineEdit::textChanged, this, &Tanimals_form::nameChange);
    connect(training, &QLineEdit::textChanged, this, &Tanimals_form::trainingChange);
    connect(set_time1, &QPushButton::clicked, this, &Tanimals_form::set_time1Click);
    connect(set_time2, &QPushButton::clicked, this, &Tanimals_form::set_time2Click);
    connect(set_time3, &QPushButton::clicked, this, &Tanimals_form::set_time3Click);
    connect(set_time4, &QPushButton::clicked, this, &Tanimals_form::set_time4Click);
    connect(OKBtn, &QPushButton::clicked, this, &Tanimals_form::OKBtnClick);
    // Cancel closes with no checks; new_animal_ok stays false because Open reset it.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn17, &QPushButton::clicked, this, &Tanimals_form::BitBtn17Click);

    if (DataForm) {
        if (!DataForm->birds.active())
            DataForm->birds.open();
        animals_grid->setDataSet(&DataForm->birds);
        birds_navigator->setDataSet(&DataForm->birds);
    }
}

void Tanimals_form::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The grid is synced each time the dialog is shown, not only at construction.
    animals_grid->Sync();
}

// Page 0 is Select Animal and page 1 is New Animal, in the order the tabs were added; the return
// is the dialog's modal result.
int Tanimals_form::Open(int page)
{
    new_animal_ok = false;
    datapages->setCurrentIndex(page);
    return ui::execModal(this);
}

// Copies the current birds row into the New Animal fields; nothing happens without DataForm or on
// a closed or empty table. Missing or zero dates show as day zero, so a row with no hatching date
// gives an age counted from day zero.
void Tanimals_form::ShowAnimalRecord()
{
    if (!DataForm)
        return;
    platform::db::Table& b = DataForm->birds;
    if (!b.active() || b.isEmpty())
        return;
    auto field = [&b](const char* f) { return b.fieldByName(QLatin1String(f)); };
    const QDate today = QDate::currentDate();

    const QDate h = ShownDate(field("hatched"));
    hatched->SetDatePart(h);
    // The age is not clamped: a hatching date 5 days ahead shows -5, while the procedure and
    // training ages below never go under 0.
    age->setValue(DaysBetween(h, today));

    procedure1->setText(field("procedure1").asString());
    const QDateTime p1 = ShownDateTime(field("proc1_date"));
    procedure1_schedule->SetDatePart(p1.date());
    // A procedure 30 days after hatching shows 30; one before hatching shows 0.
    procedure1_age->setValue(AgeAt(h, p1.date()));
    procedure1_time->SetTimePart(p1.time());

    procedure2->setText(field("procedure2").asString());
    const QDateTime p2 = ShownDateTime(field("proc2_date"));
    procedure2_schedule->SetDatePart(p2.date());
    procedure2_time->SetTimePart(p2.time());
    procedure2_age->setValue(AgeAt(h, p2.date()));

    const QDateTime t = ShownDateTime(field("training"));
    trained->SetDatePart(t.date());
    train_time->SetTimePart(t.time());
    // A training date before hatching shows 0; the change handler then sets `trained` from
    // the hatching date and the age shown (also when the text stays as it was).
    const QString trainingAge = QString::number(AgeAt(h, t.date()));
    if (training->text() == trainingAge)
        trainingChange();
    else
        training->setText(trainingAge);

    audio->setText(field("audio").asString());
    attributes->setText(field("attributes").asString());
    photoperiod->setText(field("photoperiod").asString());
    name->setText(field("bird_name").asString());
    // Any value but M, an empty one included, selects female.
    gender->setCurrentIndex(field("sex").asString() == QLatin1String("M") ? 0 : 1);
    weight->setText(field("weight").asString());
    cage->setText(field("location").asString());
    song->setText(field("model").asString());
    song_quota->setText(field("quota").asString());
    bird_comments->setText(field("details").asString());
}

// Adds the typed animal only when no animals row has exactly that bird_name. A duplicate returns
// with no message and no beep, so the beep after AppendAnimal is the only sign of success.
void Tanimals_form::AddNewAnimal()
{
    if (!DataForm)
        return;
    if (DataForm->RunQuery(QStringLiteral("SELECT COUNT(*) FROM animals where bird_name=")
                           + quoteText(name->text()) + QStringLiteral(";"))
            ->field(0)
            .asInteger()
        != 0)
        return;
    platform::db::Table& b = DataForm->birds;
    if (!b.active())
        b.open();
    animaldates::NewAnimal a;
    a.name = name->text();
    // The choice is stored as M or F, the letters ShowAnimalRecord maps back.
    a.sex = gender->currentText() == QLatin1String("male") ? QStringLiteral("M") : QStringLiteral("F");
    a.hatched = hatched->date();
    a.weight = weight->text();
    a.location = cage->text();
    a.procedure[0] = procedure1->text();
    a.procedureDate[0] = procedure1_schedule->date();
    a.procedure[1] = procedure2->text();
    a.procedureDate[1] = procedure2_schedule->date();
    a.training = trained->date();
    a.model = song->text();
    a.quota = song_quota->text();
    a.audio = audio->text();
    a.attributes = attributes->text();
    a.photoperiod = photoperiod->text();
    a.details = bird_comments->text();
    animaldates::AppendAnimal(b, a);
    QApplication::beep();
}

// Writes the form's name, hatching and training dates, quota and syllable table name into row
// `row` of the settings table, counted from 1. For a name b109 the syllable table is syll_b109.
void Tanimals_form::ApplyAnimalToSettings(int row)
{
    if (!DataForm)
        return;
    platform::db::Table& s = DataForm->settings;
    if (!s.active())
        s.open();
    // A row past the count gets one more look after a refresh, then throws DbError; a row already
    // in range skips the refresh.
    if (row < 1 || row > s.recordCount()) {
        s.refresh();
        if (row < 1 || row > s.recordCount())
            throw DbError(QStringLiteral("The settings table %1 has no row %2.")
                              .arg(s.tableName())
                              .arg(row));
    }
    bool ok = false;
    // A blank or non-numeric quota is stored as 0; surrounding blanks are dropped, so " 250 "
    // stores 250.
    int quota = song_quota->text().trimmed().toInt(&ok);
    if (!ok)
        quota = 0;
    s.setRecNo(row);
    s.edit();
    try {
        s.setField(QStringLiteral("bird_ID"), name->text());
        s.setField(QStringLiteral("hatching_date"), hatched->date());
        s.setField(QStringLiteral("start_training"), trained->date());
        s.setField(QStringLiteral("song_quota"), quota);
        s.setField(QStringLiteral("syllable_table"), QStringLiteral("syll_") + name->text());
        s.post();
    } catch (...) {
        // The row leaves edit mode before the error goes on, so fields already set in this edit
        // are dropped.
        s.cancel();
        throw;
    }
}

void Tanimals_form::animals_gridCellClick()
{
    // A cell click enables OK and fills the New Animal page from the grid's current row.
    OKBtn->setEnabled(true);
    ShowAnimalRecord();
}

void Tanimals_form::animals_gridDrawColumnCell()
{
    // Each time the grid shows a current row, the New Animal fields follow it, replacing what was
    // typed there.
    ShowAnimalRecord();
}

void Tanimals_form::animals_gridTitleClick()
{
    messages->setText(QStringLiteral("Click field name above to sort, then search (case "
                                     "sensitive). To filter click 'enter', then 'Apply filter'."));
}

void Tanimals_form::filterClick()
{
    animals_grid->ApplyFilter();
}

void Tanimals_form::clear_filtersClick()
{
    // Filters are cleared and then applied, so the grid drops the former filter.
    animals_grid->ClearFilters();
    animals_grid->ApplyFilter();
}

void Tanimals_form::BitBtn1Click()
{
    // Only switches to the New Animal page; nothing is written until AddNewAnimal runs.
    datapages->setCurrentWidget(new_animal);
}

void Tanimals_form::nameChange()
{
    // Underscores and hyphens are dropped, so typing bird_10-a leaves bird10a. setText runs this
    // handler again, and that second run fills name_view.
    QString t = name->text();
    t.remove('_');
    t.remove('-');
    if (t != name->text()) {
        name->setText(t); // runs this handler again with the clean text
        return;
    }
    name_view->setText(t);
}

// The trained date is the hatching date plus the typed days, and a blank or non-numeric entry
// counts as 0. For example, 45 with hatching on day d sets day d+45.
void Tanimals_form::trainingChange()
{
    bool ok = false;
    int days = training->text().trimmed().toInt(&ok);
    if (!ok)
        days = 0;
    trained->SetDatePart(hatched->date().addDays(days));
}

void Tanimals_form::set_time1Click()
{
    hatched->SetDatePart(QDate::currentDate());
    // The age is set here because otherwise only ShowAnimalRecord computes it; the trained date
    // stays where it was.
    age->setValue(0);
}

// Both the date part and the time part take the present moment; the training age field keeps its
// text.
void Tanimals_form::set_time2Click()
{
    trained->SetDatePart(QDate::currentDate());
    train_time->SetTimePart(QTime::currentTime());
}

void Tanimals_form::set_time3Click()
{
    procedure1_schedule->SetDatePart(QDate::currentDate());
    procedure1_time->SetTimePart(QTime::currentTime());
}

void Tanimals_form::set_time4Click()
{
    procedure2_schedule->SetDatePart(QDate::currentDate());
    procedure2_time->SetTimePart(QTime::currentTime());
}

void Tanimals_form::OKBtnClick()
{
    // On the Select Animal page OK accepts at once; on any other page the name and numbers are
    // checked first, and a problem keeps the dialog open.
    if (datapages->currentIndex() != 0) {
        // A new animal's name is stored whole or not at all: the form stays open to mend it.
        const QString problem = animaldates::AnimalNameProblem(name->text());
        if (!problem.isEmpty()) {
            ui::messageBox(problem, QStringLiteral("Animals"), ui::btnOk, ui::Icon::Warning);
            return;
        }
        // The new animal is added after the dialog closes: its numbers must be whole first.
        if (!AnimalNumbersComplete(weight, song_quota))
            return;
        // Only this path sets new_animal_ok, which shows that the New Animal fields passed the
        // checks.
        new_animal_ok = true;
    }
    accept();
}

void Tanimals_form::BitBtn17Click()
{
    ShowHelpContext(500);
}
