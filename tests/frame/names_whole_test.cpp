// Texts that go into columns of fixed width are stored whole or refused with their limit, and
// rows are found by a file name compared byte for byte.
#include "explore/exploration_store.h"
#include "explore/syllable_tables.h"
#include "store/dataform.h"
#include "support/testdb.h"
#include "tables/cluster_store.h"

#include <gtest/gtest.h>

#include <functional>

using platform::db::DbError;

namespace {

class NamesWholeTest : public DbTest {
protected:
    QString text(const QString& sql) { return admin().scalar(sql).toString(); }
    int count(const QString& table) { return admin().scalar("SELECT COUNT(*) FROM " + table).toInt(); }
    int song1Width()
    {
        return admin().scalar("SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS "
                              "WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME='similarity' AND "
                              "COLUMN_NAME='song1'").toInt();
    }
};

// One column fed by one path of the program: how a text is stored, how it reads back, how many
// rows there are (none for a setting) and what reads back after a refusal (empty: what was
// stored before).
struct Column {
    const char* name;
    int limit;
    std::function<void(const QString&)> store;
    std::function<QString()> stored;
    std::function<int()> rows;
    QString refused_reads;
};

TEST_F(NamesWholeTest, TextsAreStoredWholeOrRefusedWithTheirLimit)
{
    TDataForm& g = gateway();
    g.CreateSyllableTable("syll_t");
    g.CreateBoutsTable();
    clustering::ScreenSettingStore settings(g, dbName_);
    settings.Save("cls_filter", "cluster<>-2");
    const float reals[34] = {};

    const std::vector<Column> columns = {
        {"similarity song1", 100,
         [&](const QString& t) {
             SimilarityScoreRow row;
             row.song1 = t;
             row.song2 = "b.wav";
             g.SaveSimilarityScore(row, {});
         },
         [&] { return text("SELECT song1 FROM similarity ORDER BY recnum DESC LIMIT 1"); },
         [&] { return count("similarity"); }, {}},
        {"syllable comment", 80,
         [&](const QString& t) {
             g.InsertSyllableRow("syll_t", 1, "bird", reals, 6, 18, 8, 0, 0, "f.wav", t);
         },
         [&] { return text("SELECT comments FROM syll_t ORDER BY recnum DESC LIMIT 1"); },
         [&] { return count("syll_t"); }, {}},
        {"clustering filter", 50, [&](const QString& t) { settings.Save("cls_filter", t); },
         [&] { return settings.Load().Filter(); }, nullptr,
         // No stale filter stays behind: the next window takes the default.
         "cluster<>-2"},
        {"notebook details", 80,
         [&](const QString& t) {
             platform::db::Table& x = g.experiments;
             if (!x.active())
                 x.open();
             x.append();
             try {
                 x.setField("file1", "f.wav");
                 x.setField("details", t);
                 x.post();
             } catch (...) {
                 x.cancel();
                 throw;
             }
         },
         [&] { return text("SELECT details FROM animal_actions_log ORDER BY session_ID DESC LIMIT 1"); },
         [&] { return count("animal_actions_log"); }, {}},
        // A table made with 100 characters: the first longer path widens its column.
        {"bout file", TDataForm::kBoutWideFileChars,
         [&](const QString& t) { g.InsertBout("bird", 1200, t); },
         [&] { return text("SELECT file FROM bouts ORDER BY recnum DESC LIMIT 1"); },
         [&] { return count("bouts"); }, {}},
    };

    const QString recorder = "bird1_June_18_2007_08_00_00.wav";  // 31 characters
    ASSERT_EQ(recorder.size(), 31);
    const QString emoji = QString::fromUtf8("\xF0\x9F\x90\xA6");  // one character, two UTF-16 units
    for (const Column& c : columns) {
        const struct {
            QString text;
            bool whole;
        } cases[] = {
            {QString(c.limit, 'a'), true},
            {QString(c.limit + 1, 'a'), false},
            {recorder, true},
            {QString(c.limit - 1, 'a') + QString::fromUtf8("\xC3\xBC"), true},  // ü at the limit
            {QString(c.limit - 1, 'a') + emoji, true},
            {QString(c.limit, 'a') + emoji, false},
            {QString(c.limit - 1, 'a') + QString::fromUtf8("\xC3\xBC") + "x", false},
        };
        for (const auto& k : cases) {
            SCOPED_TRACE(QStringLiteral("%1: %2 characters").arg(c.name).arg(k.text.toUcs4().size()).toStdString());
            const QString before = c.stored();
            const int rows = c.rows ? c.rows() : 0;
            if (k.whole) {
                ASSERT_NO_THROW(c.store(k.text));
                EXPECT_EQ(c.stored(), k.text);
                continue;
            }
            try {
                c.store(k.text);
                ADD_FAILURE() << "stored: " << c.stored().toStdString();
            } catch (const DbError& e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("more than the %1 ").arg(c.limit)))
                    << e.message().toStdString();
            }
            if (c.rows) {
                EXPECT_EQ(c.rows(), rows);
            }
            EXPECT_EQ(c.stored(), c.refused_reads.isEmpty() ? before : c.refused_reads);
        }
    }
}

