#include "store/dataform.h"
#include "platform/dialogs.h"
#include "support/testdb.h"

#include <gtest/gtest.h>

using platform::db::DbError;

namespace {

class FileTableTest : public DbTest {
protected:
    QList<int> indexes(const QString& table = "file_table")
    {
        platform::db::Query q(admin());
        q.open("SELECT file_index FROM " + table);
        QList<int> out;
        for (q.first(); !q.eof(); q.next())
            out << q.field(0).asInteger();
        return out;
    }
};

TEST_F(FileTableTest, IndexesContinuePerChannel)
{
    TDataForm& g = gateway();
    // Empty table: 0, and the counter stays; the first rows get 0 and 1.
    EXPECT_EQ(g.MaxFileIndex(0), 0);
    EXPECT_EQ(g.InsertFileRow("b1", "c:\\brx\\out1\\a.wav", 39154.5, 30, 0), 0);
    EXPECT_EQ(g.InsertFileRow("b1", "c:\\brx\\out1\\b.wav", 39154.6, 30, 0), 1);

    // One row of index 0 stored: the next row after the lookup gets 1.
    g.file_table_name = "ft_one";
    g.CreateFileTable();
    g.RunCommand("INSERT INTO ft_one (file_index) VALUES (0)");
    EXPECT_EQ(g.MaxFileIndex(5), 0);
    EXPECT_EQ(g.InsertFileRow("b", "x.wav", 1, 1, 5), 1);

    // Rows up to 41: channel 2 continues with 42, the other channels keep their counters.
    g.file_table_name = "ft_many";
    g.CreateFileTable();
    g.RunCommand("INSERT INTO ft_many (file_index) VALUES (3), (41), (17)");
    const int before[10] = {g.next_file_index[0], g.next_file_index[1], 0, 0, 0,
                            g.next_file_index[5], 0, 0, 0, 0};
    EXPECT_EQ(g.MaxFileIndex(2), 41);
    EXPECT_EQ(g.InsertFileRow("b2", "y.wav", 1, 1, 2), 42);
    EXPECT_EQ(g.InsertFileRow("b2", "z.wav", 1, 1, 2), 43);
    for (int ch : {0, 1, 3, 5, 9})
        EXPECT_EQ(g.next_file_index[ch], before[ch]) << ch;
    // Every channel's index is above those the table holds.
    EXPECT_EQ(g.InsertFileRow("b9", "w.wav", 1, 1, 9), 44);
    EXPECT_EQ(g.next_file_index[9], 45);
    EXPECT_EQ(indexes("ft_many"), (QList<int>{3, 41, 17, 42, 43, 44}));

    // Above those of the raw-feature table too, whose rows may outlive their file rows.
    g.CreateRawFeaturesTable("raw_x", 0);
    g.RunCommand("INSERT INTO raw_x (time, file_index) VALUES (10, 60), (20, 50)");
    EXPECT_EQ(g.InsertFileRow("b2", "v.wav", 1, 1, 2, "raw_x"), 61);
    // Outside a transaction the claims of both tables end with the row: another program takes
    // the next index at once.
    {
        LoginValues login;
        login.user = testdb::user();
        login.database = dbName_;
        login.server = testdb::server();
        TDataForm other(login, QStringLiteral("the test's"));
        other.file_table_name = "ft_other";
        other.CreateFileTable();
        EXPECT_NO_THROW(other.InsertFileRow("b3", "u.wav", 1, 1, 0, "raw_x"));
        EXPECT_EQ(indexes("ft_other").size(), 1);
    }

    // A file table that does not exist is made.
    g.file_table_name = "ft_new";
    EXPECT_EQ(g.MaxFileIndex(7), 0);
    EXPECT_TRUE(tables().contains("ft_new"));

    // A channel the recorder does not have is refused and changes nothing.
    for (int ch : {-1, 10})
        EXPECT_THROW(g.InsertFileRow("b", "x.wav", 1, 1, ch), DbError);
    EXPECT_THROW(g.MaxFileIndex(10), DbError);
    EXPECT_TRUE(indexes("ft_new").isEmpty());
}

TEST_F(FileTableTest, RowsKeepTheFileNameAndAges)
{
    TDataForm& g = gateway();
    const struct {
        QString path;
        const char* stored;  // nullptr: the name of the path
    } cases[] = {
        {"c:\\brx\\out1\\bird5.wav", "bird5.wav"},
        {"d:bird6.wav", "bird6.wav"},
        {"/home/lab/out1/bird7.wav", "bird7.wav"},
        {"plain.wav", "plain.wav"},
        {"c:\\in\\o'neil \"x\".wav", "o'neil \"x\".wav"},
        {"/home/lab/back\\slash 10:30.wav", "back\\slash 10:30.wav"},
        {"/home/lab/" + QString(56, 'n') + ".wav", nullptr},  // 60 characters: whole
    };
    int i = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(g.InsertFileRow("R'1", c.path, 39154.125 + i, 20 + i, 3), i);
        const QString stored = c.stored ? QString(c.stored) : c.path.mid(10);
        EXPECT_EQ(g.FileNameByIndex("file_table", i), stored) << c.path.toStdString();
        EXPECT_DOUBLE_EQ(g.FileAgeByIndex("file_table", i), 39154.125 + i);
        ++i;
    }
    EXPECT_EQ(admin().scalar("SELECT bird_ID FROM file_table WHERE file_index=0").toString(), "R'1");
    EXPECT_EQ(admin().scalar("SELECT bird_age FROM file_table WHERE file_index=2").toDouble(), 22.0);
    // A name or an animal longer than its column is refused; nothing is stored cut.
    EXPECT_THROW(g.InsertFileRow("b", QString(57, 'n') + ".wav", 1, 1, 3), RowsRefused);
    EXPECT_THROW(g.InsertFileRow("b123456789x", "a.wav", 1, 1, 3), RowsRefused);
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM file_table").toInt(), i);
    // Unknown indexes.
    EXPECT_EQ(g.FileNameByIndex("file_table", 99), "");
    EXPECT_EQ(g.FileAgeByIndex("file_table", 99), 0.0);
    // The rows a caller holds stay as they are whatever the gateway runs afterwards.
    const TDataForm::Rows held = g.RunQuery("SELECT 7");
    g.FileNameByIndex("file_table", 0);
    g.FileAgeByIndex("file_table", 1);
    EXPECT_EQ(held->field(0).asInteger(), 7);
}

