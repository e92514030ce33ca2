// The exploration window's lists as data: columns, the cell formatter, stems and file names.
#include "explore/feature_lists.h"

#include "platform/paths.h"

#include <gtest/gtest.h>

using namespace explore;

// ListCellText cuts a number to the given length by dropping decimals, never by rounding:
// 99.999999 at length 6 gives "99.999", not "100", and 1234.5 at length 5 gives "1234" with no
// trailing point. A whole part longer than the length stays whole (1234567.8 keeps all seven
// digits), a minus sign counts toward the length, and very small or very large values switch to an
// E form such as "1.2E-7".
TEST(ListCells, GeneralFormCutByDroppingDecimalsOnly)
{
    struct Case {
        double value;
        int length;
        const char* text;
    };
    const Case cases[] = {
        {3.14159, 5, "3.141"},        {1234.5678, 6, "1234.5"},   {543180, 6, "543180"},
        {1234567.8, 6, "1234567"},    {12345.678, 7, "12345.6"},  {-0.0012345, 6, "-0.001"},
        {-98765.4321, 6, "-98765"},   {0.5, 6, "0.5"},            {0, 6, "0"},
        {1.23456e-7, 6, "1.2E-7"},    {-1.5e-6, 6, "-1E-6"},      {1.5e16, 6, "1.5E16"},
        {1234.5, 5, "1234"},          {99.999999, 6, "99.999"},   {-7, 6, "-7"},
    };
    // SCOPED_TRACE names the value in any failure, since every case shares one assertion.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ListCellText(c.value, c.length).toStdString(), c.text);
    }
}

// The float overload reads the float's shortest text, so 0.1f gives "0.1" and not the longer
// digits of its widened double. Its default length cuts 1234.5678f to the same "1234.5" as the
// double case at length 6, and kTimeCellLength allows the seven characters of "12345.6".
TEST(ListCells, FloatsReadAsTheirOwnShortestText)
{
    EXPECT_EQ(ListCellText(0.1f), "0.1");
    EXPECT_EQ(ListCellText(1234.5678f), "1234.5");
    EXPECT_EQ(ListCellText(-3.25f), "-3.25");
    EXPECT_EQ(ListCellText(12345.678f, kTimeCellLength), "12345.6");
}

// Columns are numbered from 1. Pointer and Statistics lists have one column more than they have
// names, and the unnamed last column is called "C-" followed by its number. An empty list still
// holds one row, yet HoldsData reports no data in it.
TEST(ListColumns, NamesAsTheWindowShowsThem)
{
    struct Case {
        ListKind kind;
        int columns;
        int named;
        int column;
        const char* name;
    };
    const Case cases[] = {
        {ListKind::Pointer, 13, 12, 1, "Time"},
        {ListKind::Pointer, 13, 12, 12, "Duration_of_state"},
        {ListKind::Vector, 13, 13, 13, "currStartLocation"},
        {ListKind::Statistics, 50, 49, 13, "start"},
        {ListKind::Statistics, 50, 49, 37, " "},
        {ListKind::Statistics, 50, 49, 49, "currStartLocation"},
        {ListKind::Similarity, 15, 15, 3, "%Similarity"},
        {ListKind::Comparison, 15, 15, 10, "KS mean Fr."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ListColumnCount(c.kind), c.columns);
        EXPECT_EQ(ListColumnNames(c.kind).size(), c.named);
        const platform::ReportTable t = EmptyList(c.kind);
        EXPECT_EQ(t.columnCount(), c.columns);
        EXPECT_EQ(t.rowCount(), 1);
        EXPECT_FALSE(HoldsData(t));
        EXPECT_EQ(t.columnName(c.column), c.name);
    }
    EXPECT_EQ(EmptyList(ListKind::Pointer).columnName(13), "C-13");
    EXPECT_EQ(EmptyList(ListKind::Statistics).columnName(50), "C-50");
}

// A stem loses its extension and any Windows folders before it. XmlFileName puts ".xml" in place
// of any extension, lower-cases an upper-case one, and does not treat a dot in a folder name as an
// extension.
TEST(ListFiles, StemsAndNames)
{
    EXPECT_EQ(ListStem(QStringLiteral("bird12.wav")), "bird12");
    EXPECT_EQ(ListStem(QStringLiteral("Sound name")), "Sound ");
    EXPECT_EQ(ListStem(QStringLiteral(".wav")), "");
    EXPECT_EQ(ListStem(QStringLiteral("c:\\songs\\bird12.wav")), "bird12");
    EXPECT_EQ(PointerListFile(QStringLiteral("bird12")),
              platform::brxHome() + QStringLiteral("/data/bird12_pointer.xml"));
    EXPECT_TRUE(StatisticsListFile(QStringLiteral("b")).endsWith(QStringLiteral("/data/b_syll.xml")));
    EXPECT_TRUE(SimilarityBatchListFile().endsWith(QStringLiteral("/data/similarity_batch.xml")));
    EXPECT_EQ(XmlFileName(QStringLiteral("/tmp/x/out")), "/tmp/x/out.xml");
    EXPECT_EQ(XmlFileName(QStringLiteral("/tmp/x/out.txt")), "/tmp/x/out.xml");
    EXPECT_EQ(XmlFileName(QStringLiteral("/tmp/x/out.XML")), "/tmp/x/out.xml");
    EXPECT_EQ(XmlFileName(QStringLiteral("/tmp/x.y/out")), "/tmp/x.y/out.xml");
}
