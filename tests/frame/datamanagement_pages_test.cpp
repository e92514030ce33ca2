// The "Manage animals", "Actions" and "Lab notebook" pages of the Data Management window.
#include "store/dataform.h"
#include "frame/ui/datamanagement.h"
#include "platform/dialogs.h"
#include "support/testdb.h"

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

using platform::db::DbError;
using platform::db::quoteText;

namespace {

class AnimalPagesTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        today_ = QDate::currentDate();
        gateway();
        add("A1", today_.addDays(-10), QDateTime(today_.addDays(-4), QTime(14, 30)), "21.5");
        add("A2", today_.addDays(1), QDateTime(today_.addDays(-3), QTime(9, 0)), "19");
        add("A3", today_, QDateTime(today_, QTime(0, 0)), "17");
        admin().exec("INSERT INTO action (type, attribute1_name, attribute1_value) VALUES "
                     "('isolation', 'room', '4'), ('playback', 'song', 'tutor')");
        gateway().birds.refresh();
        gateway().actions.refresh();
        w_ = std::make_unique<TDataManagement>();
    }
    void TearDown() override
    {
        w_.reset();
        DbTest::TearDown();
    }
    void add(const QString& name, const QDate& hatched, const QDateTime& training,
             const QString& weight)
    {
        admin().exec("INSERT INTO animals (bird_name, hatched, training, weight, proc2_date) VALUES ("
                     + quoteText(name) + ",'" + platform::db::sqlDate(hatched) + "','"
                     + platform::db::sqlDateTime(training) + "'," + weight + ",'"
                     + platform::db::sqlDate(hatched.addDays(20)) + " 10:00:00')");
    }
    void select(ui::DBGrid* grid, const QString& field, const QString& value)
    {
        grid->Sync(); // as the grid does when its page is shown
        for (int r = 0; r < grid->VisibleRows(); ++r) {
            if (grid->CellText(r, field) == value) {
                grid->SelectRow(r);
                emit grid->cellClicked();
                return;
            }
        }
        ADD_FAILURE() << "no row " << value.toStdString();
    }
    QString field(const QString& table, const QString& column, const QString& where)
    {
        return admin()
            .scalar("SELECT CAST(" + platform::db::quoteIdentifier(column) + " AS CHAR) FROM "
                    + platform::db::quoteIdentifier(table) + " WHERE " + where)
            .toString();
    }
    int count(const QString& table)
    {
        return admin().scalar("SELECT COUNT(*) FROM " + platform::db::quoteIdentifier(table)).toInt();
    }
    QDate today_;
    std::unique_ptr<TDataManagement> w_;
};

TEST_F(AnimalPagesTest, RecordAndAgesFollowTheCursorWhileBrowsing)
{
    TDataManagement& w = *w_;
    EXPECT_TRUE(w.edit_box->isHidden());
    EXPECT_FALSE(w.update_table->isEnabled());
    for (QPushButton* b : w.set_time)
        EXPECT_FALSE(b->isEnabled());
    for (QWidget* p : w.Panel)
        EXPECT_TRUE(p->isHidden());
    const struct {
        const char* name;
        int age;
        int training;
        int procedure2;
    } cases[] = {{"A1", 10, 6, 20}, {"A2", -1, 0, 20}, {"A3", 0, 0, 20}};
    for (const auto& c : cases) {
        w.animals_grid->SelectRow([&] {
            for (int r = 0; r < w.animals_grid->VisibleRows(); ++r)
                if (w.animals_grid->CellText(r, "bird_name") == c.name)
                    return r;
            return -1;
        }());
        EXPECT_EQ(w.name->text(), c.name);
        EXPECT_EQ(w.age->value(), c.age) << c.name;
        EXPECT_EQ(w.age->text(), QString::number(c.age));
        EXPECT_EQ(w.age_lb->text(), QString::number(c.age));
        EXPECT_EQ(w.training->value(), c.training) << c.name;
        EXPECT_EQ(w.procedure_age[1]->value(), c.procedure2) << c.name;
    }
    // The third column shows the hatching date.
    EXPECT_EQ(w.animals_grid->CellText(0, "hatched"),
              today_.addDays(-10).toString("yyyy-M-d"));

    // Editing: the cursor moves, the controls stay; a click reloads them.
    w.allow_changes->setChecked(true);
    EXPECT_FALSE(w.edit_box->isHidden());
    EXPECT_TRUE(w.update_table->isEnabled());
    select(w.animals_grid, "bird_name", "A1");
    EXPECT_EQ(w.name->text(), "A1");
    w.animals_grid->SelectRow(1);
    EXPECT_EQ(w.name->text(), "A1");
    emit w.animals_grid->cellClicked();
    EXPECT_EQ(w.name->text(), w.animals_grid->CellText(1, "bird_name"));
    w.allow_changes->setChecked(false);
    EXPECT_TRUE(w.edit_box->isHidden());

    // Changing the pickers recomputes the ages.
    w.hatched->SetDatePart(today_.addDays(-30));
    EXPECT_EQ(w.age->value(), 30);
    w.trained->SetDatePart(today_.addDays(-20));
    EXPECT_EQ(w.training->value(), 10);
    w.train_time->SetTimePart(QTime(7, 45));
    EXPECT_EQ(w.trained->time(), QTime(7, 45));
}

