// Raw-feature lines: their exact text, the time of their first frame, and the bulk load into a
// raw-feature table (real server).
#include "engine/frame_clock.h"
#include "processing/raw_export.h"
#include "store/dataform.h"
#include "platform/paths.h"
#include "support/testdb.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

std::vector<double> frameValues(int slaves, double first = 1)
{
    std::vector<double> v(static_cast<size_t>(raw_export::kFrameValues
                                              + slaves * raw_export::kSlaveValues));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = first + static_cast<double>(i);
    return v;
}

TEST(RawLines, LayoutOfEachSlaveCount)
{
    std::string text;
    raw_export::AppendLine(text, 1234, 7, frameValues(0).data(), 0);
    EXPECT_EQ(text, "1234\t7\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\n");

    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(k);
        std::string line;
        raw_export::AppendLine(line, 1, 2, frameValues(k).data(), k);
        std::string expected = "1\t2\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12";
        for (int i = 0; i < 5 * k; ++i) {
            expected += '\t';
            expected += std::to_string(13 + i);
        }
        expected += "\n";
        EXPECT_EQ(line, expected);
        // 14, 19, 24, 29, 34, 39 fields.
        int tabs = 0;
        for (char c : line)
            tabs += c == '\t';
        EXPECT_EQ(tabs + 1, 14 + 5 * k);
    }
}

TEST(RawLines, ValuesAreRoundedAndHeldAtTheColumnRange)
{
    std::vector<double> v = frameValues(1);
    v[0] = 2.5;     // ties go to the even neighbour, as "%.0f" rounds
    v[1] = 3.5;
    v[2] = -0.4;
    v[3] = 40000;   // a smallint column holds at most 32767
    v[4] = -1e9;
    v[5] = std::numeric_limits<double>::quiet_NaN();
    v[6] = std::numeric_limits<double>::infinity();
    v[7] = 32767.4;
    std::string text;
    raw_export::AppendLine(text, -5, 0, v.data(), 1);
    const std::string expected = "-5\t0\t2\t4\t0\t32767\t-32768\t0\t32767\t32767\t9\t";
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    // More than five slave channels write five.
    std::string capped;
    raw_export::AppendLine(capped, 0, 0, frameValues(5).data(), 9);
    int tabs = 0;
    for (char c : capped)
        tabs += c == '\t';
    EXPECT_EQ(tabs + 1, 39);
}

TEST(RawLines, FrameTimeIsTheFrameNumberTimesTheFilesOwnSpacing)
{
    // An advance of 44 samples is 44.1 on average: 1 ms at 44.1 kHz, 1.378125 ms at 32 kHz.
    struct Case {
        float advance;
        double rate, ms;
    } spacings[] = {{44, 44100, 1.0},           {44, 32000, 1.378125},  {44.9f, 32000, 1.378125},
                    {45, 44100, 45 / 44.1},     {441, 44100, 10.0},     {32, 32000, 1.0},
                    {44, 0, 0},                 {0, 44100, 0}};
    for (const Case& c : spacings)
        EXPECT_DOUBLE_EQ(frame_clock::SpacingMs(c.advance, c.rate), c.ms)
            << c.advance << " samples at " << c.rate << " Hz";

    // Frame i of a file lies i spacings after its start, in tenths of a millisecond, however
    // long the file: 9 s at 32 kHz end near 9 s (a step rounded to 1.4 ms ended 1.6% late).
    const int32_t start = 367200000;
    for (double rate : {44100.0, 32000.0}) {
        SCOPED_TRACE(rate);
        const double ms = frame_clock::SpacingMs(44, rate);
        int32_t t = start;
        for (int i = 1; i <= 9000; ++i) {
            t = raw_export::FrameTime(start, i, ms, t);
            // The nearest tenth of a millisecond.
            ASSERT_LE(std::abs(t - start - i * 441000.0 / rate), 0.5 + 1e-9) << i;
        }
    }
    EXPECT_EQ(raw_export::FrameTime(start, 6578, frame_clock::SpacingMs(44, 32000), 0),
              start + 90653);
    // Rows of a file never share a time, even when frames lie less than 0.1 ms apart.
    EXPECT_EQ(raw_export::FrameTime(100, 1, 0.044, 100), 101);
    EXPECT_EQ(raw_export::FrameTime(100, 2, 0.044, 101), 102);
    EXPECT_EQ(raw_export::FrameTime(100, 30, 0.044, 129), 130);
}

