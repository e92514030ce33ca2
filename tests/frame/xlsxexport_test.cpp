#include "store/dataform.h"
#include "store/xlsxexport.h"
#include "platform/dialogs.h"
#include "platform/numfmt.h"
#include "support/scratch_mount.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iterator>

namespace {

// A part of a workbook (a zip file), read back with the system's unzip.
QString unzipPart(const QString& workbook, const QString& part)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), workbook, part});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The values of the cells of one sheet row, in order ("" for an empty cell is not listed).
QStringList rowCells(const QString& sheet, int row)
{
    const QRegularExpression rowRe(QStringLiteral("<row r=\"%1\"[^>]*>(.*?)</row>").arg(row));
    const QString body = rowRe.match(sheet).captured(1);
    QStringList cells;
    const QRegularExpression cellRe(
        QStringLiteral("<c r=\"[A-Z]+\\d+\"[^>]*>(?:<is><t[^>]*>(.*?)</t></is>|<v>(.*?)</v>)</c>"));
    auto it = cellRe.globalMatch(body);
    while (it.hasNext()) {
        const auto m = it.next();
        cells << (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1));
    }
    return cells;
}

class XlsxExportTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        // The set-up script installs unzip, which reads the workbooks back.
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
            << "unzip is needed to read workbooks back";
    }
    QString path(const QString& name) const { return dir_.filePath(name); }
    void makeSyllables(TDataForm& g, const QString& table)
    {
        g.CreateSyllableTable(table);
        float reals[34];
        for (int i = 0; i < 34; ++i)
            reals[i] = 0.5f * static_cast<float>(i);
        g.InsertSyllableRow(table, 39154.5, "R109", reals, 12, 31, 23, 59, 58, "a<&>.wav", "c1");
        reals[0] = 12.25f;
        g.InsertSyllableRow(table, 39155.25, QString::fromUtf8("Bö"), reals, 1, 1, 0, 0, 0,
                            "b.wav", "");
    }
    QTemporaryDir dir_;
};

TEST_F(XlsxExportTest, SyllableTableReadBack)
{
    TDataForm& g = gateway();
    makeSyllables(g, "syll_x");
    qint64 rows = -1;
    const QString error = CXlsxExport::Export(g.MyConnection1, "syll_x", path("x.xlsx"), &rows);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"x.xlsx"});

    const QString sheet = unzipPart(path("x.xlsx"), "xl/worksheets/sheet1.xml");
    ASSERT_FALSE(sheet.isEmpty());
    const QStringList header = rowCells(sheet, 1);
    ASSERT_EQ(header.size(), 45);
    EXPECT_EQ(header[0], "recnum");
    EXPECT_EQ(header[1], "serial_number");
    EXPECT_EQ(header[2], "bird_ID");
    EXPECT_EQ(header[44], "comments");

    const QStringList first = rowCells(sheet, 2);
    ASSERT_EQ(first.size(), 45);
    EXPECT_EQ(first[0], "1");
    EXPECT_EQ(first[1], "39154.5");
    EXPECT_EQ(first[2], "R109");
    EXPECT_EQ(first[4], "0.5"); // duration
    EXPECT_EQ(first[43], "a&lt;&amp;&gt;.wav");
    EXPECT_EQ(first[44], "c1");
    // Numbers are numbers, texts are texts.
    EXPECT_TRUE(sheet.contains(QRegularExpression("<c r=\"B2\"[^>]*><v>39154.5</v></c>")));
    EXPECT_TRUE(sheet.contains(QRegularExpression("<c r=\"C2\"[^>]*t=\"inlineStr\"")));

    const QStringList second = rowCells(sheet, 3);
    EXPECT_EQ(second[2], QString::fromUtf8("Bö"));
    EXPECT_EQ(second[3], "12.25");
    EXPECT_TRUE(rowCells(sheet, 4).isEmpty());
}

