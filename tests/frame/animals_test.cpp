/*
 * Tests the animals form against a test database that starts with three birds. The fixture writes
 * those rows straight into the animals table over the admin connection, refreshes the shared birds
 * table and only then builds the form, so its grid opens on them. Each test drives the widgets by
 * selecting grid rows, typing or clicking, then checks both the widgets and the stored rows.
 * Dialogs are scripted: DialogScript collects the texts shown and supplies the answers, so a test
 * clears it before a step and reads it afterwards.
 */
#include "store/dataform.h"
#include "frame/ui/animalsform.h"
#include "frame/ui/datamanagement.h"
#include "platform/dialogs.h"
#include "support/testdb.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <gtest/gtest.h>

using platform::db::DbError;
using platform::db::quoteText;

namespace {

class AnimalsTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        gateway();
        // Taken once, so every expected date is counted from the same day the rows were written
        // with.
        today_ = QDate::currentDate();
        // R1 hatched 10 days ago, trained 5 days later at 14:30; R2 hatches tomorrow; R3
        // hatched today with a training date before it.
        addAnimal("R1", today_.addDays(-10), "M", QDateTime(today_.addDays(-5), QTime(14, 30)),
                  "25.5", "7", "tutor1", "12", "first bird");
        // R2's training at midnight today falls before its hatch day tomorrow; the cases below
        // expect training 0 and the trained date moved to the hatch day.
        addAnimal("R2", today_.addDays(1), "F", QDateTime(today_, QTime(0, 0)), "20", "3", "t2",
                  "0", "");
        addAnimal("R3", today_, "M", QDateTime(today_.addDays(-4), QTime(9, 0)), "18", "1", "t3",
                  "5", "");
        // The rows were written outside the birds table, so it is refreshed before the form that
        // shows it is built.
        gateway().birds.refresh();
        form_ = std::make_unique<Tanimals_form>();
    }
    void TearDown() override
    {
        // The form goes first, while the database set up by the base fixture still exists.
        form_.reset();
        DbTest::TearDown();
    }
    void addAnimal(const QString& name, const QDate& hatched, const QString& sex,
                   const QDateTime& training, const QString& weight, const QString& location,
                   const QString& model, const QString& quota, const QString& details)
    {
        // Weight, location and quota are spliced in unquoted and must be numeric text; the text
        // fields go through quoteText. proc1_date is the hatch date plus 3 days at 08:15, so R1's
        // procedure 1 falls 7 days ago at age 3.
        admin().exec("INSERT INTO animals (bird_name, sex, hatched, weight, location, training, "
                     "model, quota, details, proc1_date) VALUES ("
                     + quoteText(name) + "," + quoteText(sex) + ",'" + platform::db::sqlDate(hatched)
                     + "'," + weight + "," + location + ",'"
                     + platform::db::sqlDateTime(training) + "'," + quoteText(model) + "," + quota
                     + "," + quoteText(details) + ",'" + platform::db::sqlDate(hatched.addDays(3))
                     + " 08:15:00')");
    }
    // Returns -1 when no visible row holds the name.
    int rowOf(ui::DBGrid* grid, const QString& name)
    {
        for (int r = 0; r < grid->VisibleRows(); ++r)
            if (grid->CellText(r, "bird_name") == name)
                return r;
        return -1;
    }
    // The CAST makes numbers and dates come back as text, so a weight reads "0.5" and a hatch date
    // reads "2024-01-15".
    QString animalField(const QString& name, const QString& field)
    {
        return admin()
            .scalar("SELECT CAST(" + platform::db::quoteIdentifier(field)
                    + " AS CHAR) FROM animals WHERE bird_name=" + quoteText(name))
            .toString();
    }

    QDate today_;
    std::unique_ptr<Tanimals_form> form_;
};

