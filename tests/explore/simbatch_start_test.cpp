// The similarity batch scores alike whatever ran before it in the program: right after start-up
// and after a sound was opened by hand, with the settings shown the same, it stores the same rows.
#include "explore_fixture.h"
#include "support/open_sound_answer.h"
#include "engine/wav_builder.h"
#include "platform/ui/idle.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtEndian>

#include <cstring>

namespace {

class SimBatchFromStart : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        Toption::taperBuilder = nullptr;
    }
    void TearDown() override
    {
        if (option)
            Stop();
        DbTest::TearDown();
    }
    void Start() { CreateStartupObjects(); }
    void Stop()
    {
        for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
            delete *it;
        windows_.clear();
        DestroyStartupObjects();
    }

    // `ms` of the 44.1 kHz song from `from_ms` on, as a file of the data root.
    QString Excerpt(int from_ms, int ms, const QString& name)
    {
        QFile in(Song44k());
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        const int data = bytes.indexOf("data");
        const size_t first = static_cast<size_t>(from_ms) * 441 / 10;
        std::vector<int16_t> samples(static_cast<size_t>(ms) * 441 / 10);
        EXPECT_LE(static_cast<qsizetype>(data + 8 + (first + samples.size()) * 2), bytes.size());
        std::memcpy(samples.data(), bytes.constData() + data + 8 + first * 2, samples.size() * 2);
        QDir().mkpath(home_->path() + "/excerpts");
        const QString path = home_->path() + "/excerpts/" + name;
        EXPECT_TRUE(wavtest::writeFile(path, wavtest::monoWave(samples, 44100)));
        return path;
    }

    // The similarity batch window from the launcher.
    TForm1* OpenSimilarityBatch()
    {
        StartForm->similarity_batch->click();
        windows_.push_back(Form1);
        return Form1;
    }
    // Sound 1 opened through the window's open-sound dialog, as the user opens it: the file
    // clicked in the list, "full file", OK.
    void OpenByHand(TForm1* w, const QString& file)
    {
        AnswerOpenSoundWith(file);
        w->display->setCurrentPage(w->s1.page);
        w->s1.open_button->click();
        ASSERT_TRUE(w->sound1_loaded);
        w->display->setCurrentPage(w->simlilarity_batch);
    }
    // "Score by pairs" over the two lists (as the automation server fills them), run to its end;
    // answers the rows stored, every column but the row number.
    QStringList ScoreByPairs(TForm1* w, const QStringList& list1, const QStringList& list2)
    {
        admin().exec("DELETE FROM similarity");
        for (const QString& f : list1)
            w->SoundList1Add(f);
        for (const QString& f : list2)
            w->SoundList2Add(f);
        w->MtimesN->item(0)->click();
        w->DoBatch->click();
        for (int passes = 0; w->batch.batch_running && passes < 400; ++passes)
            ui::IdleDispatcher::instance().runOnce();
        EXPECT_FALSE(w->batch.batch_running);
        QStringList rows;
        QSqlQuery q = admin().run("SELECT * FROM similarity ORDER BY recnum");
        while (q.next()) {
            QStringList values;
            const QSqlRecord r = q.record();
            for (int i = 0; i < r.count(); ++i)
                if (r.fieldName(i) != QLatin1String("recnum"))
                    values << r.fieldName(i) + "=" + q.value(i).toString();
            rows << values.join(' ');
        }
        return rows;
    }

    std::vector<QWidget*> windows_;
};

TEST_F(SimBatchFromStart, RightAfterStartAndAfterAHandOpenTheRowsAreTheSame)
{
    const QStringList list1 = {Excerpt(0, 1200, "a1.wav"), Excerpt(1200, 1200, "a2.wav")};
    const QStringList list2 = {Excerpt(2400, 1200, "b1.wav"), Excerpt(3600, 1200, "b2.wav")};

    // Right after start-up.
    Start();
    const QStringList fresh = ScoreByPairs(OpenSimilarityBatch(), list1, list2);
    Stop();
    ASSERT_EQ(fresh.size(), 2) << fresh.join('\n').toStdString();

    // A new program run: the user opens a sound by hand first and changes nothing.
    Start();
    TForm1* w = OpenSimilarityBatch();
    OpenByHand(w, Song44k());
    const QStringList after_open = ScoreByPairs(w, list1, list2);
    Stop();

    EXPECT_EQ(after_open, fresh);
}

}  // namespace