TEST_F(XlsxExportTest, DatesNullsAndFailures)
{
    TDataForm& g = gateway();
    admin().exec("CREATE TABLE dates_t (id INT PRIMARY KEY, d DATETIME NULL, z DATE NULL, "
                 "big BIGINT NULL, t VARCHAR(10) NULL)");
    admin().exec("INSERT INTO dates_t VALUES (1, '2020-01-01 12:00:00', '0000-00-00', "
                 "9007199254740993, '=1+1'), (2, NULL, '1999-12-31', 5, NULL)");
    ASSERT_TRUE(CXlsxExport::Export(g.MyConnection1, "dates_t", path("d.xlsx")).isEmpty());
    const QString sheet = unzipPart(path("d.xlsx"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(rowCells(sheet, 2), (QStringList{"1", "43831.5", "0000-00-00", "9007199254740993",
                                               "=1+1"}));
    EXPECT_EQ(rowCells(sheet, 3), (QStringList{"2", "36525", "5"}));
    EXPECT_FALSE(sheet.contains("<f>")); // a text that looks like a formula stays text
    const QString styles = unzipPart(path("d.xlsx"), "xl/styles.xml");
    EXPECT_TRUE(styles.contains("mm/dd/yyyy hh:mm"));

    // A table that is not there: the old file stays and no temporary file is left.
    QFile old(path("keep.xlsx"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    EXPECT_FALSE(CXlsxExport::Export(g.MyConnection1, "no_such", path("keep.xlsx")).isEmpty());
    QFile check(path("keep.xlsx"));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "old");
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"d.xlsx", "keep.xlsx"}));
    EXPECT_FALSE(CXlsxExport::Export(g.MyConnection1, "dates_t", path("none/x.xlsx")).isEmpty());
}

// A float cell holds the value as the table shows it: the shortest decimal that reads back to
// the stored float, not the digits of the float widened to a double.
TEST_F(XlsxExportTest, FloatsAsTheTableShowsThem)
{
    TDataForm& g = gateway();
    admin().exec("CREATE TABLE nums (id INT PRIMARY KEY, f FLOAT, f94 FLOAT(9,4), d DOUBLE)");
    struct Case {
        const char* f;
        const char* f94;
        const char* d;
        QStringList cells;  // id, f, f94, d as the sheet holds them
    };
    const Case cases[] = {
        {"17.2", "17.2", "17.2", {"1", "17.2", "17.2", "17.2"}},
        {"-0.89", "-0.89", "-0.89", {"2", "-0.89", "-0.89", "-0.89"}},
        {"0.1", "12.3456", "0.1", {"3", "0.1", "12.3456", "0.1"}},
        {"123456.7", "-1234.5", "123456.7", {"4", "123456.7", "-1234.5", "123456.7"}},
        {"16777217", "0", "16777217", {"5", "16777216", "0", "16777217"}},
        {"3.4028235e38", "0.0001", "1e300", {"6", "3.4028235E+38", "0.0001", "1E+300"}},
        {"1.5e-7", "-0", "0.3", {"7", "1.5E-07", "0", "0.3"}},
        // A DOUBLE as the grid shows it: 15 significant digits. Before, its own 16 or 17.
        {"1", "1", "1234.5678901234567", {"8", "1", "1", "1234.56789012346"}},
        {"1", "1", "123456789.123456", {"9", "1", "1", "123456789.123456"}},
    };
    int id = 0;
    for (const Case& c : cases)
        admin().exec(QStringLiteral("INSERT INTO nums VALUES (%1, %2, %3, %4)")
                         .arg(++id)
                         .arg(QLatin1String(c.f), QLatin1String(c.f94), QLatin1String(c.d)));
    ASSERT_TRUE(CXlsxExport::Export(g.MyConnection1, "nums", path("n.xlsx")).isEmpty());
    const QString sheet = unzipPart(path("n.xlsx"), "xl/worksheets/sheet1.xml");
    for (int r = 0; r < id; ++r)
        EXPECT_EQ(rowCells(sheet, r + 2), cases[r].cells) << cases[r].f << " " << cases[r].d;

    // Each DOUBLE cell reads back as the number the grid shows: a value a step of the last
    // digit beside -0.69 (the grid shows -0.69) is -0.69 in its cell. (The workbook library
    // writes every number with 16 significant digits: -0.69 itself stands there as
    // -0.6899999999999999, which reads back as -0.69.)
    admin().exec("CREATE TABLE doubles (id INT PRIMARY KEY, d DOUBLE)");
    const char* const doubles[] = {"-0.6899999999999998", "-0.69", "1234.5678901234567",
                                   "1e-1 + 2e-1", "2.675", "-1.7976931348623157e308",
                                   "123456789012345678", "4.9e-324"};
    for (size_t i = 0; i < std::size(doubles); ++i)
        admin().exec(QStringLiteral("INSERT INTO doubles VALUES (%1, %2)")
                         .arg(i + 1)
                         .arg(QLatin1String(doubles[i])));
    ASSERT_TRUE(CXlsxExport::Export(g.MyConnection1, "doubles", path("d2.xlsx")).isEmpty());
    const QString doubleSheet = unzipPart(path("d2.xlsx"), "xl/worksheets/sheet1.xml");
    platform::db::Table grid(g.MyConnection1, "doubles");
    grid.setOrderBy("id");
    grid.open();
    ASSERT_EQ(grid.recordCount(), static_cast<int>(std::size(doubles)));
    for (int r = 0; r < grid.recordCount(); ++r, grid.next()) {
        const QString shown = grid.fieldByName("d").asString();
        const QStringList cells = rowCells(doubleSheet, r + 2);
        ASSERT_EQ(cells.size(), 2) << doubles[r];
        bool ok = false;
        const double grid_value = platform::parseReal(shown, &ok);
        // A number the grid shows beyond a double's range is written as stored.
        if (!ok)
            continue;
        EXPECT_EQ(cells[1].toDouble(), grid_value) << doubles[r] << ": grid " << shown.toStdString()
                                                   << ", cell " << cells[1].toStdString();
    }

    // A syllable table's values, through the command.
    g.CreateSyllableTable("syll_f");
    admin().exec("INSERT INTO syll_f (duration, mean_entropy, mean_pitch) VALUES "
                 "(17.2, -0.89, 503.3)");
    g.tableChooser = [](int) { return QStringLiteral("syll_f"); };
    g.openTableClick();
    g.tableChooser = nullptr;
    const auto previousOpen = TDataForm::openDocument;
    TDataForm::openDocument = [](const QString&) { return true; };
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(path("f.xlsx"));
    g.ToExelClick();
    TDataForm::openDocument = previousOpen;
    const QString syllables = unzipPart(path("f.xlsx"), "xl/worksheets/sheet1.xml");
    const QStringList header = rowCells(syllables, 1);
    // The value of a column's cell in row 2.
    auto cell = [&](const char* column) {
        const int i = static_cast<int>(header.indexOf(QLatin1String(column)));
        if (i < 0)
            return QString();
        QString ref;
        if (i >= 26)
            ref += QChar('A' + i / 26 - 1);
        ref += QChar('A' + i % 26);
        const QRegularExpression re(QStringLiteral("<c r=\"%1\"[^>]*><v>(.*?)</v></c>").arg(ref + '2'));
        return re.match(syllables).captured(1);
    };
    EXPECT_EQ(cell("duration"), "17.2");
    EXPECT_EQ(cell("mean_entropy"), "-0.89");
    EXPECT_EQ(cell("mean_pitch"), "503.3");
}