TEST_F(AnimalsTest, WindowLayout)
{
    Tanimals_form& f = *form_;
    EXPECT_EQ(f.windowTitle(), "Animals");
    EXPECT_EQ(f.size(), QSize(1069, 618));
    EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(f.windowFlags() & Qt::WindowCloseButtonHint);
    ASSERT_EQ(f.datapages->count(), 2);
    EXPECT_EQ(f.datapages->tabText(0), "Select Animal");
    EXPECT_EQ(f.datapages->tabText(1), "New Animal");
    EXPECT_TRUE(f.OKBtn->isDefault());
    EXPECT_TRUE(f.name_view->isReadOnly());
    EXPECT_EQ(f.procedure1->text(), "isolation");
    EXPECT_EQ(f.gender->count(), 2);
    EXPECT_FALSE(f.new_animal_ok);
    for (const char* b : {"first", "last", "delete", "cancel", "refresh"})
        EXPECT_NE(f.birds_navigator->button(b), nullptr) << b;
    // "next" is not among the navigator's buttons, so the lookup yields null.
    EXPECT_EQ(f.birds_navigator->button("next"), nullptr);
    EXPECT_EQ(f.animals_grid->VisibleRows(), 3);
    // Columns in their order.
    QHeaderView* h = f.animals_grid->view()->horizontalHeader();
    auto* m = f.animals_grid->link()->model();
    EXPECT_EQ(m->fieldName(h->logicalIndex(0)), "bird_name");
    EXPECT_EQ(m->fieldName(h->logicalIndex(2)), "hatched");
    // proc1_date is loaded into the model but its column is hidden; it feeds the procedure 1
    // widgets instead.
    EXPECT_TRUE(h->isSectionHidden(m->fieldColumn("proc1_date")));
}

// Age counts days from hatching to today and training counts days from hatching to training. R3
// was trained 4 days before it hatched, so its training shows 0 and trained moves to its hatch
// day.
TEST_F(AnimalsTest, ShowsTheCurrentAnimalWithItsAges)
{
    Tanimals_form& f = *form_;
    struct Case {
        const char* name;
        int age;
        const char* training;
        QDate trained;
    } cases[] = {
        {"R1", 10, "5", today_.addDays(-5)},
        {"R2", -1, "0", today_.addDays(1)}, // training before hatching: 0, moved to the hatch day
        {"R3", 0, "0", today_},
    };
    for (const Case& c : cases) {
        f.animals_grid->SelectRow(rowOf(f.animals_grid, c.name));
        EXPECT_EQ(gateway().birds.fieldByName("bird_name").asString(), c.name);
        EXPECT_EQ(f.name->text(), c.name);
        EXPECT_EQ(f.name_view->text(), c.name);
        EXPECT_EQ(f.age->value(), c.age) << c.name;
        EXPECT_EQ(f.training->text(), c.training) << c.name;
        EXPECT_EQ(f.trained->date(), c.trained) << c.name;
    }
    f.animals_grid->SelectRow(rowOf(f.animals_grid, "R1"));
    EXPECT_EQ(f.gender->currentText(), "male");
    EXPECT_EQ(f.weight->text(), "25.5");
    EXPECT_EQ(f.cage->text(), "7");
    EXPECT_EQ(f.song->text(), "tutor1");
    EXPECT_EQ(f.song_quota->text(), "12");
    EXPECT_EQ(f.bird_comments->text(), "first bird");
    EXPECT_EQ(f.train_time->time(), QTime(14, 30));
    // R1 hatched 10 days ago, and its proc1_date lies 3 days later, 7 days ago, which gives
    // procedure1_age 3.
    EXPECT_EQ(f.procedure1_schedule->date(), today_.addDays(-7));
    EXPECT_EQ(f.procedure1_time->time(), QTime(8, 15));
    EXPECT_EQ(f.procedure1_age->value(), 3);
    // The title click explains sorting and searching.
    emit f.animals_grid->titleClicked(0);
    EXPECT_TRUE(f.messages->text().startsWith("Click field name above to sort"));
}

TEST_F(AnimalsTest, TypedFieldsFollowTheirRules)
{
    Tanimals_form& f = *form_;
    f.name->setText("R_1-0_9");
    // Underscores and hyphens are dropped from the name, and name_view follows it.
    EXPECT_EQ(f.name->text(), "R109");
    EXPECT_EQ(f.name_view->text(), "R109");
    f.hatched->SetDatePart(QDate(2024, 3, 1));
    f.training->setText("-5");
    // Training is an offset from the hatch date: 2024-03-01 minus 5 days is 2024-02-25.
    EXPECT_EQ(f.trained->date(), QDate(2024, 2, 25));
    f.training->setText("twelve");
    // Text that is no number counts as 0, which puts trained on the hatch date.
    EXPECT_EQ(f.trained->date(), QDate(2024, 3, 1));
    // set_time1 sets the hatch date to today, so the age drops to 0.
    f.set_time1->click();
    EXPECT_EQ(f.hatched->date(), today_);
    EXPECT_EQ(f.age->value(), 0);
}