TEST_F(AnimalPagesTest, CommitUpdatesInPlaceAppendsOrRefuses)
{
    TDataManagement& w = *w_;
    w.allow_changes->setChecked(true);
    select(w.animals_grid, "bird_name", "A1");
    // Same name under the cursor: the row is updated, its times of day kept.
    w.weight->setText("22.75");
    w.bird_comments->setText("updated");
    w.update_table->click();
    EXPECT_EQ(field("animals", "weight", "bird_name='A1'"), "22.75");
    EXPECT_EQ(field("animals", "details", "bird_name='A1'"), "updated");
    EXPECT_EQ(field("animals", "training", "bird_name='A1'"),
              platform::db::sqlDate(today_.addDays(-4)) + " 14:30:00");
    EXPECT_EQ(field("animals", "proc2_date", "bird_name='A1'"),
              platform::db::sqlDate(today_.addDays(10)) + " 10:00:00");
    EXPECT_EQ(count("animals"), 3);

    // A new name: appended, whatever row is under the cursor, its dates at midnight.
    w.name->setText("A9");
    w.gender->setCurrentIndex(1);
    w.update_table->click();
    EXPECT_EQ(count("animals"), 4);
    EXPECT_EQ(field("animals", "sex", "bird_name='A9'"), "F");
    EXPECT_EQ(field("animals", "training", "bird_name='A9'"),
              platform::db::sqlDate(today_.addDays(-4)) + " 00:00:00");
    EXPECT_EQ(field("animals", "bird_name", "bird_name='A1'"), "A1");

    // Another animal's name while the cursor stands on A1: refused with the message.
    select(w.animals_grid, "bird_name", "A1");
    w.name->setText("A2");
    ui::DialogScript::clear();
    w.update_table->click();
    ASSERT_EQ(ui::DialogScript::shown().size(), 1);
    EXPECT_TRUE(ui::DialogScript::shown()[0].text.startsWith(
        "The active record in the table above is not the same record you are editing."));
    EXPECT_EQ(count("animals"), 4);
    EXPECT_EQ(field("animals", "weight", "bird_name='A1'"), "22.75");
    EXPECT_EQ(gateway().birds.state(), platform::db::Table::State::Browse);

    // A weight that is no number: the error goes on and nothing is written.
    w.name->setText("A1");
    w.weight->setText("heavy");
    EXPECT_THROW(w.update_tableClick(), DbError);
    EXPECT_EQ(field("animals", "weight", "bird_name='A1'"), "22.75");
    EXPECT_EQ(gateway().birds.state(), platform::db::Table::State::Browse);

    // A name longer than the tables keep, new or in place of A1: refused, naming the limit.
    w.weight->setText("22.75");
    w.name->setText("A123456789x");
    ui::DialogScript::clear();
    w.update_table->click();
    EXPECT_EQ(ui::DialogScript::shownTexts(),
              QStringList({"The animal name \"A123456789x\" has 11 characters, more than the 10 "
                           "its column holds."}));
    EXPECT_EQ(count("animals"), 4);
    EXPECT_EQ(field("animals", "bird_name", "bird_name='A1'"), "A1");

    // A name that cannot be part of a folder name, new or in place of A1: refused.
    for (const char* name : {"A/1", "../A", "..", "A\\1"}) {
        SCOPED_TRACE(name);
        w.name->setText(QString::fromUtf8(name));
        ui::DialogScript::clear();
        w.update_table->click();
        ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
        EXPECT_TRUE(ui::DialogScript::shownTexts()[0].startsWith(
            QStringLiteral("The animal name \"%1\"").arg(QString::fromUtf8(name))));
        EXPECT_EQ(count("animals"), 4);
        EXPECT_EQ(field("animals", "bird_name", "bird_name='A1'"), "A1");
    }
}

