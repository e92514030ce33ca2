/*
 * Tests TDataForm's syllable and brain tables against a test database: creating them, storing one
 * row or a large batch, adding the comments column, selecting ranges, updating one field, and the
 * two new-table handlers driven by scripted dialogs. The SyllableTest fixture checks results
 * through admin() rather than the gateway, reading column layouts from information_schema. Each
 * handler test queues its dialog answers in ui::DialogScript before the call and then reads
 * shown() to see which prompts and messages appeared.
 */
#include "store/dataform.h"
#include "platform/dialogs.h"
#include "support/testdb.h"

#include <gtest/gtest.h>

#include <vector>

using platform::db::DbError;
using platform::db::quoteText;

namespace {

class SyllableTest : public DbTest {
protected:
    // Counts the columns of a table in the test schema; both the schema name and the table name
    // are passed through quoteText, so they go in as text literals, not as SQL.
    int columns(const QString& table)
    {
        return admin()
            .scalar("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA="
                    + quoteText(dbName_) + " AND TABLE_NAME=" + quoteText(table))
            .toInt();
    }
    // Returns the column name at a 1-based ORDINAL_POSITION, so column("syll_a", 1) gives
    // "recnum".
    QString column(const QString& table, int position)
    {
        return admin()
            .scalar("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA="
                    + quoteText(dbName_) + " AND TABLE_NAME=" + quoteText(table)
                    + " AND ORDINAL_POSITION=" + QString::number(position))
            .toString();
    }
    // The table name is spliced into the SQL without quoting, so this helper is only given names
    // the tests created themselves.
    int rows(const QString& table)
    {
        return admin().scalar("SELECT COUNT(*) FROM " + table).toInt();
    }
    // Stores one row whose only varying value is the duration; the other fixed values include
    // comments "c", which the update test later expects to find untouched in row 1.
    void insertRow(TDataForm& g, const QString& table, float duration)
    {
        // Zero-initialised so every real except the duration is stored as 0; index 1 is the
        // duration column, following the order of kRealColumns.
        float reals[34] = {};
        reals[1] = duration;
        g.InsertSyllableRow(table, 39154.5, "b1", reals, 1, 2, 3, 4, 5, "f.wav", "c");
    }
};

// The columns of the 34 reals, in argument order.
const char* const kRealColumns[34] = {
    "start_on", "duration", "mean_pitch", "mean_principal_contour", "mean_FM", "mean_entropy",
    "mean_goodness_of_pitch", "mean_mean_frequency", "mean_am2", "mean_amplitude",
    "mean_continuity_f", "mean_continuity_t", "mean_slope", "min_pitch", "min_principal_contour",
    "min_FM", "min_entropy", "min_peakFr", "min_slope", "max_pitch", "max_principal_contour",
    "max_FM", "max_entropy", "max_peakFr", "max_slope", "max_amplitude", "max_continuity_f",
    "max_continuity_t", "var_pitch", "var_FM", "var_entropy", "var_goodness_of_pitch",
    "var_mean_frequency", "var_am"};

// The syllable layout has 45 columns, with recnum first, cluster 43rd and comments last. A second
// create on an existing table keeps its rows, and a name that closes the identifier quote is
// refused without touching recs0.
TEST_F(SyllableTest, CreateOnEmptyAndOnExistingTable)
{
    TDataForm& g = gateway();
    g.CreateSyllableTable("syll_a");
    EXPECT_EQ(columns("syll_a"), 45);
    EXPECT_EQ(column("syll_a", 1), "recnum");
    EXPECT_EQ(column("syll_a", 43), "cluster");
    EXPECT_EQ(column("syll_a", 45), "comments");
    insertRow(g, "syll_a", 10);
    g.CreateSyllableTable("syll_a");
    EXPECT_EQ(rows("syll_a"), 1);
    EXPECT_THROW(g.CreateSyllableTable("syll_a`; DROP TABLE recs0; --"), DbError);
    EXPECT_TRUE(tables().contains("recs0"));
}

// Each real gets its own value, 1.25 + i, so a swapped column would show: duration (index 1)
// stores 2.25 and max_amplitude (index 25) stores 26.25.
TEST_F(SyllableTest, InsertedRowHoldsEveryValueInItsColumn)
{
    TDataForm& g = gateway();
    float reals[34];
    for (int i = 0; i < 34; ++i)
        reals[i] = 1.25f + i;
    // Quotes and backslashes in the bird, file and comment text must come back exactly as given.
    g.InsertSyllableRow("recs0", 39154.5, "R'109", reals, 12, 31, 23, 59, 58, "c:\\brx\\o'k.wav",
                        "note \\ with 'quotes'");
    g.InsertSyllableRow("recs0", 39155.25, "R110", reals, 1, 1, 0, 0, 0, "b.wav", "");
    platform::db::Query q(admin());
    q.open("SELECT * FROM recs0 ORDER BY recnum");
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.fieldByName("recnum").asInteger(), 1);
    // cluster is not an argument of InsertSyllableRow, so a new row holds 0 there.
    EXPECT_EQ(q.fieldByName("cluster").asInteger(), 0);
    EXPECT_DOUBLE_EQ(q.fieldByName("serial_number").asFloat(), 39154.5);
    EXPECT_EQ(q.fieldByName("bird_ID").asString(), "R'109");
    for (int i = 0; i < 34; ++i)
        EXPECT_FLOAT_EQ(float(q.fieldByName(kRealColumns[i]).asFloat()), 1.25f + i)
            << kRealColumns[i];
    EXPECT_FLOAT_EQ(float(q.fieldByName("max_amplitude").asFloat()), reals[25]);
    const struct {
        const char* column;
        int value;
    } ints[] = {{"month", 12}, {"day", 31}, {"hour", 23}, {"minute", 59}, {"second", 58}};
    for (const auto& c : ints)
        EXPECT_EQ(q.fieldByName(c.column).asInteger(), c.value) << c.column;
    EXPECT_EQ(q.fieldByName("file_name").asString(), "c:\\brx\\o'k.wav");
    EXPECT_EQ(q.fieldByName("comments").asString(), "note \\ with 'quotes'");
    q.next();
    EXPECT_EQ(q.fieldByName("recnum").asInteger(), 2);
    // A table that lacks a column refuses the row.
    admin().exec("CREATE TABLE short_t (recnum int primary key auto_increment, bird_ID char(10))");
    // short_t has only two of the columns, so the insert fails with DbError instead of storing a
    // partial row.
    EXPECT_THROW(g.InsertSyllableRow("short_t", 1, "x", reals, 0, 0, 0, 0, 0, "", ""), DbError);
}

