/*
 * Tests the daily folder sort, which moves recorder files from the sub-folders of a principal
 * folder into destination folders named after the bird's age in days on the day each file was
 * written. The fixture makes both folders inside a temporary folder, sets the hatch date to
 * 2024-03-01 in the data management window and points its destination list at the daily folder.
 * Each test writes recordings with chosen modification times, selects the principal folder, clicks
 * dailyfolders and checks where the files ended up and which dialogs were shown.
 */
#include "processing/dailysort.h"
#include "store/dataform.h"
#include "frame/ui/datamanagement.h"
#include "platform/dialogs.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Only calendar dates count: 23:59 on the hatch day is age 0, one second past midnight is 1, a day
// before hatching is negative, and a year from 2024-03-01 spans 365 days.
TEST(DailyFolderSorter, AgeIsTheDifferenceOfCalendarDays)
{
    const QDate hatched(2024, 3, 1);
    const struct {
        QDateTime written;
        int age;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 11), QTime(8, 0)), 10},
        {QDateTime(QDate(2024, 3, 11), QTime(23, 0)), 10},
        {QDateTime(QDate(2024, 3, 2), QTime(0, 0, 1)), 1},
        {QDateTime(QDate(2024, 3, 1), QTime(23, 59)), 0},
        {QDateTime(QDate(2024, 2, 28), QTime(12, 0)), -2},
        {QDateTime(QDate(2025, 3, 1), QTime(12, 0)), 365},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDailyFolderSorter::AgeInDays(c.written, hatched), c.age)
            << c.written.toString().toStdString();
    // TargetFolder adds the missing slash after the destination before the age folder.
    EXPECT_EQ(CDailyFolderSorter::TargetFolder("/d/dest/", 10), "/d/dest/10/");
    EXPECT_EQ(CDailyFolderSorter::TargetFolder("/d/dest", 3), "/d/dest/3/");
}

class DailySortTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        gateway();
        w_ = std::make_unique<TDataManagement>();
        principal_ = dir_.filePath("principal");
        dest_ = dir_.filePath("daily");
        QDir().mkpath(principal_);
        QDir().mkpath(dest_);
        w_->hatched->SetDatePart(QDate(2024, 3, 1));
        w_->DirectoryListBox2->setDirectory(dest_);
    }
    void TearDown() override
    {
        w_.reset();
        DbTest::TearDown();
    }
    // A recorder file written at the given time.
    void recording(const QString& sub, const QString& name, const QDateTime& when,
                   const QByteArray& content = "RIFF....WAVE")
    {
        QDir().mkpath(principal_ + "/" + sub);
        QFile f(principal_ + "/" + sub + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.flush(); // the time is set after the last write
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    QStringList files(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }
    QTemporaryDir dir_;
    QString principal_, dest_;
    std::unique_ptr<TDataManagement> w_;
};

TEST_F(DailySortTest, EveryFileGoesIntoItsAgeFolder)
{
    const QDate d(2024, 3, 11);
    recording("chan1", "R109_March_11_2024_28800000.wav", QDateTime(d, QTime(8, 0)));
    recording("chan1", "R109_March_11_2024_82800000.wav", QDateTime(d, QTime(23, 0)));
    recording("chan1", "R109_March_12_2024_3600000.wav", QDateTime(d.addDays(1), QTime(1, 0)));
    recording("chan1", "notes.txt", QDateTime(d, QTime(9, 0)));
    recording("chan2", "R110_March_13_2024_600000.WAV", QDateTime(d.addDays(2), QTime(0, 10)));
    QDir().mkpath(principal_ + "/chan3");

    TDataManagement& w = *w_;
    w.DirectoryListBox1->setDirectory(principal_);
    // Lists chan1, chan2 and the empty chan3.
    EXPECT_EQ(w.FileListBox1->count(), 3); // "[.]" and "[..]" are taken away
    EXPECT_EQ(w.FileListBox1->item(0)->text(), "[chan1]");
    // The first sub-folder is selected at once, and its path with a trailing slash becomes the
    // source.
    EXPECT_EQ(w.Edit1->text(), principal_ + "/chan1/");
    // chan1's three files, notes.txt included.
    EXPECT_EQ(w.FileListBox2->count(), 3);

    w.dailyfolders->click();
    EXPECT_TRUE(ui::DialogScript::shown().isEmpty());
    // 08:00 and 23:00 on March 11 are both age 10; 01:00 on March 12 is 11, and the uppercase
    // ".WAV" from March 13 is 12.
    EXPECT_EQ(files(dest_ + "/10"), (QStringList{"R109_March_11_2024_28800000.wav",
                                                 "R109_March_11_2024_82800000.wav"}));
    EXPECT_EQ(files(dest_ + "/11"), QStringList{"R109_March_12_2024_3600000.wav"});
    EXPECT_EQ(files(dest_ + "/12"), QStringList{"R110_March_13_2024_600000.WAV"});
    // Only the recordings move; the text file stays.
    EXPECT_EQ(files(principal_ + "/chan1"), QStringList{"notes.txt"});
    EXPECT_TRUE(files(principal_ + "/chan2").isEmpty());
    // The walk ended on the last sub-folder.
    EXPECT_EQ(w.FileListBox1->currentRow(), 2);

    // A second run finds nothing to move.
    w.FileListBox1->setCurrentRow(0);
    // The walk left the last sub-folder selected, so the click brings the sort back to the first.
    emit w.FileListBox1->itemClicked(w.FileListBox1->item(0));
    w.dailyfolders->click();
    EXPECT_EQ(files(dest_ + "/10").size(), 2);
    EXPECT_TRUE(ui::DialogScript::shown().isEmpty());
}

TEST_F(DailySortTest, NeverOverwritesAndListsWhatStays)
{
    const QDate d(2024, 3, 11);
    recording("a", "one.wav", QDateTime(d, QTime(8, 0)), "new one");
    recording("a", "two.wav", QDateTime(d, QTime(9, 0)), "two");
    QDir().mkpath(dest_ + "/10");
    QFile existing(dest_ + "/10/one.wav");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old one");
    existing.close();

    TDataManagement& w = *w_;
    w.DirectoryListBox1->setDirectory(principal_);
    w.dailyfolders->click();
    ASSERT_EQ(ui::DialogScript::shown().size(), 1);
    EXPECT_TRUE(ui::DialogScript::shown()[0].text.startsWith(
        "These files could not be moved and stay where they were:"));
    EXPECT_TRUE(ui::DialogScript::shown()[0].text.contains("one.wav"));
    EXPECT_EQ(files(principal_ + "/a"), QStringList{"one.wav"});
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    // The file already in the age folder is neither overwritten nor removed.
    EXPECT_EQ(existing.readAll(), "old one");
    EXPECT_EQ(files(dest_ + "/10"), (QStringList{"one.wav", "two.wav"}));
}

TEST_F(DailySortTest, WrongHatchingDateOrFolderEndsTheRun)
{
    const QDate d(2024, 3, 1);
    recording("a", "1.wav", QDateTime(d.addDays(3), QTime(8, 0)));
    recording("a", "2.wav", QDateTime(d, QTime(9, 0))); // the hatching day
    recording("a", "3.wav", QDateTime(d.addDays(4), QTime(9, 0)));
    recording("b", "4.wav", QDateTime(d.addDays(4), QTime(9, 0)));

    TDataManagement& w = *w_;
    w.DirectoryListBox1->setDirectory(principal_);
    w.dailyfolders->click();
    ASSERT_EQ(ui::DialogScript::shown().size(), 1);
    EXPECT_EQ(ui::DialogScript::shown()[0].text, "hatching date must be wrong!");
    // 1.wav (age 3) moved first; 2.wav, written on the hatch day, stops the run, so 3.wav and
    // folder b are never reached.
    EXPECT_EQ(files(dest_ + "/3"), QStringList{"1.wav"}); // moved before stays moved
    EXPECT_EQ(files(principal_ + "/a"), (QStringList{"2.wav", "3.wav"}));
    EXPECT_EQ(files(principal_ + "/b"), QStringList{"4.wav"});

    // An age folder that cannot be made (a file stands in its place).
    ui::DialogScript::clear();
    // A hatch date one day earlier makes 2.wav age 1, and folder "1" is blocked by a plain file.
    w.hatched->SetDatePart(d.addDays(-1));
    QFile blocker(dest_ + "/1");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    w.FileListBox1->setCurrentRow(0);
    emit w.FileListBox1->itemClicked(w.FileListBox1->item(0));
    w.dailyfolders->click();
    ASSERT_EQ(ui::DialogScript::shown().size(), 1);
    EXPECT_EQ(ui::DialogScript::shown()[0].text, "failed to create folder!");
    EXPECT_EQ(files(principal_ + "/a"), (QStringList{"2.wav", "3.wav"}));
}

TEST_F(DailySortTest, StartsAtTheSelectedSubFolderAndHandlesNone)
{
    const QDate d(2024, 3, 1);
    recording("a", "1.wav", QDateTime(d.addDays(3), QTime(8, 0)));
    recording("b", "2.wav", QDateTime(d.addDays(4), QTime(8, 0)));
    TDataManagement& w = *w_;
    w.DirectoryListBox1->setDirectory(principal_);
    w.FileListBox1->setCurrentRow(1);
    emit w.FileListBox1->itemClicked(w.FileListBox1->item(1));
    EXPECT_EQ(w.Edit1->text(), principal_ + "/b/");
    w.dailyfolders->click();
    // The sort starts at the selected sub-folder b, so a is left alone.
    EXPECT_EQ(files(principal_ + "/a"), QStringList{"1.wav"});
    EXPECT_EQ(files(dest_ + "/4"), QStringList{"2.wav"});

    // A principal folder without sub-folders: no files listed, and Go! moves nothing.
    w.DirectoryListBox1->setDirectory(principal_ + "/a");
    EXPECT_EQ(w.FileListBox1->count(), 0);
    EXPECT_EQ(w.FileListBox2->count(), 0);
    w.dailyfolders->click();
    EXPECT_EQ(files(principal_ + "/a"), QStringList{"1.wav"});
    EXPECT_TRUE(ui::DialogScript::shown().isEmpty());
}

// The sort walks the principal folder's subfolders as a batch does: a link to a subfolder is
// not walked a second time, and a loop up to the folder above (which holds a recording of its
// own, and the destination) is no subfolder: nothing outside the principal folder is moved.
TEST_F(DailySortTest, LinkedSubfoldersAndLoopsAreWalkedOnce)
{
    const QDate d(2024, 3, 11);
    recording("chan1", "R109_March_11_2024_28800000.wav", QDateTime(d, QTime(8, 0)));
    QFile outside(dir_.filePath("R109_March_12_2024_3600000.wav"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("RIFF....WAVE");
    outside.close();
    ASSERT_TRUE(QFile::link("chan1", principal_ + "/link"));
    ASSERT_TRUE(QFile::link("..", principal_ + "/loop"));

    TDataManagement& w = *w_;
    w.DirectoryListBox1->setDirectory(principal_);
    // Neither link is listed as a sub-folder.
    ASSERT_EQ(w.FileListBox1->count(), 1);
    EXPECT_EQ(w.FileListBox1->item(0)->text(), "[chan1]");
    w.dailyfolders->click();
    EXPECT_TRUE(ui::DialogScript::shown().isEmpty());
    EXPECT_EQ(files(dest_ + "/10"), QStringList{"R109_March_11_2024_28800000.wav"});
    EXPECT_TRUE(files(dest_ + "/11").isEmpty());
    // The file beside the principal folder would be age 11 if the loop were followed; it stays
    // where it is.
    EXPECT_TRUE(outside.exists());
}

}  // namespace