// Another program changes an animal while this window shows it: a commit writes only the fields
// the user changed here, so the other's change stays; empty dates (stored as 0000-00-00, shown
// as the first day of the count) that nobody touched stay empty.
TEST_F(AnimalPagesTest, ACommitWritesOnlyWhatTheUserChanged)
{
    TDataManagement& w = *w_;
    admin().exec("INSERT INTO animals (bird_name, weight, details) VALUES ('E1', 0, 'as read')");
    gateway().birds.refresh();
    w.allow_changes->setChecked(true);
    select(w.animals_grid, "bird_name", "E1");
    EXPECT_EQ(w.weight->text(), "0");

    // The other program weighs the bird; this one writes a detail.
    admin().exec("UPDATE animals SET weight=25 WHERE bird_name='E1'");
    w.bird_comments->setText("moved to cage 4");
    w.update_table->click();
    EXPECT_EQ(field("animals", "weight", "bird_name='E1'"), "25");
    EXPECT_EQ(field("animals", "details", "bird_name='E1'"), "moved to cage 4");
    for (const char* date : {"hatched", "training", "proc1_date", "proc2_date", "proc3_date"})
        EXPECT_TRUE(field("animals", date, "bird_name='E1'").startsWith("0000-00-00")) << date;
    // The panel shows the animal as stored now.
    EXPECT_EQ(w.weight->text(), "25");

    // The other way round: the other program writes a detail, this one the weight.
    admin().exec("UPDATE animals SET details='other run' WHERE bird_name='E1'");
    w.weight->setText("26.5");
    w.update_table->click();
    EXPECT_EQ(field("animals", "weight", "bird_name='E1'"), "26.5");
    EXPECT_EQ(field("animals", "details", "bird_name='E1'"), "other run");
    EXPECT_TRUE(field("animals", "hatched", "bird_name='E1'").startsWith("0000-00-00"));

    // A date the user sets is written; the other empty dates stay empty.
    w.hatched->SetDatePart(today_.addDays(-3));
    w.update_table->click();
    EXPECT_EQ(field("animals", "hatched", "bird_name='E1'"), platform::db::sqlDate(today_.addDays(-3)));
    EXPECT_TRUE(field("animals", "training", "bird_name='E1'").startsWith("0000-00-00"));
}

// A text the table refuses is told in the refusal's own words; nothing is written.
TEST_F(AnimalPagesTest, ARefusedTextIsToldInItsOwnWords)
{
    TDataManagement& w = *w_;
    admin().exec("ALTER TABLE animals MODIFY details CHAR(80) CHARACTER SET latin1 NOT NULL DEFAULT ''");
    gateway().birds.close();
    gateway().birds.open();
    w.allow_changes->setChecked(true);
    select(w.animals_grid, "bird_name", "A1");
    w.bird_comments->setText(QStringLiteral("Пение"));
    ui::DialogScript::clear();
    w.update_table->click();
    ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
    const QString told = ui::DialogScript::shownTexts()[0];
    EXPECT_TRUE(told.contains("cannot hold")) << told.toStdString();
    EXPECT_FALSE(told.contains("back-arrow")) << told.toStdString();
    EXPECT_EQ(field("animals", "details", "bird_name='A1'"), "");
    EXPECT_EQ(gateway().birds.state(), platform::db::Table::State::Browse);
    // The typed text stays, to be mended.
    EXPECT_EQ(w.bird_comments->text(), QStringLiteral("Пение"));
}

