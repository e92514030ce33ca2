// Which file at a noted place is the one a filing note was written for: the same bytes (its size
// and digest), whatever its time of change; for a note written before notes held a digest, its
// size and its time of change to the 2 s that the disks keeping the least of it hold (a copy moved
// onto a FAT, exFAT or HFS+ drive has its time rounded). Another file given its name is not taken
// for it.
#include "processing/filing_note.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(FilingNote, ANoteWithoutADigestKnowsItsFileByItsSizeAndItsTimeToTwoSeconds)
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

TEST(FilingNote, ANoteKnowsItsFileByItsBytesWhateverTheirTime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The recording as it was analysed, and its note, written and read back as the next Start
    // reads it.
    QByteArray recording(4000, '\0');
    for (int i = 0; i < recording.size(); ++i)
        recording[i] = static_cast<char>(i * 7);
    const QString source = dir.filePath("R1_June_18_2007_36900000.wav");
    const QString place = dir.filePath("b1_39251.369_6_18_10_15_0.wav");
    const qint64 noted = QDateTime(QDate(2007, 6, 18), QTime(10, 15, 3, 437)).toMSecsSinceEpoch();
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(recording), recording.size());
    }
    filing_note::Note written;
    written.file_index = 1;
    written.moves.push_back(
        {source, place, place, recording.size(), noted, filing_note::Digest(source)});
    ASSERT_FALSE(written.moves[0].digest.isEmpty());
    const QString path = dir.filePath("filing_x.note");
    filing_note::Write(path, written);
    filing_note::Note note;
    QString why;
    ASSERT_TRUE(filing_note::Read(path, &note, &why)) << why.toStdString();
    ASSERT_EQ(note.moves.size(), 1u);
    const filing_note::Move& move = note.moves[0];
    EXPECT_EQ(move.digest, written.moves[0].digest);

    QByteArray other = recording;  // another recording of that length
    other[2000] = static_cast<char>(other[2000] + 1);
    const struct {
        const char* what;
        QByteArray bytes;
        qint64 time_change_ms;
        bool noted_file;
    } cases[] = {
        {"the recording with the time it had", recording, 0, true},
        {"the recording with its time rounded", recording, 563, true},
        {"the recording copied back an hour later", recording, 3600 * 1000, true},
        {"another recording of its length and time", other, 0, false},
        {"another recording of its length, a second later", other, 1000, false},
        {"the recording cut short", recording.left(3999), 0, false},
        {"the recording with a byte more", recording + '\0', 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile f(place);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(c.bytes), c.bytes.size());
        ASSERT_TRUE(f.flush());
        ASSERT_TRUE(f.setFileTime(QDateTime::fromMSecsSinceEpoch(noted + c.time_change_ms),
                                  QFileDevice::FileModificationTime));
        f.close();
        EXPECT_EQ(filing_note::IsNotedFile(place, move), c.noted_file);
    }
}