// A workbook that cannot be written is told in a message naming the file and the reason;
// nothing is opened and nothing is left behind.
TEST_F(XlsxExportTest, AFailureNamesTheFileAndTheReason)
{
    TDataForm& g = gateway();
    g.CreateSyllableTable("syll_w");
    QStringList values;
    for (int i = 0; i < 3000; ++i)
        values << QStringLiteral("(%1, %2, 'file%3.wav')").arg(i * 1.37).arg(i % 97).arg(i);
    admin().exec("INSERT INTO syll_w (duration, mean_pitch, file_name) VALUES "
                 + values.join(','));
    g.tableChooser = [](int) { return QStringLiteral("syll_w"); };
    g.openTableClick();
    g.tableChooser = nullptr;
    QStringList opened;
    const auto previousOpen = TDataForm::openDocument;
    TDataForm::openDocument = [&opened](const QString& p) {
        opened << p;
        return true;
    };

    // Written, but no program opens it: said so, naming the file.
    TDataForm::openDocument = [&opened](const QString& p) {
        opened << p;
        return false;
    };
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(path("w.xlsx"));
    g.ToExelClick();
    ASSERT_EQ(ui::DialogScript::shown().size(), 2);  // the save dialog, then one message
    EXPECT_EQ(ui::DialogScript::shown()[1].text,
              "The table syll_w was exported to " + path("w.xlsx")
                  + " (3000 rows), but no program could be started to open the workbook.");
    EXPECT_TRUE(QFileInfo::exists(path("w.xlsx")));
    opened.clear();
    TDataForm::openDocument = [&opened](const QString& p) {
        opened << p;
        return true;
    };

    ScratchMount readOnly(64);
    ScratchMount full(16);
    if (readOnly.path().isEmpty() || full.path().isEmpty() || !readOnly.makeReadOnly()) {
        TDataForm::openDocument = previousOpen;
        GTEST_SKIP() << "this machine does not allow a file system of the test's own";
    }
    struct Case {
        QString folder;
        const char* reason;
    };
    for (const Case& c : {Case{readOnly.path(), "Read-only file system"},
                          Case{full.path(), "No space left on device"}}) {
        SCOPED_TRACE(c.reason);
        const QString file = c.folder + "/syllables.xlsx";
        ui::DialogScript::clear();
        ui::DialogScript::answerPath(file);
        g.ToExelClick();
        const QVector<ui::Shown>& shown = ui::DialogScript::shown();
        ASSERT_EQ(shown.size(), 2);  // the save dialog, then one message
        EXPECT_EQ(shown[1].kind, "message");
        EXPECT_TRUE(shown[1].text.contains(file)) << shown[1].text.toStdString();
        EXPECT_TRUE(shown[1].text.contains(c.reason)) << shown[1].text.toStdString();
        EXPECT_TRUE(QDir(c.folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    EXPECT_TRUE(opened.isEmpty());
    TDataForm::openDocument = previousOpen;
}

// The command says where the workbook was written, whether a program opened it or not.
// Before, a workbook that a program opened was not told at all.
TEST_F(XlsxExportTest, TheCommandSaysWhereTheWorkbookWent)
{
    TDataForm& g = gateway();
    makeSyllables(g, "syll_told");
    g.tableChooser = [](int) { return QStringLiteral("syll_told"); };
    g.openTableClick();
    g.tableChooser = nullptr;
    const auto previousOpen = TDataForm::openDocument;
    for (const bool opened : {true, false}) {
        SCOPED_TRACE(opened ? "opened" : "no program");
        TDataForm::openDocument = [opened](const QString&) { return opened; };
        ui::DialogScript::clear();
        ui::DialogScript::answerPath(path("told.xlsx"));
        g.ToExelClick();
        const QVector<ui::Shown>& shown = ui::DialogScript::shown();
        ASSERT_EQ(shown.size(), 2);  // the save dialog, then one message
        EXPECT_EQ(shown[1].kind, "message");
        EXPECT_EQ(shown[1].caption, "Export to Excel");
        const QString written = "The table syll_told was exported to " + path("told.xlsx")
                                + " (2 rows)";
        EXPECT_EQ(shown[1].text,
                  opened ? written + "."
                         : written + ", but no program could be started to open the workbook.");
        // The workbook holds the rows.
        EXPECT_EQ(rowCells(unzipPart(path("told.xlsx"), "xl/worksheets/sheet1.xml"), 3)[2],
                  QString::fromUtf8("Bö"));
        QFile::remove(path("told.xlsx"));
    }
    TDataForm::openDocument = previousOpen;
}

TEST_F(XlsxExportTest, SyllablesToExcelCommand)
{
    TDataForm& g = gateway();
    makeSyllables(g, "syll_shown");
    QStringList opened;
    const auto previousOpen = TDataForm::openDocument;
    TDataForm::openDocument = [&opened](const QString& p) {
        opened << p;
        return true;
    };

    // Cancel: nothing written, the dialog proposes "sql" again for backups. It opened in the
    // data root, not in the working folder.
    ui::DialogScript::answerPath("");
    g.ToExelClick();
    EXPECT_EQ(g.SaveDialog1.defaultExt, "sql");
    EXPECT_EQ(ui::DialogScript::shown().back().kind, "save");
    EXPECT_EQ(ui::DialogScript::shown().back().text, home_->path() + "/backup");
    EXPECT_TRUE(opened.isEmpty());

    // Before any table is opened, the default syllable table is exported.
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(path("recs0_out"));
    g.ToExelClick();
    ASSERT_EQ(opened, QStringList{path("recs0_out.xlsx")});
    EXPECT_TRUE(ui::DialogScript::shown()[0].caption.contains("recs0"));

    // The table opened last; an existing file is replaced only after a Yes.
    g.tableChooser = [](int) { return QStringLiteral("syll_shown"); };
    g.openTableClick();
    QFile f(path("shown.xlsx"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("mine");
    f.close();
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(path("shown.xlsx"));
    ui::DialogScript::answer(ui::mrNo);
    g.ToExelClick();
    EXPECT_TRUE(ui::DialogScript::shown().back().text.contains("exists. Replace it?"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "mine");
    f.close();
    EXPECT_EQ(opened.size(), 1);

    ui::DialogScript::answerPath(path("shown.xlsx"));
    ui::DialogScript::answer(ui::mrYes);
    g.ToExelClick();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.back(), path("shown.xlsx"));
    EXPECT_EQ(rowCells(unzipPart(path("shown.xlsx"), "xl/worksheets/sheet1.xml"), 3)[2],
              QString::fromUtf8("Bö"));
    EXPECT_EQ(g.SaveDialog1.defaultExt, "sql");
    g.tableChooser = nullptr;
    TDataForm::openDocument = previousOpen;
}

}  // namespace
