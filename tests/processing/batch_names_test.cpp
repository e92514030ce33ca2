// What the names of a batch's sound files hold back. A file whose name is not UTF-8 text (as a
// recorder on another system writes it) cannot be opened under its name: the batch lists it
// among its skipped files with the reason, and the review page and the end of the run count it.
// Two recordings of one name in two subfolders file rows of one name: the review page warns of
// it, and a batch begun again passes over only the recording that was filed. When their names
// give one time too, the rows cannot tell them apart: the review names them, and the user's
// choice decides whether they are passed over or filed again.
#include "batch_fixture.h"
#include "song_files.h"

#include "platform/ui/radiogroup.h"
#include "support/windowfit.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/stat.h>
#include <map>

namespace {

using songtest::WriteSong;

// A song under a name given as the file system's bytes.
void WriteRawSong(const QByteArray& path)
{
    const QByteArray bytes = songtest::WaveBytes(songtest::Song(songtest::FourSyllables(), 1.0), 44100);
    std::FILE* f = std::fopen(path.constData(), "wb");
    ASSERT_NE(f, nullptr) << path.toHex().constData();
    ASSERT_EQ(std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), f),
              static_cast<size_t>(bytes.size()));
    ASSERT_EQ(std::fclose(f), 0);
}

class BatchNamesTest : public BatchWindowTest {
protected:
    // The review page names the files the run cannot take, before the run, as `counted` says.
    void expectNamesNote(const QString& counted)
    {
        auto* note = find<QLabel>("file_names");
        ASSERT_NE(note, nullptr);
        EXPECT_FALSE(note->isHidden());
        EXPECT_EQ(note->text(), counted);
    }
    // "Batch all " runs to its end: the skipped list holds `skipped` (with their reasons), the
    // other files are filed into the batch's file table, and the end of the run counts them as
    // the review page did.
    void expectRunSkips(const char* batch, const QStringList& skipped, int filed,
                        const QString& counted)
    {
        click("batch_process");
        runIdle();
        ASSERT_EQ(w->status->text(), "The batch is now complete");
        QStringList listed;
        for (int i = 0; i < w->skipped_files->count(); ++i)
            listed << w->skipped_files->item(i)->text();
        EXPECT_EQ(listed, skipped);
        EXPECT_EQ(w->files_skippedN->text(), QString::number(skipped.size()));
        EXPECT_EQ(w->tally.files_processed, filed + skipped.size());
        EXPECT_EQ(w->tally.files_accepted, filed);
        EXPECT_EQ(column("SELECT COUNT(*) FROM file_table_" + QString(batch))[0], filed);
        const QStringList shown_texts = ui::DialogScript::shownTexts();
        ASSERT_FALSE(shown_texts.isEmpty());
        EXPECT_TRUE(shown_texts.last().startsWith("done within "))
            << shown_texts.last().toStdString();
        EXPECT_TRUE(shown_texts.last().endsWith("\n\n" + counted))
            << shown_texts.last().toStdString();
    }
};

namespace {

// A fresh folder with the subfolders A and B, and the paths of a file of one name in each.
struct TwoFolders {
    explicit TwoFolders(const QString& name)
        : root(dir.path()), a(root.filePath("A/" + name)), b(root.filePath("B/" + name))
    {
        root.mkdir("A");
        root.mkdir("B");
    }
    QTemporaryDir dir;
    QDir root;
    QString a, b;
};

}  // namespace

TEST_F(BatchNamesTest, AFileWhoseNameIsNotTextIsAmongTheSkippedFilesAndCounted)
{
    const QString text = "s_June_18_2007_08_00_01.wav";
    struct Case {
        const char* batch;
        bool subfolders;      // the odd name stands in the second of two subfolders
        QByteArray odd;       // its bytes
        const char* readable; // as the program shows it
    };
    const Case cases[] = {
        {"latin", false, "s_Zaunk\xf6nig_June_18_2007_08_00_00.wav",
         "s_Zaunk\\xf6nig_June_18_2007_08_00_00.wav"},
        {"fffe", true, "\xff\xfe.wav", "\\xff\\xfe.wav"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.batch);
        QTemporaryDir dir;
        QDir root(dir.path());
        QString folder = dir.path();
        if (k.subfolders) {
            root.mkdir("day1");
            root.mkdir("day2");
            WriteSong(root.filePath("day1/s_June_17_2007_08_00_00.wav"));
            folder = root.filePath("day2");
        }
        WriteSong(QDir(folder).filePath(text));
        const QByteArray odd_path = QFile::encodeName(folder) + '/' + k.odd;
        WriteRawSong(odd_path);
        const QString shown = QDir(folder).filePath(k.readable);

        ui::DialogScript::clear();
        walkWizard(k.batch, 0, dir.path(), k.subfolders);
        // The review page counts it, before the run.
        const QString counted =
            "1 sound file of the run's folders cannot be taken: its name is not UTF-8 text, so "
            "it cannot be opened under its name (" + shown
            + "). Rename it to take it; the run lists it among the skipped files.";
        expectNamesNote(counted);
        // Listed with the reason, its odd bytes escaped; the other files are filed; the end of
        // the run counts it.
        expectRunSkips(k.batch,
                       {shown + ": its name is not UTF-8 text, so it cannot be opened under its "
                                "name: rename it to take it"},
                       k.subfolders ? 2 : 1, counted);
        // Nothing happened to the file.
        std::FILE* still = std::fopen(odd_path.constData(), "rb");
        EXPECT_NE(still, nullptr);
        if (still)
            std::fclose(still);
        reopen();
    }
}