TEST_F(SyllableTest, ManyRowsAreStoredInTheirOrderOverSeveralStatements)
{
    TDataForm& g = gateway();
    // One row is stored first, so the batch does not start at recnum 1.
    insertRow(g, "recs0", 0.5f);
    // Enough rows, with long names, for several statements; ids that step by 3 (a server set
    // up for several writers) still tell the last row.
    g.MyConnection1.exec("SET SESSION auto_increment_increment=3");
    // 2500 rows, each with a file name padded by 60 characters, are too many for one statement,
    // which is why ids.last_statement_first ends up above ids.first.
    std::vector<TDataForm::SyllableRow> values(2500);
    for (size_t i = 0; i < values.size(); ++i) {
        TDataForm::SyllableRow& r = values[i];
        r.serial_number = 39154.5;
        r.bird_ID = "b2";
        r.reals[1] = static_cast<float>(i);
        r.month = 6;
        r.file_name = QString("song_%1_").arg(i) + QString(60, 'x');
        r.comments = "it's";
    }
    const TDataForm::SyllableRecnums ids = g.InsertSyllableRows("recs0", values);
    EXPECT_GT(ids.last_statement_first, ids.first);  // more than one statement
    platform::db::Query q(admin());
    q.open("SELECT recnum, duration, file_name, comments FROM recs0 WHERE bird_ID='b2' "
           "ORDER BY recnum");
    ASSERT_EQ(q.recordCount(), 2500);
    EXPECT_EQ(q.fieldByName("recnum").asInteger(), ids.first);
    qint64 last = 0;
    int i = 0;
    // Durations 0, 1, 2 and so on in recnum order prove the rows were stored in the order given.
    for (q.first(); !q.eof(); q.next(), ++i) {
        ASSERT_EQ(q.fieldByName("duration").asInteger(), i);
        ASSERT_EQ(q.fieldByName("file_name").asString(), values[size_t(i)].file_name);
        ASSERT_EQ(q.fieldByName("comments").asString(), "it's");
        last = q.fieldByName("recnum").asInteger();
    }
    // LastSyllableRecnum, worked out from ids alone, must equal the recnum read back from the last
    // stored row.
    EXPECT_EQ(g.LastSyllableRecnum(ids), last);

    // A row whose name does not fit refuses them all before any is sent.
    values.back().file_name = QString(81, 'n');
    EXPECT_THROW(g.InsertSyllableRows("recs0", values), RowsRefused);
    EXPECT_EQ(rows("recs0"), 2501);
}