// A similarity table of an older version holds 30 characters in `song1`: it is widened before
// a longer name is written, and keeps its rows.
TEST_F(NamesWholeTest, AnOlderSimilarityTableIsWidenedForALongerName)
{
    TDataForm& g = gateway();
    admin().exec("ALTER TABLE similarity MODIFY `song1` varchar(30) NOT NULL default ''");
    admin().exec("INSERT INTO similarity (song1, song2, score) VALUES ('old.wav', 'x.wav', 7)");
    g.similarity.open();

    SimilarityScoreRow row;
    row.song1 = "short.wav";
    g.SaveSimilarityScore(row, {});
    EXPECT_EQ(song1Width(), 30);  // not widened for a name that fits

    std::vector<SimilarityScoreRow> rows(2);
    rows[0].song1 = "bird1_June_18_2007_08_00_00.wav";
    rows[1].song1 = QString(100, 'n');
    g.SaveSimilarityScores(rows);
    EXPECT_EQ(song1Width(), 100);
    EXPECT_EQ(text("SELECT GROUP_CONCAT(song1 ORDER BY recnum) FROM similarity"),
              "old.wav,short.wav,bird1_June_18_2007_08_00_00.wav," + QString(100, 'n'));
    EXPECT_EQ(admin().scalar("SELECT score FROM similarity WHERE song1='old.wav'").toInt(), 7);
    EXPECT_EQ(text("SELECT IS_NULLABLE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA="
                   "DATABASE() AND TABLE_NAME='similarity' AND COLUMN_NAME='song1'"),
              "NO");

    // A comment past its 15 characters refuses the whole group.
    rows[1].comments = QString(16, 'c');
    EXPECT_THROW(g.SaveSimilarityScores(rows), RowsRefused);
    EXPECT_EQ(count("similarity"), 4);
}