TEST_F(BatchNamesTest, TheFilesOfASubfolderWhoseNameIsNotTextAreAmongTheSkippedFiles)
{
    // A batch over subfolders, one of which a recorder on another system named "Zaunk\xf6nig":
    // the subfolder list cannot open it, so its recordings are named among the skipped files
    // with the reason and counted, before the run and at its end.
    QTemporaryDir dir;
    QDir root(dir.path());
    root.mkdir("A");
    WriteSong(root.filePath("A/s_June_17_2007_08_00_00.wav"));
    const QByteArray odd_folder = QFile::encodeName(dir.path()) + "/Zaunk\xf6nig";
    ASSERT_EQ(::mkdir(odd_folder.constData(), 0700), 0);
    WriteRawSong(odd_folder + "/s_June_18_2007_08_00_00.wav");
    WriteRawSong(odd_folder + "/s_June_18_2007_09_00_00.wav");
    const QString shown = root.filePath("Zaunk\\xf6nig");

    ui::DialogScript::clear();
    walkWizard("zaunk", 0, dir.path(), true);
    // The subfolder list offers only the subfolder it can open.
    QStringList subfolders;
    for (int i = 0; i < w->FileListBox1->count(); ++i)
        subfolders << w->FileListBox1->item(i)->text();
    EXPECT_EQ(subfolders, QStringList{"[A]"});
    const QString counted =
        "1 subfolder of the run's folders cannot be walked: its name is not UTF-8 text, so the 2 "
        "sound files in it cannot be opened under their names (" + shown
        + "). Rename the subfolder to take them; the run lists them among the skipped files.";
    expectNamesNote(counted);
    const QString reason = ": the name of its folder is not UTF-8 text, so it cannot be opened "
                           "under its name: rename the folder to take it";
    expectRunSkips("zaunk",
                   {shown + "/s_June_18_2007_08_00_00.wav" + reason,
                    shown + "/s_June_18_2007_09_00_00.wav" + reason},
                   1, counted);
}