// A brain table has 70 columns: the channel columns run up to position 62 and month comes at 63.
// HasBrainColumns tells it apart from the 45-column syllable layout of recs0.
TEST_F(SyllableTest, BrainTableCases)
{
    TDataForm& g = gateway();
    g.CreateBrainTable("brain1");
    EXPECT_EQ(columns("brain1"), 70);
    EXPECT_EQ(column("brain1", 38), "ch1_amplitude");
    EXPECT_EQ(column("brain1", 62), "ch5_highpath_power");
    EXPECT_EQ(column("brain1", 63), "month");
    EXPECT_TRUE(g.HasBrainColumns("brain1"));
    EXPECT_FALSE(g.HasBrainColumns("recs0"));

    // An existing brain table stays with its rows, and nothing is asked.
    insertRow(g, "brain1", 5);
    // Cleared here, so shown() can only hold dialogs raised by the next call.
    ui::DialogScript::clear();
    g.CreateBrainTable("brain1");
    EXPECT_TRUE(ui::DialogScript::shown().isEmpty());
    EXPECT_EQ(rows("brain1"), 1);

    // A table of another format: No keeps it, Yes replaces it.
    g.CreateSyllableTable("other");
    insertRow(g, "other", 5);
    // For a table with another layout, a No answer keeps the 45-column table and its row, while a
    // later Yes replaces it with an empty 70-column table.
    ui::DialogScript::answer(ui::mrNo);
    g.CreateBrainTable("other");
    EXPECT_EQ(ui::DialogScript::shown().back().text,
              "A table name already exists, but its format does not match this module -- "
              "replace by a new table?");
    EXPECT_EQ(columns("other"), 45);
    EXPECT_EQ(rows("other"), 1);
    ui::DialogScript::answer(ui::mrYes);
    g.CreateBrainTable("other");
    EXPECT_EQ(columns("other"), 70);
    EXPECT_EQ(rows("other"), 0);
}

// AddCommentsColumn changes only a table with exactly 44 columns: old goes from 44 to 45, a second
// call leaves it at 45, and recs0 (45) and brainy (70) are left as they are.
TEST_F(SyllableTest, CommentsColumnIsAddedOnlyTo44ColumnTables)
{
    TDataForm& g = gateway();
    g.CreateSyllableTable("old");
    admin().exec("ALTER TABLE old DROP COLUMN comments");
    insertRow(g, "recs0", 1); // another table's rows do not matter
    admin().exec("INSERT INTO old (bird_ID) VALUES ('x')");
    const struct {
        const char* table;
        int before;
        int after;
    } cases[] = {{"old", 44, 45}, {"old", 45, 45}, {"recs0", 45, 45}};
    g.CreateBrainTable("brainy");
    for (const auto& c : cases) {
        EXPECT_EQ(columns(c.table), c.before) << c.table;
        g.AddCommentsColumn(c.table);
        EXPECT_EQ(columns(c.table), c.after) << c.table;
    }
    g.AddCommentsColumn("brainy");
    EXPECT_EQ(columns("brainy"), 70);
    EXPECT_EQ(column("old", 45), "comments");
    // The row already stored in old gets "0" in the newly added comments column.
    EXPECT_EQ(admin().scalar("SELECT comments FROM old").toString(), "0");
}