// Types text into a field key by key, as the user does.
void typeKeys(QLineEdit* field, const QString& text)
{
    for (QChar c : text) {
        // The key code is 0 and only the text is carried, so whatever filters the field sees the
        // character itself; no release event is sent.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

TEST_F(AnimalsTest, NumberFieldsTakeOnlyNumbersAsTheyAreTyped)
{
    Tanimals_form& f = *form_;
    const struct {
        QLineEdit* field;
        const char* typed;
        const char* kept;
    } cases[] = {
        {f.weight, "heavy", ""},   {f.weight, "12.5g", "12.5"}, {f.weight, "-3", "3"},
        {f.song_quota, "7x", "7"}, {f.song_quota, "-2", "2"},   {f.song_quota, "2.5", "25"},
        {f.training, "-5", "-5"},  {f.training, "twelve", ""},  {f.name, "R 12", "R 12"},
    };
    for (const auto& c : cases) {
        c.field->clear();
        typeKeys(c.field, QLatin1String(c.typed));
        EXPECT_EQ(c.field->text(), c.kept) << c.field->objectName().toStdString() << " " << c.typed;
    }
}

TEST_F(AnimalsTest, OkWaitsForAnUnfinishedNumber)
{
    Tanimals_form& f = *form_;
    // BitBtn1 switches to the New Animal page.
    f.BitBtn1->click();
    f.name->setText("R40");
    // A quota beyond its column can be typed (it may be on its way to a smaller number), but
    // OK names the field and leaves the dialog open.
    f.song_quota->clear();
    typeKeys(f.song_quota, "40000");
    ui::DialogScript::clear();
    f.OKBtn->click();
    ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
    EXPECT_TRUE(ui::DialogScript::shownTexts()[0].startsWith("Quota: \"40000\""));
    EXPECT_NE(f.result(), QDialog::Accepted);
    EXPECT_FALSE(f.new_animal_ok);

    f.song_quota->clear();
    typeKeys(f.song_quota, "40");
    f.weight->clear();
    // A lone "." passes the key filter but is no number yet, so OK refuses it.
    typeKeys(f.weight, ".");
    f.OKBtn->click();
    EXPECT_TRUE(ui::DialogScript::shownTexts().last().startsWith("Weight: \".\""));
    EXPECT_FALSE(f.new_animal_ok);

    // Typing "5" after the point makes ".5", which is stored as 0.5.
    typeKeys(f.weight, "5");
    f.OKBtn->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_TRUE(f.new_animal_ok);
    f.AddNewAnimal();
    EXPECT_EQ(animalField("R40", "weight"), "0.5");
    EXPECT_EQ(animalField("R40", "quota"), "40");
}

TEST_F(AnimalsTest, OkOnTheNewAnimalPageMarksANewAnimalForTheRestOfTheRun)
{
    Tanimals_form& f = *form_;
    // OK on the Select Animal page accepts the dialog without marking a new animal.
    f.OKBtn->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_FALSE(f.new_animal_ok);
    f.BitBtn1->click();
    EXPECT_EQ(f.datapages->currentWidget(), f.new_animal);
    f.OKBtn->click();
    EXPECT_TRUE(f.new_animal_ok);
    f.datapages->setCurrentIndex(0);
    f.CancelBtn->click();
    EXPECT_EQ(f.result(), QDialog::Rejected);
    // Cancel closes the dialog but leaves the flag set by the earlier OK.
    EXPECT_TRUE(f.new_animal_ok);
}

TEST_F(AnimalsTest, ANewAnimalsNameMustFitTheTables)
{
    Tanimals_form& f = *form_;
    f.BitBtn1->click();
    f.name->setText("Bird123456x");
    ui::DialogScript::clear();
    f.OKBtn->click();
    // The form stays with the typed name, for it to be mended.
    EXPECT_EQ(ui::DialogScript::shownTexts(),
              QStringList({"The animal name \"Bird123456x\" has 11 characters, more than the 10 "
                           "its column holds."}));
    EXPECT_FALSE(f.new_animal_ok);
    EXPECT_NE(f.result(), QDialog::Accepted);
    // AddNewAnimal does not check the name again, and the database refuses the row, so the count
    // stays 3.
    EXPECT_THROW(f.AddNewAnimal(), DbError);
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM animals").toInt(), 3);

    f.name->setText("Bird123456");
    f.OKBtn->click();
    EXPECT_TRUE(f.new_animal_ok);
    f.AddNewAnimal();
    EXPECT_EQ(animalField("Bird123456", "bird_name"), "Bird123456");
}

TEST_F(AnimalsTest, ANewAnimalsNameStaysOneFolderName)
{
    // An animal's name becomes part of folder and file names: it holds no "/", "\" or NUL
    // and is not "." or "..".
    Tanimals_form& f = *form_;
    struct Case {
        QString name;
        QString shown;  // the message, "" when the name is taken
    };
    const QString part = QStringLiteral(", which cannot be part of a folder or file name.");
    const Case cases[] = {
        {"a/b", "The animal name \"a/b\" holds \"/\"" + part},
        {"../x", "The animal name \"../x\" holds \"/\"" + part},
        {"a\\b", "The animal name \"a\\b\" holds \"\\\"" + part},
        {QStringLiteral("a") + QChar(0) + "b",
         "The animal name \"a?b\" holds a NUL character" + part},
        {"..", "The animal name \"..\" stands for a folder step and cannot name an animal's "
               "folder."},
        {".", "The animal name \".\" stands for a folder step and cannot name an animal's "
              "folder."},
        {"...", ""},
        {"R.12", ""},
        {"O'Neil 2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The flag and the result outlast a single OK, so both are reset to give every case a
        // fresh start.
        f.new_animal_ok = false;
        f.setResult(0);
        f.datapages->setCurrentIndex(0);
        f.BitBtn1->click();
        f.name->setText(c.name);
        ui::DialogScript::clear();
        f.OKBtn->click();
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty());
            EXPECT_TRUE(f.new_animal_ok);
            EXPECT_EQ(f.result(), QDialog::Accepted);
            f.AddNewAnimal();
            EXPECT_EQ(animalField(c.name, "bird_name"), c.name);
        } else {
            // The form stays with the typed name, for it to be mended; nothing is added.
            EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList{c.shown});
            EXPECT_FALSE(f.new_animal_ok);
            EXPECT_NE(f.result(), QDialog::Accepted);
            EXPECT_EQ(f.name->text(), c.name);
            EXPECT_THROW(f.AddNewAnimal(), DbError);
        }
    }
    // 3 starting rows plus the 3 accepted names: "...", "R.12" and "O'Neil 2".
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM animals").toInt(), 6);
}