TEST_F(AnimalPagesTest, CommitWaitsForAnUnfinishedNumber)
{
    TDataManagement& w = *w_;
    w.allow_changes->setChecked(true);
    select(w.animals_grid, "bird_name", "A1");
    const QString weight = field("animals", "weight", "bird_name='A1'");
    // Letters do not go into the weight; a lone "." does, and the commit waits for the rest.
    w.weight->clear();
    for (QChar c : QStringLiteral("x.")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w.weight, &press);
    }
    EXPECT_EQ(w.weight->text(), ".");
    ui::DialogScript::clear();
    w.update_table->click();
    ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
    EXPECT_TRUE(ui::DialogScript::shownTexts()[0].startsWith("Weight: "));
    EXPECT_EQ(field("animals", "weight", "bird_name='A1'"), weight);
    EXPECT_EQ(gateway().birds.state(), platform::db::Table::State::Browse);
}

TEST_F(AnimalPagesTest, NotebookPanelNamesTheActionsAttributes)
{
    TDataManagement& w = *w_;
    for (int i = 1; i <= 3; ++i) {
        const QString n = QString::number(i);
        auto* name = w.action_pannel->findChild<ui::DBText*>("attribute" + n + "_name");
        auto* value = w.action_pannel->findChild<ui::DBText*>("attribute" + n + "_value");
        EXPECT_EQ(name, w.panel_attribute_name[i - 1]) << i;
        EXPECT_EQ(value, w.panel_attribute_value[i - 1]) << i;
    }
    EXPECT_EQ(w.findChild<QWidget*>("panel_attribute1_name"), nullptr);
}

TEST_F(AnimalPagesTest, ActionsAddAndUpdate)
{
    TDataManagement& w = *w_;
    select(w.actions_grid, "type", "playback");
    EXPECT_EQ(w.action_type->text(), "playback");
    EXPECT_EQ(w.attribute_name[0]->text(), "song");
    EXPECT_EQ(w.attribute_val[0]->text(), "tutor");

    w.allow_action_changes->setChecked(true);
    EXPECT_FALSE(w.action_type->isReadOnly());
    EXPECT_TRUE(w.add_action->isEnabled());
    w.action_type->setText("surgery");
    w.attribute_name[3]->setText("side");
    w.attribute_val[3]->setText("left");
    w.action_comments->setText("HVC");
    w.add_action->click();
    EXPECT_EQ(count("action"), 3);
    EXPECT_EQ(field("action", "action_ID", "type='surgery'"), "3");
    EXPECT_EQ(field("action", "attribute4_value", "type='surgery'"), "left");
    EXPECT_EQ(field("action", "details", "type='surgery'"), "HVC");

    select(w.actions_grid, "type", "isolation");
    w.attribute_val[0]->setText("5");
    w.update_action->click();
    EXPECT_EQ(field("action", "attribute1_value", "type='isolation'"), "5");
    EXPECT_EQ(count("action"), 3);

    // A failed update says so and leaves no pending change.
    admin().exec("ALTER TABLE action DROP COLUMN details");
    ui::DialogScript::clear();
    w.update_action->click();
    ASSERT_EQ(ui::DialogScript::shown().size(), 1);
    EXPECT_TRUE(ui::DialogScript::shown()[0].text.startsWith("The action could not be updated"));
    EXPECT_EQ(gateway().actions.state(), platform::db::Table::State::Browse);

    w.allow_action_changes->setChecked(false);
    EXPECT_TRUE(w.action_type->isReadOnly());
    EXPECT_FALSE(w.update_action->isEnabled());
}

