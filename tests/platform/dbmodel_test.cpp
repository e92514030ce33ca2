/*
 * Checks the text conditions a data set filter accepts against single values, then a table model
 * reached through its data link. The model reads rows in chunks and leaves the table's current
 * record where it was. It follows the table only when synced after a refresh. It drops a pending
 * edit when the current row moves, and narrows its rows through a column filter on the link's
 * proxy.
 */
#include "platform/dbmodel.h"
#include "support/testdb.h"

#include <gtest/gtest.h>

using namespace platform::db;

namespace {

TEST(DataSetFilter, Conditions)
{
    // Each case pairs a value with a condition text and the expected answer: a bare text is looked
    // for inside the value whatever its case, while a leading comparison sign compares the value
    // as a number.
    const struct {
        QVariant value;
        const char* condition;
        bool match;
    } cases[] = {
        {QVariant(QStringLiteral("Zebra finch")), "finch", true},
        {QVariant(QStringLiteral("Zebra finch")), "FINCH", true},
        {QVariant(QStringLiteral("Zebra finch")), "sparrow", false},
        {QVariant(25.5), ">19", true},
        {QVariant(25.5), ">=25.5", true},
        {QVariant(25.5), "<25.5", false},
        {QVariant(9), ">10", false}, // as numbers, not as texts
        {QVariant(100), "<=100", true},
        {QVariant(QStringLiteral("M")), "=m", true},
        {QVariant(QStringLiteral("M")), "<>M", false},
        {QVariant(QDate(2024, 3, 1)), "2024-3", true},
        {QVariant(), "x", false},
    };
    // A failure names the condition and the value it was tried on.
    for (const auto& c : cases)
        EXPECT_EQ(DataSetFilter::matches(c.value, QLatin1String(c.condition)), c.match)
            << c.condition << " on " << c.value.toString().toStdString();
}

class DataSetModelTest : public DbTest {};

TEST_F(DataSetModelTest, ReadsInChunksAndFollowsTheTable)
{
    admin().exec("CREATE TABLE m (id INT PRIMARY KEY, v VARCHAR(10))");
    QString rows;
    for (int i = 1; i <= 2500; ++i)
        rows += (i > 1 ? "," : "") + QStringLiteral("(%1, 'v%1')").arg(i);
    admin().exec("INSERT INTO m VALUES " + rows);
    Table t(admin(), "m");
    t.open();
    t.setRecNo(7);

    auto link = DataLink::of(&t);
    EXPECT_EQ(DataLink::of(&t), link);
    DataSetModel* model = link->model();
    EXPECT_EQ(model->totalRows(), 2500);
    EXPECT_EQ(model->loadedRows(), DataSetModel::kChunk);
    EXPECT_EQ(model->columnCount(), 2);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "v");
    EXPECT_EQ(model->index(999, 1).data().toString(), "v1000");
    EXPECT_TRUE(model->canFetchMore({}));
    model->fetchAll();
    EXPECT_EQ(model->loadedRows(), 2500);
    EXPECT_EQ(model->rawValue(2499, 0).toInt(), 2500);
    // Reading rows does not move the table.
    EXPECT_EQ(t.recNo(), 7);
    // Record number 7 counts from one while the link's source row counts from zero, hence 6.
    EXPECT_EQ(link->currentSourceRow(), 6);

    // The table is read again: the model follows once asked.
    admin().exec("DELETE FROM m WHERE id > 10");
    // Deleting rows in the database alone leaves the model as it was, so sync has nothing to
    // follow yet.
    EXPECT_FALSE(model->sync());
    t.refresh();
    EXPECT_TRUE(model->stale());
    EXPECT_TRUE(model->sync());
    EXPECT_EQ(model->totalRows(), 10);
    EXPECT_EQ(model->loadedRows(), 10);

    // A pending change never travels to another row.
    t.edit();
    t.setField("v", QStringLiteral("changed"));
    // Moving to source row 2, which is record 3, while editing cancels the edit, so the post that
    // follows writes nothing.
    link->setCurrentSourceRow(2);
    EXPECT_EQ(t.state(), Table::State::Browse);
    EXPECT_EQ(t.recNo(), 3);
    t.post();
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM m WHERE v='changed'").toInt(), 0);

    // A filter on the link limits every view of it; clearing gives every row back.
    link->proxy()->setColumnFilter(1, "v1");
    link->proxy()->invalidate();
    // As a text found inside the value, "v1" matches only v1 and v10 among the ten rows left.
    EXPECT_EQ(link->proxy()->rowCount(), 2); // v1, v10
    link->proxy()->clearAll();
    EXPECT_EQ(link->proxy()->rowCount(), 10);

    t.close();
    // A closed table leaves the model, once synced, with no rows.
    EXPECT_TRUE(model->sync());
    EXPECT_EQ(model->rowCount(), 0);
}

}  // namespace