TEST_F(SyllableTest, SelectionsReadTheTablesOfTheirComponents)
{
    TDataForm& g = gateway();
    for (float d : {0.f, 5.f, 12.f, 0.f, 30.f, 9999.f, 10000.f, 7.f, 8.f, 9.f})
        insertRow(g, "recs0", d);
    g.CreateSyllableTable("recs1");
    insertRow(g, "recs1", 3);
    insertRow(g, "recs1", 4);

    // recs0 recnums 1 to 10 hold durations 0, 5, 12, 0, 30, 9999, 10000, 7, 8, 9. Both bounds are
    // strict: with dmin 0 and dmax 10000, recnums 1, 4 and 7 drop out. above is a strict recnum
    // bound: above 5 with durations between 6 and 9 leaves recnums 8 and 9 (durations 7 and 8).
    // limit keeps the first rows in recnum order, and which 1 reads recs1 instead.
    const struct {
        int which, above, dmin, dmax, limit;
        QList<int> recnums;
    } cases[] = {
        {0, 1, 0, 10000, 5, {2, 3, 5, 6, 8}},
        {0, 0, 0, 10000, 100, {2, 3, 5, 6, 8, 9, 10}},
        {0, 5, 6, 9, 10, {8, 9}},
        {1, 0, 0, 10000, 10, {1, 2}},
        {1, 1, 0, 10000, 10, {2}},
        {0, 100, 0, 10000, 10, {}},
    };
    for (const auto& c : cases) {
        const TDataForm::Rows rows = g.SelectSyllableRange(c.which, c.above, c.dmin, c.dmax, c.limit);
        QList<int> got;
        for (rows->first(); !rows->eof(); rows->next())
            got << rows->fieldByName("recnum").asInteger();
        EXPECT_EQ(got, c.recnums) << c.which << " " << c.above << " " << c.dmin;
    }

    // SelectRowsWhere reads the table of Records, not the current table.
    g.current_table = &g.Records1;
    // Even with current_table pointing at Records1, the five recs0 rows with duration above 8 (12,
    // 30, 9999, 10000, 9) are counted.
    EXPECT_EQ(g.SelectRowsWhere("duration>8")->recordCount(), 5);
    // A condition that is not valid SQL fails with DbError.
    EXPECT_THROW(g.SelectRowsWhere("duration>>"), DbError);
}

TEST_F(SyllableTest, UpdateRowFieldKeepsValuesAsValues)
{
    TDataForm& g = gateway();
    insertRow(g, "recs0", 1);
    insertRow(g, "recs0", 2);
    const struct {
        const char* field;
        QString value;
        QString stored;
    } cases[] = {
        {"cluster", "7", "7"},
        {"cluster", "-3", "-3"},
        {"duration", "2.5", "2.5"},
        {"comments", "'typed note'", "typed note"},
        {"comments", "'it''s'", "it's"},
        {"comments", "x' WHERE 1=1; --", "x' WHERE 1=1; --"},
        {"bird_ID", "plain", "plain"},
    };
    for (const auto& c : cases) {
        g.UpdateRowField("recs0", c.field, c.value, 2);
        EXPECT_EQ(admin().scalar(QString("SELECT %1 FROM recs0 WHERE recnum=2").arg(c.field)).toString(),
                  c.stored)
            << c.field;
    }
    // Row 1 was never touched.
    EXPECT_EQ(admin().scalar("SELECT cluster FROM recs0 WHERE recnum=1").toInt(), 0);
    EXPECT_EQ(admin().scalar("SELECT comments FROM recs0 WHERE recnum=1").toString(), "c");
    // A field argument holding '=' and a comma is refused, rather than being used to set two
    // columns.
    EXPECT_THROW(g.UpdateRowField("recs0", "cluster=0,bird_ID", "1", 1), DbError);
}