TEST_F(AnimalsTest, AddNewAnimal)
{
    Tanimals_form& f = *form_;
    f.name->setText("O'Neil");
    f.gender->setCurrentIndex(1);
    f.hatched->SetDatePart(QDate(2024, 1, 15));
    f.trained->SetDatePart(QDate(2024, 2, 20));
    f.train_time->SetTimePart(QTime(11, 11));
    f.weight->setText("14.25");
    f.cage->setText("12");
    f.song->setText("R1");
    f.song_quota->setText("30");
    f.audio->setText("mic 2");
    f.bird_comments->setText("new one");
    // AddNewAnimal reads the widgets directly; OK is not needed for it to write.
    f.AddNewAnimal();
    // Gender index 1 is stored as "F".
    EXPECT_EQ(animalField("O'Neil", "sex"), "F");
    EXPECT_EQ(animalField("O'Neil", "hatched"), "2024-01-15");
    // The training time set to 11:11 is not stored; the column keeps midnight.
    EXPECT_EQ(animalField("O'Neil", "training"), "2024-02-20 00:00:00");
    EXPECT_EQ(animalField("O'Neil", "weight"), "14.25");
    EXPECT_EQ(animalField("O'Neil", "location"), "12");
    EXPECT_EQ(animalField("O'Neil", "quota"), "30");
    // procedure1 takes the form's default text "isolation".
    EXPECT_EQ(animalField("O'Neil", "procedure1"), "isolation");
    EXPECT_EQ(animalField("O'Neil", "procedure3"), "");
    EXPECT_EQ(animalField("O'Neil", "details"), "new one");

    // A name that exists: nothing is written.
    f.bird_comments->setText("changed");
    // A second add with the same name raises no error and leaves the first row as it was.
    f.AddNewAnimal();
    EXPECT_EQ(animalField("O'Neil", "details"), "new one");
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM animals").toInt(), 4);

    // A weight that is no number: the error goes on, nothing is written, no half row stays.
    f.name->setText("R77");
    f.weight->setText("heavy");
    EXPECT_THROW(f.AddNewAnimal(), DbError);
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM animals").toInt(), 4);
    // After the failed insert the birds table is back in Browse state rather than left editing.
    EXPECT_EQ(gateway().birds.state(), platform::db::Table::State::Browse);
}