TEST_F(BatchNamesTest, OfTwoRecordingsOfOneNameOnlyTheFiledOneIsPassedOver)
{
    struct Case {
        const char* batch;
        const char* name;   // the name in both subfolders
        bool first_whole;   // the first run ends (else it is broken off after the first file)
        // File rows of the name after the second run, and the files it passed over.
        int rows;
        QStringList passed_over;
    };
    const Case cases[] = {
        // A name that gives no time: each recording takes its file's age.
        {"brk", "song.wav", false, 2, {"A"}},
        {"whole", "song.wav", true, 2, {"A", "B"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.batch);
        const QString batch = k.batch;
        const QString table = "file_table_" + batch;
        const TwoFolders folders(k.name);
        const QDir& root = folders.root;
        const QString& a = folders.a;
        const QString& b = folders.b;
        // Two recordings: other syllables, recorded on other days.
        WriteSong(a);
        WriteSong(b, {{100, 250, 3000}, {400, 550, 3500}}, 1.0);
        for (const auto& [path, day] : {std::pair{a, 1}, std::pair{b, 2}}) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2024, 5, day), QTime(6, 0)),
                                      QFileDevice::FileModificationTime));
        }

        walkWizard(batch, 0, root.path(), true);
        // The review page warns before the run.
        auto* names = find<QLabel>("file_names");
        ASSERT_NE(names, nullptr);
        EXPECT_FALSE(names->isHidden());
        EXPECT_EQ(names->text(),
                  QString("Files of one name stand in different folders: %1 (in %2, %3). Their "
                          "rows carry the same file name, without the folder, so they cannot be "
                          "told apart by it. Such a file is passed over when a row of the file "
                          "table holds its name and its recording time, also when such rows "
                          "stand for fewer of the files that have that name and time and so "
                          "cannot tell which of them were filed; otherwise it is filed.")
                      .arg(k.name, root.filePath("A"), root.filePath("B")));
        click("batch_process");
        if (k.first_whole) {
            runIdle();
        } else {
            // The user breaks the run once the first subfolder is done.
            runIdle(2);
            ASSERT_TRUE(w->running);
            w->breakIt->click();
        }
        ASSERT_EQ(w->status->text(), "The batch is now complete");
        ASSERT_EQ(column("SELECT COUNT(*) FROM " + table)[0], k.first_whole ? 2 : 1);
        reopen();

        // The batch again, over both subfolders.
        ui::DialogScript::clear();
        walkWizard(batch, 0, root.path(), true);
        EXPECT_FALSE(find<QLabel>("file_names")->isHidden());
        EXPECT_EQ(find<RadioGroup>("filed_files")->itemIndex(), 0);  // pass over them
        click("batch_process");
        runIdle();
        ASSERT_EQ(w->status->text(), "The batch is now complete");
        EXPECT_EQ(rowsPerFile(table), (std::map<QString, int>{{k.name, k.rows}}));
        QStringList passed;
        for (int i = 0; i < w->skipped_files->count(); ++i)
            passed << w->skipped_files->item(i)->text();
        QStringList expected;
        for (const QString& sub : k.passed_over)
            expected << root.filePath(sub + "/" + k.name) + ": already filed in the file table "
                            + table + ", so passed over";
        EXPECT_EQ(passed, expected);
        // Each recording has its rows: two recording times.
        EXPECT_EQ(column("SELECT COUNT(DISTINCT file_age) FROM " + table)[0], 2);
        reopen();
    }
}

TEST_F(BatchNamesTest, RecordingsWhoseNamesGiveOneTimeAreFiledOnceUnlessTheUserSaysOtherwise)
{
    // Two recordings whose names give one time, in two subfolders: a long one in A (six
    // syllables) and a short one in B (two). A break after A leaves A's rows; the rows of its
    // name and time cannot tell which of the two they stand for.
    const QString name = "bird1_June_18_2007_08_00_00.wav";
    struct Case {
        const char* batch;
        bool same_window;  // "Batch all " again after the break, from the file it selected
        bool file_again;   // the user chooses "File them again"
        QStringList untold;  // the subfolders of the files the review names
        int rows;          // file rows of the name after the second run
        int syllables;     // syllable rows after the second run
    };
    const Case cases[] = {
        {"passover", false, false, {"A", "B"}, 1, 6},
        {"again", false, true, {"A", "B"}, 3, 6 + 6 + 2},
        {"resumed", true, true, {"B"}, 2, 6 + 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.batch);
        const QString batch = k.batch;
        const QString table = "file_table_" + batch;
        const TwoFolders folders(name);
        const QDir& root = folders.root;
        const QString& a = folders.a;
        const QString& b = folders.b;
        WriteSong(a,
                  {{100, 200, 2000}, {300, 420, 3000}, {550, 650, 2500}, {750, 900, 3500},
                   {1500, 1650, 2200}, {2200, 2400, 3100}},
                  3.0);
        WriteSong(b, {{100, 250, 3000}, {400, 550, 3500}}, 1.0);

        walkWizard(batch, 0, root.path(), true);
        click("batch_process");
        runIdle(2);
        ASSERT_TRUE(w->running);
        w->breakIt->click();
        ASSERT_EQ(w->status->text(), "The batch is now complete");
        ASSERT_EQ(rowsPerFile(table), (std::map<QString, int>{{name, 1}}));
        ASSERT_EQ(column("SELECT COUNT(*) FROM syll_" + batch)[0], 6);
        if (k.same_window) {
            // The run selected the first file it did not finish; the user goes back to the
            // review.
            ASSERT_EQ(w->soundList->directory(), root.filePath("B"));
            choosePage(w->review);
        } else {
            reopen();
            ui::DialogScript::clear();
            walkWizard(batch, 0, root.path(), true);
        }
        ASSERT_EQ(w->batch_controls->currentWidget(), w->review);

        // The review names the files the rows cannot tell apart, and what the run does with
        // them as chosen.
        auto* note = find<QLabel>("already_filed");
        auto* choice = find<RadioGroup>("filed_files");
        ASSERT_TRUE(note && choice);
        ASSERT_TRUE(choice->isVisible());
        EXPECT_EQ(choice->itemIndex(), 0);
        const QString told =
            QString("%1 of the %1 sound files this run takes cannot be told apart from other "
                    "files of the run's folders: the file table %2 holds rows of their name and "
                    "recording time for fewer files than have them (%3: 1 row for 2 files, in "
                    "%4, %5), so which of them were filed cannot be told. ")
                .arg(k.untold.size())
                .arg(table, name, root.filePath("A"), root.filePath("B"));
        EXPECT_EQ(note->text(), told + "As chosen below, the run passes over them: none of them "
                                       "is filed a second time, and one that was never filed "
                                       "stays unfiled.");
        EXPECT_WINDOW_FITS(w, "review with recordings it cannot tell apart");
        auto* names = find<QLabel>("file_names");
        EXPECT_TRUE(names->text().endsWith("so cannot tell which of them were filed; otherwise "
                                           "it is filed."))
            << names->text().toStdString();
        if (k.file_again) {
            choice->item(1)->click();
            EXPECT_EQ(note->text(), told + "As chosen below, the run files them: one that was "
                                           "filed already gets a second file row, with its "
                                           "syllables and raw features stored twice.");
            EXPECT_TRUE(names->text().endsWith("Such a file is filed whether a row of the file "
                                               "table holds its name and its recording time or "
                                               "not."))
                << names->text().toStdString();
        }
        click("batch_process");
        runIdle();
        ASSERT_EQ(w->status->text(), "The batch is now complete");
        EXPECT_EQ(rowsPerFile(table), (std::map<QString, int>{{name, k.rows}}));
        EXPECT_EQ(column("SELECT COUNT(*) FROM syll_" + batch)[0], k.syllables);
        // The files passed over are listed, each with its reason.
        QStringList passed;
        for (int i = 0; i < w->skipped_files->count(); ++i)
            passed << w->skipped_files->item(i)->text();
        QStringList expected;
        if (!k.file_again)
            for (const QString& sub : k.untold) {
                const QString other = root.filePath((sub == "A" ? "B/" : "A/") + name);
                expected << root.filePath(sub + "/" + name) + ": the file table " + table
                                + " holds its name and recording time for fewer of the files "
                                  "that have them (" + other + " too), so whether it was filed "
                                  "cannot be told: passed over";
            }
        EXPECT_EQ(passed, expected);
        reopen();
    }
}