// A column that must be widened for a longer text while another program's transaction holds
// its table: the row is refused at once with the reason, nothing is stored, cut or whole, and
// the column stays as it was; once that transaction has ended, the text is stored whole. For the
// path of a bout's sound file (a live channel's output folder may be long) and a sound name of
// an older similarity table.
TEST_F(NamesWholeTest, AColumnAnotherProgramHoldsIsNotWidenedAndNothingIsStoredCut)
{
    TDataForm& g = gateway();
    g.CreateBoutsTable();
    admin().exec("ALTER TABLE similarity MODIFY `song1` varchar(30) NOT NULL default ''");
    g.similarity.open();
    const QString folder =
        "/home/lab/colony_room_2007/channel_seven_output_folder_of_the_tutored_birds/b7";
    const struct {
        const char* table;
        const char* column;
        int width;
        QString text;
        std::function<void(const QString&)> store;
        const char* reason;
    } cases[] = {
        {"bouts", "file", 100, folder + "/b7_46193.28800_6_18_8_0_0.wav",
         [&](const QString& t) { g.InsertBout("b7", 1200, t); },
         "Another program is using the table bouts, so its file column cannot be widened now "
         "from 100 characters"},
        {"similarity", "song1", 30, "bird1_June_18_2007_08_00_00.wav",
         [&](const QString& t) {
             SimilarityScoreRow row;
             row.song1 = t;
             row.song2 = "b.wav";
             g.SaveSimilarityScore(row, {});
         },
         "another program is using the table similarity, so its song1 column cannot be widened "
         "now from 30 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const QString width = QStringLiteral("SELECT CHARACTER_MAXIMUM_LENGTH FROM "
                                             "information_schema.COLUMNS WHERE TABLE_SCHEMA="
                                             "DATABASE() AND TABLE_NAME='%1' AND COLUMN_NAME='%2'")
                                  .arg(c.table, c.column);
        ASSERT_GT(c.text.size(), c.width);
        const int rows = count(c.table);
        platform::db::Connection holder;
        testdb::holdTable(holder, dbName_, c.table);
        try {
            c.store(c.text);
            ADD_FAILURE() << "stored while the table was held";
        } catch (const RowsRefused& e) {
            EXPECT_TRUE(e.message().contains(c.reason)) << e.message().toStdString();
        }
        EXPECT_EQ(count(c.table), rows);
        EXPECT_EQ(admin().scalar(width).toInt(), c.width);
        holder.exec("ROLLBACK");

        ASSERT_NO_THROW(c.store(c.text));
        EXPECT_EQ(count(c.table), rows + 1);
        EXPECT_EQ(text(QStringLiteral("SELECT %1 FROM %2 ORDER BY recnum DESC LIMIT 1")
                           .arg(c.column, c.table)),
                  c.text);
        EXPECT_GT(admin().scalar(width).toInt(), c.width);
    }
}

// File names that the server's default collation takes for one: each file keeps its own notebook
// entry and its own syllables.
TEST_F(NamesWholeTest, FilesDifferingInCaseOrAccentsKeepTheirOwnRows)
{
    TDataForm& g = gateway();
    const QString pairs[][2] = {
        {"Song_1.wav", "song_1.wav"},
        {"Amsel_e.wav", QString::fromUtf8("Amsel_\xC3\xA9.wav")},
        {"Muller.wav", QString::fromUtf8("M\xC3\xBCller.wav")},
    };
    g.CreateSyllableTable("syll_pairs");
    int recnum = 0;
    for (const auto& p : pairs) {
        SCOPED_TRACE(p[0].toStdString() + " / " + p[1].toStdString());
        // The exploration window's and the open-sound dialog's notebook.
        explore::SaveNotebookEntry(g, "ab", p[0], "first " + p[0]);
        explore::SaveNotebookEntry(g, "ab", p[1], "second " + p[1]);
        EXPECT_EQ(explore::NotebookDetails(g, p[0]), "first " + p[0]);
        EXPECT_EQ(explore::NotebookDetails(g, p[1]), "second " + p[1]);
        // The gateway's notebook operations on the same rows: one file's change leaves the
        // other's.
        g.LogNotebookEntry("ab", p[0], "changed " + p[0]);
        EXPECT_EQ(g.ReadNotebookDetails(p[0]), "changed " + p[0]);
        EXPECT_EQ(g.ReadNotebookDetails(p[1]), "second " + p[1]);
        EXPECT_EQ(explore::NotebookDetails(g, p[0]), "changed " + p[0]);

        // The exploration window's clusters of each file.
        for (int k = 0; k < 2; ++k)
            admin().exec(QStringLiteral("INSERT INTO syll_pairs (recnum, start_on, cluster, "
                                        "file_name) VALUES (%1, %2, %3, %4)")
                             .arg(++recnum)
                             .arg(10 * (k + 1))
                             .arg(k + 1)
                             .arg(platform::db::quoteText(p[k])));
        for (int k = 0; k < 2; ++k) {
            const auto rows = explore::ReadFileClusters(g, "syll_pairs", p[k]);
            ASSERT_EQ(rows.size(), 1u) << k;
            EXPECT_DOUBLE_EQ(rows[0].start_on, 10 * (k + 1));
            EXPECT_EQ(rows[0].cluster, k + 1);
        }
    }
    EXPECT_EQ(count("animal_actions_log"), 6);
}

}  // namespace
