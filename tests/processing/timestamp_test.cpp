// Recording time stamps from the recorder's file names, the file age and the clock.
#include "processing/option.h"
#include "store/dataform.h"
#include "support/testdb.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

// The age every test file gets: 4 May 2010, 03:02:01.250 local time.
const QDateTime kAge(QDate(2010, 5, 4), QTime(3, 2, 1, 250));

class TimeStamps : public ::testing::Test {
protected:
    void SetUp() override
    {
        DataForm = nullptr;
        block = std::make_unique<Toption>();
    }
    // A file of that name with the fixed age; answers its path.
    QString makeFile(const QString& name)
    {
        const QString path = home.path() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
        f.flush();
        EXPECT_TRUE(f.setFileTime(kAge, QFileDevice::FileModificationTime));
        f.close();
        return path;
    }
    testdb::ScopedHome home;
    std::unique_ptr<Toption> block;
};

struct Expected {
    int year, month, day, hour, minute, second, millisecond;
    const char* serial_text;
};

// The file age as the block must give it.
const Expected kFromAge = {2010, 5, 4, 3, 2, 1, 250, "40302.10921250"};

TEST_F(TimeStamps, FromFileNames)
{
    const struct {
        const char* name;
        Expected e;
    } cases[] = {
        // prefix_Month_day_year_ms
        {"R1_June_18_2007_61234567.wav", {2007, 6, 18, 17, 0, 34, 567, "39251.61234567"}},
        {"R1_June_18_2007_0.wav", kFromAge},         // no time: file age
        {"R1_June_18_0_5.wav", kFromAge},            // no year: file age
        {"R1_june_18_2007_61234567.wav", kFromAge},  // month not recognised: file age
        {"R1_June_31_2007_61234567.wav", kFromAge},  // no such day: file age
        {"R1_June_18_2007_86400000.wav", kFromAge},  // beyond the day: file age
        {"R1_June_18_2007_5.wav", {2007, 6, 18, 0, 0, 0, 5, "39251.5"}},
        // four or five "_" of another kind: file age
        {"A_B_C_D_E_F.wav", kFromAge},
        {"R1_B_C.wav", kFromAge},
        {"plain.wav", kFromAge},
        // prefix_daycount.ms_...
        {"R1_39152.86197671_3_4_5_6_7.wav", {2007, 3, 11, 23, 56, 37, 671, "39152.86197671"}},
        {"R1_39154.5_3_4_5_6_7.wav", {2007, 3, 13, 0, 0, 0, 5, "39154.5"}},
        {"R1_39154.99999999_3_4_5_6_7.wav", kFromAge},  // beyond the day
        {"R1_x.5_3_4_5_6_7.wav", kFromAge},
        // prefix_field_on..._Month_day_hour_minute_second: the year is the file's
        {"R1_c1_on_June_18_17_47_55.wav", {2010, 6, 18, 17, 47, 55, 0, "40347.64075000"}},
        {"R1_c1_onset_June_18_17_47_55_9.wav", {2010, 6, 18, 17, 47, 55, 0, "40347.64075000"}},
        {"R1_c1_on_Juni_18_17_47_55.wav", kFromAge},
        // prefix_Month_day_year_hour_minute_second
        {"R1_June_18_2007_17_47_55_0.wav", {2007, 6, 18, 17, 47, 55, 0, "39251.64075000"}},
        {"R1_June_18_2007_17_47_55.wav", {2007, 6, 18, 17, 47, 55, 0, "39251.64075000"}},
        {"R1_June_18_0_17_47_55_x.wav", kFromAge},
        {"R1_June_18_2007_24_47_55.wav", kFromAge},
        {"R1_June_18_2007_17_60_55.wav", kFromAge},
        {"R1_February_29_2007_17_47_55.wav", kFromAge},
        {"R1_February_29_2008_17_47_55.wav", {2008, 2, 29, 17, 47, 55, 0, "39507.64075000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Toption& o = *block;
        // Values of an earlier file must not leak into this one.
        o.millisecond = 999;
        o.second = 59;
        o.ExtractTimeStamp(makeFile(c.name));
        EXPECT_EQ(o.year, c.e.year);
        EXPECT_EQ(o.month, c.e.month);
        EXPECT_EQ(o.day, c.e.day);
        EXPECT_EQ(o.hour, c.e.hour);
        EXPECT_EQ(o.minute, c.e.minute);
        EXPECT_EQ(o.second, c.e.second);
        EXPECT_EQ(o.millisecond, c.e.millisecond);
        EXPECT_EQ(o.ms_of_day,
                  c.e.hour * 3600000 + c.e.minute * 60000 + c.e.second * 1000 + c.e.millisecond);
        EXPECT_EQ(o.serial_text, c.e.serial_text);
        EXPECT_DOUBLE_EQ(o.serial_number, QString(c.e.serial_text).toDouble());
        const QDateTime dt = Toption::DecodeDateTime(o.file_datetime);
        EXPECT_EQ(dt.date(), QDate(c.e.year, c.e.month, c.e.day));
        EXPECT_EQ(dt.time(), QTime(c.e.hour, c.e.minute, c.e.second, c.e.millisecond));
        // The user's choice is never changed.
        EXPECT_EQ(o.format.itemIndex(), 2);
    }
}

TEST_F(TimeStamps, SerialTextKeepsItsFormAndReadsWithoutTheLocale)
{
    EXPECT_EQ(Toption::SerialText(39154, 86197671), "39154.86197671");
    EXPECT_EQ(Toption::SerialText(39154, 5000), "39154.5000");
    EXPECT_EQ(Toption::SerialText(39154, 5), "39154.5");
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    block->ExtractTimeStamp(makeFile("R1_39152.86197671_3_4_5_6_7.wav"));
    QLocale::setDefault(previous);
    EXPECT_DOUBLE_EQ(block->serial_number, 39152.86197671);
}

TEST_F(TimeStamps, ChoiceOfSource)
{
    Toption& o = *block;
    const QString path = makeFile("R1_June_18_2007_61234567.wav");
    // File age even for a name that could be read.
    o.format.setItemIndex(1);
    o.ExtractTimeStamp(path);
    EXPECT_EQ(o.serial_text, kFromAge.serial_text);
    EXPECT_EQ(o.millisecond, 250);
    // The clock, milliseconds included.
    o.format.setItemIndex(0);
    const QDateTime before = QDateTime::currentDateTime();
    o.ExtractTimeStamp(path);
    const QDateTime after = QDateTime::currentDateTime();
    const QDateTime got(QDate(o.year, o.month, o.day),
                        QTime(o.hour, o.minute, o.second, o.millisecond));
    EXPECT_LE(before, got);
    EXPECT_LE(got, after);
    EXPECT_EQ(o.serial_text,
              Toption::SerialText(QDate(1899, 12, 30).daysTo(got.date()), o.ms_of_day));
    // No choice: nothing changes.
    o.format.setItemIndex(-1);
    o.year = 1;
    o.ExtractTimeStamp(path);
    EXPECT_EQ(o.year, 1);
}

TEST_F(TimeStamps, MissingFileThatNeedsItsAgeChangesNothing)
{
    Toption& o = *block;
    o.ExtractTimeStamp(makeFile("R1_June_18_2007_61234567.wav"));
    const QString before = o.serial_text;
    EXPECT_THROW(o.ExtractTimeStamp(home.path() + "/gone_A_B.wav"), std::runtime_error);
    EXPECT_THROW(o.ExtractTimeStamp(home.path() + "/R1_c1_on_June_18_17_47_55.wav"),
                 std::runtime_error);
    EXPECT_EQ(o.serial_text, before);
    EXPECT_EQ(o.year, 2007);
    // A name that carries the whole stamp needs no file.
    o.ExtractTimeStamp("c:\\brx\\in1\\R1_June_19_2007_61234567.wav");
    EXPECT_EQ(o.day, 19);
}

TEST(MonthNumber, ExactNamesOnly)
{
    testdb::ScopedHome home;
    DataForm = nullptr;
    Toption o;
    const struct {
        const char* name;
        int month;
    } cases[] = {{"January", 1}, {"June", 6}, {"December", 12}, {"june", 0},
                 {"JUNE", 0},    {"Jun", 0},  {"", 0},          {"June ", 0}};
    for (const auto& c : cases) {
        o.month = 77;
        EXPECT_EQ(o.MonthNumber(c.name), c.month) << c.name;
        EXPECT_EQ(o.month, c.month) << c.name;
    }
}

}  // namespace