TEST_F(SyllableTest, NewTableHandler)
{
    TDataForm& g = gateway();
    g.data_table_shown = true;
    const struct {
        QString answer;
        bool ok;
        const char* message; // shown, or nullptr
        const char* table;   // made, or nullptr
    } cases[] = {
        {"", true, nullptr, nullptr},
        {"abc", false, nullptr, nullptr},
        {"12abc", true, "Error: table name must start with a letter.", nullptr},
        {"a-b", true, "Error: table name must start with a letter, hold only letters, digits and _, and have at most 64 characters (59 after the prefix syll_).", nullptr},
        {"abc", true, nullptr, "syll_abc"},
    };
    for (const auto& c : cases) {
        ui::DialogScript::clear();
        // Taken before each case so a failed case can be checked to have created no table.
        const QStringList before = tables();
        ui::DialogScript::answerText(c.answer, c.ok);
        g.new_tableClick();
        ASSERT_FALSE(ui::DialogScript::shown().isEmpty());
        EXPECT_EQ(ui::DialogScript::shown()[0].caption, "New Table");
        EXPECT_EQ(ui::DialogScript::shown()[0].text,
                  "The prefix syll_ will be automatically added to the name you type");
        if (c.message) {
            EXPECT_EQ(ui::DialogScript::shown().back().text, c.message);
        } else {
            EXPECT_EQ(ui::DialogScript::shown().size(), 1);
        }
        if (c.table) {
            EXPECT_TRUE(tables().contains(c.table));
            EXPECT_EQ(g.current_table, &g.Records);
            EXPECT_EQ(g.Records.tableName(), c.table);
            EXPECT_TRUE(g.Records.active());
            EXPECT_EQ(g.table_name, c.table);
            EXPECT_EQ(g.record_count, 0);
            EXPECT_EQ(g.Song1.tableName(), c.table);
            EXPECT_EQ(g.DataSource1.dataset, &g.Records);
            EXPECT_TRUE(g.DataSource1.enabled);
        } else {
            EXPECT_EQ(tables(), before);
            EXPECT_EQ(g.Records.tableName(), "recs0");
        }
    }
    // Into the second component: Song1 follows Records, not the new table.
    g.current_table = &g.Records1;
    ui::DialogScript::answerText("def");
    g.new_tableClick();
    EXPECT_EQ(g.Records1.tableName(), "syll_def");
    EXPECT_EQ(g.Song1.tableName(), "syll_abc");
}

// Brain tables get no prefix. tables() lists the new one as birdbrain_109, while Records keeps the
// typed spelling. Unlike new_tableClick, this handler leaves Song1 on recs0 and DataSource1
// disabled.
TEST_F(SyllableTest, NewBrainTableHandler)
{
    TDataForm& g = gateway();
    ui::DialogScript::answerText("9brain");
    g.new_brain_tableClick();
    EXPECT_EQ(ui::DialogScript::shown()[0].caption, "New Brain Table");
    EXPECT_EQ(ui::DialogScript::shown()[0].text,
              "Table name must start with a letter, e.g., BirdBrain_109:");
    EXPECT_EQ(ui::DialogScript::shown().back().text, "Error: table name must start with a letter.");
    ui::DialogScript::answerText("");
    g.new_brain_tableClick();
    EXPECT_EQ(g.Records.tableName(), "recs0");

    ui::DialogScript::answerText("BirdBrain_109");
    g.new_brain_tableClick();
    EXPECT_TRUE(tables().contains("birdbrain_109"));
    EXPECT_EQ(columns("birdbrain_109"), 70);
    EXPECT_EQ(g.Records.tableName(), "BirdBrain_109");
    EXPECT_TRUE(g.Records.active());
    EXPECT_EQ(g.table_name, "BirdBrain_109");
    EXPECT_EQ(g.Song1.tableName(), "recs0");
    EXPECT_FALSE(g.DataSource1.enabled);
}

}  // namespace