TEST_F(FileTableTest, RefusedInsertStillUsesUpItsIndex)
{
    TDataForm& g = gateway();
    g.file_table_name = "ft_gone";
    EXPECT_THROW(g.InsertFileRow("b", "a.wav", 1, 1, 4), DbError);
    // A table that takes no such row.
    g.RunCommand("CREATE TABLE ft_gone (file_index int)");
    EXPECT_THROW(g.InsertFileRow("b", "a.wav", 1, 1, 4), DbError);
    EXPECT_EQ(g.next_file_index[4], 1);
}

TEST_F(FileTableTest, NewFileTableHandler)
{
    TDataForm& g = gateway();
    const struct {
        QString answer;
        bool ok;
        const char* message;
        const char* made;
    } cases[] = {
        {"", true, nullptr, nullptr},
        {"x", false, nullptr, nullptr},
        {"1bird", true, "Error: table name must start with a letter.", nullptr},
        {"Bird_109", true, nullptr, "bird_109"},
    };
    for (const auto& c : cases) {
        ui::DialogScript::clear();
        ui::DialogScript::answerText(c.answer, c.ok);
        g.new_file_tableBClick();
        EXPECT_EQ(ui::DialogScript::shown()[0].caption, "New Table");
        EXPECT_EQ(ui::DialogScript::shown()[0].text,
                  "Table name must start with a letter, e.g., Bird_109:");
        if (c.message) {
            EXPECT_EQ(ui::DialogScript::shown().back().text, c.message);
        }
        if (c.made) {
            EXPECT_TRUE(tables().contains(c.made));
            EXPECT_EQ(g.file_table_name, c.answer);
            EXPECT_EQ(g.table_name, c.answer);
        } else {
            EXPECT_EQ(g.file_table_name, "file_table");
        }
    }
    EXPECT_EQ(g.Records.tableName(), "recs0"); // the current table is not changed
}

TEST_F(FileTableTest, OpenFileTableHandler)
{
    TDataForm& g = gateway();
    g.data_table_shown = true;
    g.file_table_name = "fil_b";
    g.CreateFileTable();
    g.file_table_name = "file_table";

    // OK with nothing selected: nothing happens.
    g.tableChooser = [](int type) {
        EXPECT_EQ(type, 3);
        return QStringLiteral("");
    };
    g.open_FILE_tableClick();
    EXPECT_EQ(g.Records.tableName(), "recs0");

    // Cancel: the grid's table shows the file table in use.
    g.tableChooser = [](int) { return QString(); };
    g.open_FILE_tableClick();
    EXPECT_EQ(g.file_table_name, "file_table");
    EXPECT_EQ(g.Records.tableName(), "file_table");
    EXPECT_TRUE(g.Records.active());
    EXPECT_EQ(g.DataSource1.dataset, &g.Records);

    // A choice becomes the file table in use.
    g.tableChooser = [](int) { return QStringLiteral("fil_b"); };
    g.open_FILE_tableClick();
    EXPECT_EQ(g.file_table_name, "fil_b");
    EXPECT_EQ(g.table_name, "fil_b");
    EXPECT_EQ(g.Records.tableName(), "fil_b");

    // A choice that cannot be opened changes nothing.
    g.tableChooser = [](int) { return QStringLiteral("fil_gone"); };
    EXPECT_THROW(g.open_FILE_tableClick(), DbError);
    EXPECT_EQ(g.file_table_name, "fil_b");
    EXPECT_EQ(g.table_name, "fil_b");
    EXPECT_EQ(g.Records.tableName(), "fil_b");
    EXPECT_TRUE(g.Records.active());
}

}  // namespace
