// Which file at a noted place is the one a filing note was written for: its size, and its time of
// change to the 2 s that the disks keeping the least of it hold (a copy moved onto a FAT, exFAT or
// HFS+ drive has its time rounded); another file given its name is not taken for it.
#include "processing/filing_note.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(FilingNote, AFileIsTheNotedOneByItsSizeAndItsTimeToTwoSeconds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString place = dir.filePath("b1_39251.369_6_18_10_15_0.wav");
    const qint64 bytes = 4000;
    // When the filing began, the recording's time of change (a time with milliseconds).
    const qint64 noted = QDateTime(QDate(2007, 6, 18), QTime(10, 15, 3, 437)).toMSecsSinceEpoch();
    const struct {
        const char* what;
        qint64 size_change;
        qint64 time_change_ms;
        bool noted_file;
    } cases[] = {
        {"the time it had", 0, 0, true},
        {"rounded up to the second", 0, 563, true},
        {"rounded down to the second", 0, -437, true},
        {"rounded down to two seconds", 0, -1437, true},
        {"rounded up to two seconds", 0, 1999, true},
        {"2 s earlier", 0, -2000, false},
        {"3 s later", 0, 3000, false},
        {"an hour earlier", 0, -3600 * 1000, false},
        {"another size, the same time", 2, 0, false},
        {"another size, a time rounded", -2, 563, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile f(place);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray written(static_cast<int>(bytes + c.size_change), 'x');
        ASSERT_EQ(f.write(written), written.size());
        ASSERT_TRUE(f.flush());
        ASSERT_TRUE(f.setFileTime(QDateTime::fromMSecsSinceEpoch(noted + c.time_change_ms),
                                  QFileDevice::FileModificationTime));
        f.close();
        filing_note::Move move;
        move.source = dir.filePath("R1_June_18_2007_36900000.wav");
        move.place = place;
        move.bytes = bytes;
        move.modified = noted;
        EXPECT_EQ(filing_note::IsNotedFile(place, move), c.noted_file);
    }
}