TEST_F(AnimalsTest, ApplyAnimalToSettings)
{
    Tanimals_form& f = *form_;
    f.animals_grid->SelectRow(rowOf(f.animals_grid, "R1"));
    // Copies the current bird into the settings row with num=3; the syllable table name is "syll_"
    // followed by the bird's name.
    f.ApplyAnimalToSettings(3);
    auto setting = [this](const char* key) {
        return admin()
            .scalar(QStringLiteral("SELECT CAST(%1 AS CHAR) FROM settings WHERE num=3").arg(key))
            .toString();
    };
    EXPECT_EQ(setting("bird_ID"), "R1");
    EXPECT_EQ(setting("hatching_date"), platform::db::sqlDate(today_.addDays(-10)));
    EXPECT_EQ(setting("start_training"), platform::db::sqlDate(today_.addDays(-5)));
    EXPECT_EQ(setting("song_quota"), "12");
    EXPECT_EQ(setting("syllable_table"), "syll_R1");
    f.song_quota->setText("many");
    f.ApplyAnimalToSettings(3);
    // A quota that is no number is written as 0.
    EXPECT_EQ(setting("song_quota"), "0");
    // A row the table does not have is refused, not replaced by another.
    EXPECT_THROW(f.ApplyAnimalToSettings(99), DbError);
    EXPECT_THROW(f.ApplyAnimalToSettings(0), DbError);
    // The refused calls added no settings row, so R1 still appears in just one.
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM settings WHERE bird_ID='R1'").toInt(), 1);
}

TEST_F(AnimalsTest, FilterSortAndSearchAreSharedWithTheDataManagementPage)
{
    Tanimals_form& f = *form_;
    TDataManagement w;
    // The filter "f" matches the stored "F".
    f.animals_grid->filterEdit("sex")->setText("f");
    f.filter->click();
    EXPECT_EQ(f.animals_grid->VisibleRows(), 1);
    EXPECT_EQ(f.animals_grid->CellText(0, "bird_name"), "R2");
    // The data management window reads the same birds table, so it sees the filter too.
    EXPECT_EQ(w.animals_grid->VisibleRows(), 1); // one table component, one filter
    f.clear_filters->click();
    EXPECT_EQ(f.animals_grid->VisibleRows(), 3);
    f.animals_grid->filterEdit("weight")->setText(">19");
    f.animals_grid->ApplyFilter();
    // ">19" keeps R1 (25.5) and R2 (20) and drops R3 (18).
    EXPECT_EQ(f.animals_grid->VisibleRows(), 2);
    f.clear_filters->click();

    // A click on a title sorts; a second click reverses.
    const int weightColumn = f.animals_grid->link()->model()->fieldColumn("weight");
    emit f.animals_grid->view()->horizontalHeader()->sectionClicked(weightColumn);
    // Ascending weight puts R3 (18) first; the second click puts R1 (25.5) first.
    EXPECT_EQ(f.animals_grid->CellText(0, "bird_name"), "R3");
    emit f.animals_grid->view()->horizontalHeader()->sectionClicked(weightColumn);
    EXPECT_EQ(f.animals_grid->CellText(0, "bird_name"), "R1");
    // Search in the sorted column, letter case counting; the found row becomes current.
    const int nameColumn = f.animals_grid->link()->model()->fieldColumn("bird_name");
    // Sorting by name makes it the column that Search looks in.
    emit f.animals_grid->view()->horizontalHeader()->sectionClicked(nameColumn);
    EXPECT_FALSE(f.animals_grid->Search("r2"));
    EXPECT_TRUE(f.animals_grid->Search("R2"));
    EXPECT_EQ(gateway().birds.fieldByName("bird_name").asString(), "R2");
    EXPECT_EQ(f.name->text(), "R2");
    // Moving in one grid moves the current animal everywhere.
    w.animals_grid->Sync();
    EXPECT_EQ(w.name->text(), "R2");
}

TEST_F(AnimalsTest, DeletingARowAsksFirst)
{
    Tanimals_form& f = *form_;
    f.animals_grid->SelectRow(rowOf(f.animals_grid, "R3"));
    // With No scripted, the navigator's delete asks, names R3 and deletes nothing.
    ui::DialogScript::answer(ui::mrNo);
    f.birds_navigator->Click("delete");
    EXPECT_TRUE(ui::DialogScript::shown().back().text.startsWith("Delete record?"));
    EXPECT_TRUE(ui::DialogScript::shown().back().text.contains("R3"));
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM animals").toInt(), 3);
    ui::DialogScript::answer(ui::mrYes);
    // With Yes scripted, the row is removed from both the database and the grid.
    f.animals_grid->DeleteCurrentRow();
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM animals WHERE bird_name='R3'").toInt(), 0);
    EXPECT_EQ(f.animals_grid->VisibleRows(), 2);
}

}  // namespace