TEST_F(BatchNamesTest, AOneFolderRunCountsTheFilesOfThatFolderOnly)
{
    // A folder with a recording of its own and two subfolders holding recordings of that name
    // and time. The user looks at it over its subfolders, then chooses the one folder: the run
    // takes the folder's own recording only, and the review and the run count what the file
    // table holds of that folder, not of the subfolders listed before.
    const QString name = "bird1_June_18_2007_08_00_00.wav";
    const QString table = "file_table_one";
    QTemporaryDir dir;
    QDir root(dir.path());
    WriteSong(root.filePath(name));
    for (const char* sub : {"A", "B"}) {
        root.mkdir(sub);
        WriteSong(root.filePath(QString(sub) + "/" + name), {{100, 250, 3000}, {400, 550, 3500}},
                  1.0);
    }
    walkWizard("one", 0, dir.path(), true);
    choosePage(w->sound_files);
    w->data_type->item(0)->click();
    ASSERT_EQ(w->soundList->directory(), dir.path());
    choosePage(w->review);
    auto* names = find<QLabel>("file_names");
    auto* note = find<QLabel>("already_filed");
    ASSERT_TRUE(names && note);
    // One folder, one file of the name: no warning of names the run's folders share.
    EXPECT_TRUE(names->isHidden()) << names->text().toStdString();
    EXPECT_TRUE(note->isHidden()) << note->text().toStdString();
    click("batch_process");
    runIdle();
    ASSERT_EQ(w->status->text(), "The batch is now complete");
    ASSERT_EQ(rowsPerFile(table), (std::map<QString, int>{{name, 1}}));

    // Filed: the next visit says so, and "Batch all " passes over it as filed.
    choosePage(w->review);
    EXPECT_TRUE(names->isHidden()) << names->text().toStdString();
    EXPECT_EQ(note->text(), "1 of the 1 sound files this run takes is already filed in the file "
                            "table " + table + ": a file filed again gets a second file row, "
                            "with its syllables and raw features stored twice.");
    click("batch_process");
    runIdle();
    ASSERT_EQ(w->status->text(), "The batch is now complete");
    ASSERT_EQ(w->skipped_files->count(), 1);
    EXPECT_EQ(w->skipped_files->item(0)->text(),
              root.filePath(name) + ": already filed in the file table " + table
                  + ", so passed over");
    EXPECT_EQ(rowsPerFile(table), (std::map<QString, int>{{name, 1}}));
}

}  // namespace