TEST(RawLines, AFileContinuesAfterTheRowsOfTheFileBeforeWhenItOverlapsThem)
{
    struct Case {
        int ms_of_day;
        int32_t raw_time;
        int32_t start;
    } cases[] = {
        {1000, 0, 10000},          // no rows before
        {1000, 15000, 15000},      // starts 5000 units before the previous last row
        {1000, 18999, 18999},      // 8999 before
        {1000, 19000, 10000},      // 9000 or more: its own time
        {1000, 9999, 10000},       // the previous rows ended before it
        {1000, -1, 10000},         // read as unsigned, far ahead
        {0, 8999, 8999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(raw_export::StartTime(c.ms_of_day, c.raw_time), c.start)
            << c.ms_of_day << " / " << c.raw_time;
}

class RawLoadTest : public DbTest {};

TEST_F(RawLoadTest, LinesLoadIntoTheirColumnsAndTheScratchFileGoes)
{
    TDataForm& g = gateway();
    ASSERT_EQ(g.CreateRawFeaturesTable("raw_b1_40", 2), "raw_b1_40");
    std::string text;
    for (int i = 1; i <= 300; ++i) {
        std::vector<double> v = frameValues(2, i);
        v[11] = -70000;  // held at the column's range
        raw_export::AppendLine(text, 10 * i, 3, v.data(), 2);
    }
    const QString statement = g.LoadRawFeatureRows(text, "raw_b1_40", 2);
    EXPECT_TRUE(statement.startsWith("LOAD DATA LOCAL INFILE '"));
    EXPECT_TRUE(statement.endsWith(" into table `raw_b1_40` (`time`,`file_index`,`amplitude`,"
                                   "`mean_frequency_amp`,`pitch`,`mean_frequency`,`FM`,`am`,"
                                   "`goodness`,`entropy`,`principal_frequency`,`slope`,"
                                   "`continuity_t`,`continuity_f`,`s1_amplitude`,`s1_entropy`,"
                                   "`s1_PeakFr`,`s1_PeakFr_power`,`s1_highpass_power`,"
                                   "`s2_amplitude`,`s2_entropy`,`s2_PeakFr`,`s2_PeakFr_power`,"
                                   "`s2_highpass_power`)"))
        << statement.toStdString();

    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM raw_b1_40").toInt(), 300);
    platform::db::Query q(admin());
    q.open("SELECT * FROM raw_b1_40 WHERE time=1000");
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.field(1).asInteger(), 3);
    for (int c = 2; c < 13; ++c)
        EXPECT_EQ(q.field(c).asInteger(), 100 + c - 2) << c;
    EXPECT_EQ(q.field(13).asInteger(), -32768);
    for (int c = 14; c < 24; ++c)
        EXPECT_EQ(q.field(c).asInteger(), 100 + c - 2) << c;

    // Lines without slave channels fill their own columns of a table that has some.
    std::string plain;
    raw_export::AppendLine(plain, 10, 4, frameValues(0, 7).data(), 0);
    g.LoadRawFeatureRows(plain, "raw_b1_40", 0);
    q.open("SELECT * FROM raw_b1_40 WHERE file_index=4");
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.field(13).asInteger(), 18);
    EXPECT_EQ(q.field(14).asInteger(), 0);
    EXPECT_TRUE(QDir(platform::scratchDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(RawLoadTest, LinesTheServerDoesNotTakeAsWrittenAreRefused)
{
    TDataForm& g = gateway();
    g.CreateRawFeaturesTable("raw_b1", 0);
    admin().exec("INSERT INTO raw_b1 (time, file_index) VALUES (20, 1)");
    // A table made elsewhere whose pitch column holds less than the lines carry.
    admin().exec("CREATE TABLE raw_narrow LIKE raw_b1");
    admin().exec("ALTER TABLE raw_narrow MODIFY pitch tinyint NOT NULL DEFAULT '0'");
    std::string text;
    for (int i = 1; i <= 3; ++i)
        raw_export::AppendLine(text, 10 * i, 1, frameValues(0, 200).data(), 0);

    struct Case {
        const char* table;
        bool refused;        // RowsRefused with the server's warning, else another DbError
        const char* said;
    } cases[] = {
        {"raw_b1", true, "Duplicate entry '1-20'"},  // one line's key is taken
        {"raw_narrow", true, "Out of range value for column 'pitch'"},
        {"raw_missing", false, "raw_missing"},
        {"raw`; drop", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        try {
            g.LoadRawFeatureRows(text, c.table, 0);
            ADD_FAILURE() << "loaded";
        } catch (const RowsRefused& e) {
            EXPECT_TRUE(c.refused);
            EXPECT_TRUE(e.message().contains(c.said)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString("did not take the 3 rows as written")))
                << e.message().toStdString();
        } catch (const platform::db::DbError& e) {
            EXPECT_FALSE(c.refused) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.said)) << e.message().toStdString();
        }
        EXPECT_TRUE(QDir(platform::scratchDir()).entryList(QDir::Files).isEmpty());
    }
}

}  // namespace
