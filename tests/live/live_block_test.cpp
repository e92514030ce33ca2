// A live channel analyses its first file alike whatever ran before it in the program: right
// after start-up and after the batch window was opened and closed, the same recording gives the
// same rows.
#include "live_test_base.h"

#include "app/startform.h"
#include "live/live_rules.h"
#include "live/ui/soundlive.h"
#include "processing/ui/batchwindow.h"

#include <QComboBox>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

class LiveFirstFile : public LiveTestBase<Tsound_live> {
protected:
    void SetUp() override
    {
        LiveTestBase::SetUp();
        // Channel 1's animal, tables and threshold; its files are the song.
        DataForm->WriteSettingValue(3, "bird_ID", "b1");
        DataForm->WriteSettingValue(3, "syllable_table", "syll_b1");
        DataForm->WriteSettingValue(3, "hatching_date", "2007-05-01");
        DataForm->WriteSettingValue(3, "deriv_thresh", "60");
        for (int ch = 0; ch < Tsound_live::N; ++ch)
            DataForm->WriteSettingValue(ch + 3, "save", "0");
    }
    void TearDown() override
    {
        delete w;
        w = nullptr;
        LiveTestBase::TearDown();
    }

    // The live window from the launcher; channel 1 saves syllables and raw features of the
    // one file the recorder writes for it; answers the rows of its tables.
    QStringList FirstFileRows()
    {
        StartForm->live->click();
        w = sound_live;
        EXPECT_NE(w, nullptr);
        w->on_start_timerTimer();
        w->clock = [this] { return now_ms; };
        w->save[0]->setCurrentIndex(live::kAll);
        // The song's bouts are kept when longer than 28 frames.
        w->BoutMinDurTB->setValue(20);
        RunRecorder({"--channels", "1", "--files", "1", "--seconds", "3", "--start",
                     "2007-06-18 10:15:00"});
        Start();
        EXPECT_TRUE(w->monitoring);
        for (int i = 0; i < 200 && !Files(In(0)).isEmpty(); ++i)
            Tick();
        EXPECT_TRUE(Files(In(0)).isEmpty());
        w->stopClick();
        QStringList rows = Rows("syll_b1");
        for (const QString& table : tables())
            if (table.startsWith(QLatin1String("raw_b1_")))
                rows << Rows(table);
        return rows;
    }
    // Every row of a table, every column but the row number, in the order stored.
    QStringList Rows(const QString& table)
    {
        QStringList rows;
        QSqlQuery q = admin().run("SELECT * FROM " + table);
        while (q.next()) {
            QStringList values;
            const QSqlRecord r = q.record();
            for (int i = 0; i < r.count(); ++i)
                if (r.fieldName(i) != QLatin1String("recnum"))
                    values << q.value(i).toString();
            rows << table + ": " + values.join(' ');
        }
        return rows;
    }
    // The program ends; the tables and the filed sound are dropped, and the program starts
    // again on the same database and data root.
    void StartAgain()
    {
        QDir(platform::mapPath(w->chan_out[0]->text())).removeRecursively();
        delete w;
        w = nullptr;
        DestroyStartupObjects();
        for (const QString& table : tables())
            if (table == QLatin1String("syll_b1") || table.startsWith(QLatin1String("raw_b1_"))
                || table == QLatin1String("file_table_b1") || table == QLatin1String("bouts"))
                admin().exec(QStringLiteral("DROP TABLE %1").arg(table));
        Toption::taperBuilder = nullptr;
        CreateStartupObjects();
    }
};

TEST_F(LiveFirstFile, RightAfterStartAndAfterTheBatchWindowTheRowsAreTheSame)
{
    const QStringList fresh = FirstFileRows();
    ASSERT_GT(fresh.filter("syll_b1: ").size(), 0);
    ASSERT_GT(fresh.filter("raw_b1_").size(), 0);

    StartAgain();
    // The batch window opened and closed before the live window opens.
    StartForm->batch->click();
    Tbatch* batch = batch_window;
    ASSERT_NE(batch, nullptr);
    batch->close();
    delete batch;
    const QStringList after_batch = FirstFileRows();

    EXPECT_EQ(after_batch.size(), fresh.size());
    EXPECT_EQ(after_batch, fresh);
}

}  // namespace