TEST_F(AnimalPagesTest, NotebookRecordsTakeTheCurrentAnimalAndAction)
{
    TDataManagement& w = *w_;
    TDataForm& g = gateway();
    select(w.animals_grid, "bird_name", "A2");
    select(w.actions_grid, "type", "playback");
    ui::SyncDataControls();
    w.show();
    ui::SyncDataControls();
    w.animal_fields[0]->Sync();
    EXPECT_EQ(w.animal_fields[0]->text(), "A2");
    w.action_typeLb->Sync();
    EXPECT_EQ(w.action_typeLb->text(), "playback");

    w.file1->setText("c:\\brx\\a.wav");
    w.comments->setText("first");
    w.Add_experiment_record->click();
    ASSERT_EQ(count("animal_actions_log"), 1);
    EXPECT_EQ(field("animal_actions_log", "bird_name", "session_ID=1"), "A2");
    EXPECT_EQ(field("animal_actions_log", "action_ID", "session_ID=1"), "2");
    EXPECT_EQ(field("animal_actions_log", "action_Type", "session_ID=1"), "playback");
    EXPECT_EQ(field("animal_actions_log", "date", "session_ID=1"), platform::db::sqlDate(today_));
    EXPECT_EQ(field("animal_actions_log", "file1", "session_ID=1"), "c:\\brx\\a.wav");
    EXPECT_EQ(field("animal_actions_log", "resource_location", "session_ID=1"), "\\data\\");
    EXPECT_EQ(field("animal_actions_log", "details", "session_ID=1"), "first");

    // Add Record always appends, from the panels, not from the selected notebook row.
    select(w.animals_grid, "bird_name", "A3");
    w.Add_experiment_record->click();
    EXPECT_EQ(count("animal_actions_log"), 2);
    EXPECT_EQ(field("animal_actions_log", "bird_name", "session_ID=2"), "A3");

    // A click on a notebook row shows it and moves both panels to its animal and action.
    select(w.action_animal_grid, "session_ID", "1");
    EXPECT_EQ(w.comments->text(), "first");
    EXPECT_EQ(ui::CurrentFieldText(&g.birds, "bird_name"), "A2");
    // Update Record changes the selected row.
    select(w.actions_grid, "type", "isolation");
    w.file2->setText("b.wav");
    w.update_experiment_record->click();
    EXPECT_EQ(count("animal_actions_log"), 2);
    EXPECT_EQ(field("animal_actions_log", "file2", "session_ID=1"), "b.wav");
    EXPECT_EQ(field("animal_actions_log", "action_Type", "session_ID=1"), "isolation");
    EXPECT_EQ(field("animal_actions_log", "date", "session_ID=1"), platform::db::sqlDate(today_));

    // A notebook row whose animal is not in the animals table leaves the panel where it was.
    admin().exec("INSERT INTO animal_actions_log (bird_name, action_ID) VALUES ('ghost', 77)");
    g.experiments.refresh();
    ui::SyncDataControls();
    w.action_animal_grid->Sync();
    select(w.action_animal_grid, "bird_name", "ghost");
    EXPECT_EQ(ui::CurrentFieldText(&g.birds, "bird_name"), "A2");
    EXPECT_EQ(ui::CurrentFieldText(&g.actions, "type"), "isolation");

    // A failed update says so.
    admin().exec("ALTER TABLE animal_actions_log DROP COLUMN file2");
    ui::DialogScript::clear();
    w.update_experiment_record->click();
    ASSERT_EQ(ui::DialogScript::shown().size(), 1);
    EXPECT_TRUE(ui::DialogScript::shown()[0].text.startsWith(
        "The notebook record could not be updated"));
    EXPECT_EQ(g.experiments.state(), platform::db::Table::State::Browse);

    // The animal navigator moves the animal and shows its record.
    select(w.animals_grid, "bird_name", "A1");
    w.DBNavigator1->Click("last");
    EXPECT_EQ(w.name->text(), ui::CurrentFieldText(&g.birds, "bird_name"));
    EXPECT_NE(w.age_lb->text(), "-999");

    // Browse mode: the edits turn read-only and the buttons off.
    w.allow_action_animal_changes->setChecked(false);
    EXPECT_TRUE(w.comments->isReadOnly());
    EXPECT_FALSE(w.Add_experiment_record->isEnabled());
    w.hide();
}

}  // namespace
