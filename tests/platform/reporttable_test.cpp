// The report list's table, its XML file and the list widget's own operations.
#include "platform/reporttable.h"
#include "platform/ui/reportlist.h"
#include "support/file_size_limit.h"
#include "support/windowfit.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <sys/resource.h>

using platform::LoadReportXml;
using platform::ReportLoad;
using platform::ReportTable;
using platform::SaveReportXml;

namespace {

// Four columns that test escaping: the names and cells hold XML specials, quotes, non-Latin and
// four-byte letters, tab, newline, carriage return and a literal backslash-t. Column 3 is named by
// a single blank and column 4 keeps its default name. Row 3 stays empty, so an empty last row must
// survive a save.
ReportTable Sample()
{
    ReportTable t(4);
    t.setColumnName(1, QStringLiteral("Time"));
    t.setColumnName(2, QStringLiteral("Quote \"q\" & <tag>"));
    t.setColumnName(3, QStringLiteral(" "));
    t.setRowCount(3);
    t.setCell(1, 1, QStringLiteral("12.5"));
    t.setCell(1, 2, QStringLiteral("a & b < c > d \"e\" 'f'"));
    t.setCell(2, 4, QStringLiteral("Grünfink – 鳥 🐦"));
    t.setCell(2, 3, QStringLiteral("line one\nline two\tand a tab\r\\t back\\slash"));
    return t;
}

// ASSERT in a void helper only returns from the helper, so the caller goes on with the file
// missing.
void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// EXPECT, not ASSERT, because the helper returns a value; a file that cannot be opened yields
// empty bytes.
QByteArray Read(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// The bytes of Sample() written under the identifier (none when it was not written).
QByteArray SavedSample(const QString& path, const QString& identifier)
{
    // An empty QString from SaveReportXml means it saved; any other text is the problem it met.
    EXPECT_EQ(SaveReportXml(Sample(), path, identifier), QString());
    return Read(path);
}

}  // namespace

TEST(ReportTable, DefaultNamesRowsAndCells)
{
    // Columns are numbered from 1. Column k defaults to the name "C-k", and names for columns
    // outside 1..columnCount are dropped without growing the table.
    ReportTable t(3);
    EXPECT_EQ(t.columnName(1), "C-1");
    EXPECT_EQ(t.columnName(3), "C-3");
    t.setColumnName(4, QStringLiteral("ignored"));
    t.setColumnName(0, QStringLiteral("ignored"));
    EXPECT_EQ(t.columnCount(), 3);
    // addRow returns the 1-based number of the row it added.
    EXPECT_EQ(t.addRow(), 1);
    EXPECT_EQ(t.addRow(), 2);
    // A cell holds at most 255 characters, so the 300 'x' are cut to 255.
    t.setCell(2, 3, QString(300, QLatin1Char('x')));
    EXPECT_EQ(t.cell(2, 3).size(), 255);
    // Setting a cell in a row that does not exist does nothing, and reading it back gives an empty
    // string.
    t.setCell(3, 1, QStringLiteral("no such row"));
    EXPECT_EQ(t.cell(3, 1), QString());
    // Growing the column count gives the new columns default names and empty cells in the rows
    // already there.
    t.setColumnCount(5);
    EXPECT_EQ(t.columnName(5), "C-5");
    EXPECT_EQ(t.cell(2, 5), QString());
    // Removing row 1 moves the former row 2, with its cut cell, up to row 1.
    t.removeRows(1, 1);
    EXPECT_EQ(t.rowCount(), 1);
    EXPECT_EQ(t.cell(1, 3).size(), 255);
}

TEST(ReportTable, TabSeparatedHasHeaderLine)
{
    ReportTable t(2);
    t.setColumnName(1, QStringLiteral("A"));
    t.setRowCount(3);
    t.setCell(1, 1, QStringLiteral("1"));
    t.setCell(2, 2, QStringLiteral("x"));
    // The header line of names comes first, then the rows asked for, with cells split by tabs and
    // each line ended by a newline; an empty cell leaves only its tab. With 0 as the second
    // argument only the header line is written.
    EXPECT_EQ(t.tabSeparated(1, 2), "A\tC-2\n1\t\n\tx\n");
    EXPECT_EQ(t.tabSeparated(1, 0), "A\tC-2\n");
}

TEST(ReportXml, RoundTripKeepsQuotesAmpersandsAndUtf8)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xml"));
    const ReportTable written = Sample();
    ASSERT_EQ(SaveReportXml(written, path, QStringLiteral("features_list")), QString());
    // The target starts with one column and no rows, so the load must replace its shape.
    ReportTable read(1);
    // The identifier is matched without regard to case: it is saved as features_list and loaded as
    // FEATURES_LIST.
    const auto r = LoadReportXml(read, path, QStringLiteral("FEATURES_LIST"));
    ASSERT_EQ(r.outcome, ReportLoad::Loaded) << r.message.toStdString();
    EXPECT_EQ(read.columnCount(), 4);
    EXPECT_EQ(read.rowCount(), 3);
    EXPECT_TRUE(read == written);
    // A blank name is kept as written rather than replaced by the default; column 4, never named,
    // reads back as "C-4".
    EXPECT_EQ(read.columnName(3), " ");
    EXPECT_EQ(read.columnName(4), "C-4");
    // The cell's own tab, newline, carriage return and backslash come back intact, so they do not
    // clash with the file's tab separator between cells.
    EXPECT_EQ(read.cell(2, 3), "line one\nline two\tand a tab\r\\t back\\slash");
}

TEST(ReportXml, ControlCharactersStillReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ctl.xml"));
    ReportTable t(1);
    t.setRowCount(1);
    // A 0x01 control character may not appear in XML 1.0 text. The saved file must still load,
    // with that character turned into U+FFFD.
    t.setCell(1, 1, QStringLiteral("a") + QChar(0x01) + QStringLiteral("b"));
    ASSERT_EQ(SaveReportXml(t, path, QStringLiteral("x")), QString());
    ReportTable read;
    ASSERT_TRUE(LoadReportXml(read, path, QStringLiteral("x")).loaded());
    EXPECT_EQ(read.cell(1, 1), QStringLiteral("a") + QChar(0xFFFD) + QStringLiteral("b"));
}

TEST(ReportXml, OtherIdentifierMissingAndBrokenFilesLeaveTheTable)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.xml"));
    const QByteArray whole = SavedSample(good, QStringLiteral("features_vector"));
    ASSERT_FALSE(whole.isEmpty());

    struct Case {
        const char* what;
        QByteArray bytes;  // empty: no file
        ReportLoad outcome;
    };
    // The cases show the file's form: a reportlist root with identifier, columns and rows
    // attributes, and r elements numbered by n that hold tab-split cells. A row past the declared
    // count, more cells than columns, an unknown escape or entity, or a negative count makes the
    // file Malformed.
    const Case cases[] = {
        {"no file", {}, ReportLoad::Missing},
        {"truncated", whole.left(whole.size() * 2 / 3), ReportLoad::Malformed},
        {"not xml", "just some text", ReportLoad::Malformed},
        {"empty", " ", ReportLoad::Malformed},
        {"other root", "<?xml version=\"1.0\"?><other/>", ReportLoad::OtherIdentifier},
        {"other identifier",
         "<reportlist identifier=\"features_at_pointer\" columns=\"1\" rows=\"0\"/>",
         ReportLoad::OtherIdentifier},
        {"row out of range",
         "<reportlist identifier=\"features_vector\" columns=\"2\" rows=\"1\">"
         "<r n=\"2\">x</r></reportlist>",
         ReportLoad::Malformed},
        {"more cells than columns",
         "<reportlist identifier=\"features_vector\" columns=\"2\" rows=\"1\">"
         "<r n=\"1\">a\tb\tc</r></reportlist>",
         ReportLoad::Malformed},
        {"broken escape",
         "<reportlist identifier=\"features_vector\" columns=\"2\" rows=\"1\">"
         "<r n=\"1\">a\\q</r></reportlist>",
         ReportLoad::Malformed},
        {"huge counts", "<reportlist identifier=\"features_vector\" columns=\"2\" rows=\"-1\"/>",
         ReportLoad::Malformed},
        {"broken entity",
         "<reportlist identifier=\"features_vector\" columns=\"1\" rows=\"1\">"
         "<r n=\"1\">&nope;</r></reportlist>",
         ReportLoad::Malformed},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own file name, so a file left by one case never answers for another.
        const QString path = dir.filePath(QStringLiteral("case%1.xml").arg(k++));
        if (!c.bytes.isEmpty())
            Write(path, c.bytes);
        // The target gets a known cell and is copied first, so every failed load is checked to
        // leave it exactly as it was.
        ReportTable t(2);
        t.setRowCount(1);
        t.setCell(1, 1, QStringLiteral("kept"));
        const ReportTable before = t;
        const auto r = LoadReportXml(t, path, QStringLiteral("features_vector"));
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_TRUE(t == before);
        // Only a Malformed result carries a message, and that message names the path; Missing and
        // OtherIdentifier come back with none.
        if (c.outcome == ReportLoad::Malformed)
            EXPECT_TRUE(r.message.contains(path)) << r.message.toStdString();
        else
            EXPECT_TRUE(r.message.isEmpty());
    }
}

TEST(ReportXml, FilesThatAreNoListOrCannotHoldWhatTheyDeclareAreRefused)
{
    QTemporaryDir dir;
    const QByteArray head = "<?xml version=\"1.0\"?><reportlist identifier=\"features_list\" ";
    struct Case {
        const char* what;
        std::function<bool(const QString&)> make;
        ReportLoad outcome;
    };
    // Turns fixed bytes into a maker that reports whether all of them were written.
    auto bytes = [](const QByteArray& b) {
        return [b](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
        };
    };
    // Makes a symbolic link at the case's path pointing to the given target.
    auto link = [](const QString& target) {
        return [target](const QString& path) { return QFile::link(target, path); };
    };
    // The first four files declare more than their size can hold; for example, 900 columns in
    // about 400 bytes. A pipe, an endless device and a folder are refused as Malformed, and a link
    // to nothing counts as a missing file.
    const Case cases[] = {
        {"50 000 000 declared rows",
         bytes(head + "columns=\"13\" rows=\"50000000\"><r n=\"1\">1</r></reportlist>"),
         ReportLoad::Malformed},
        {"100 000 declared columns",
         bytes(head + "columns=\"100000\" rows=\"2\"><r n=\"1\">1</r></reportlist>"),
         ReportLoad::Malformed},
        {"more columns than the file names",
         bytes(head + "columns=\"900\" rows=\"1\">" + QByteArray(400, ' ') + "</reportlist>"),
         ReportLoad::Malformed},
        {"more cells than the file holds",
         bytes(head + "columns=\"13\" rows=\"40000\">" + QByteArray(400, ' ') + "</reportlist>"),
         ReportLoad::Malformed},
        {"a named pipe",
         [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         ReportLoad::Malformed},
        {"a link to /dev/zero", link(QStringLiteral("/dev/zero")), ReportLoad::Malformed},
        {"a folder", [](const QString& path) { return QDir().mkdir(path); }, ReportLoad::Malformed},
        {"a link to nothing", link(dir.filePath(QStringLiteral("nothing"))), ReportLoad::Missing},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("similarity%1.xml").arg(k++));
        // If a special file cannot be made, the test stops rather than check a case it never set
        // up.
        ASSERT_TRUE(c.make(path));
        ReportTable t(2);
        t.setRowCount(1);
        t.setCell(1, 1, QStringLiteral("kept"));
        const ReportTable before = t;
        const auto r = LoadReportXml(t, path, QStringLiteral("features_list"));
        EXPECT_EQ(r.outcome, c.outcome) << r.message.toStdString();
        EXPECT_TRUE(t == before);
        if (c.outcome == ReportLoad::Malformed) {
            EXPECT_TRUE(r.message.contains(path)) << r.message.toStdString();
        }
    }

    // A long list of 50 columns whose rows hold one short value each still loads.
    ReportTable sparse(50);
    // 60001 rows of 50 columns is 3 000 050 cells, more than the 13 × 40000 = 520 000 refused
    // above. This file still loads, so the product of the counts alone does not make a file too
    // small for them.
    sparse.setRowCount(60001);
    for (int row = 1; row <= 60000; ++row)
        sparse.setCell(row, 1, QStringLiteral("1"));
    const QString path = dir.filePath(QStringLiteral("sparse.xml"));
    ASSERT_TRUE(SaveReportXml(sparse, path, QStringLiteral("features_list")).isEmpty());
    ReportTable read;
    const auto r = LoadReportXml(read, path, QStringLiteral("features_list"));
    ASSERT_TRUE(r.loaded()) << r.message.toStdString();
    EXPECT_TRUE(read == sparse);
}

TEST(ReportXml, FailedWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.xml"));
    const QByteArray before = SavedSample(path, QStringLiteral("id"));
    ASSERT_FALSE(before.isEmpty());
    // A list larger than the process may write: the write fails part way, whatever the
    // process's rights (a full disk does the same).
    ReportTable other(4);
    // 2000 rows of text take this list past the 16384-byte limit set below, while the sample saved
    // first stays under it, as asserted.
    other.setRowCount(2000);
    for (int row = 1; row <= 2000; ++row)
        other.setCell(row, 1, QStringLiteral("a cell of row %1").arg(row));
    // RLIMIT_FSIZE caps how large a file this process writes may grow.
    const rlim_t limit = 16384;
    ASSERT_LT(before.size(), static_cast<qsizetype>(limit));
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Past the limit the kernel sends SIGXFSZ, whose default action ends the process. Ignoring it
    // turns the over-long write into an ordinary failed write that SaveReportXml can report.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString problem = SaveReportXml(other, path, QStringLiteral("id"));
    // The limit and the signal handler are restored right after the save, before any check can end
    // the test, so later tests run without the cap.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_TRUE(problem.contains(path)) << problem.toStdString();
    EXPECT_EQ(Read(path), before);
    // The old bytes are unchanged and only one file is in the folder, so nothing part-written is
    // left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// A list whose last bytes cannot be written out (a disk that fills while they go out) is told as
// not written, and the earlier list stays whole: before, the list was put in place without its
// end and told as saved.
TEST(ReportXml, AListWhoseLastBytesCannotBeWrittenKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.xml"));
    const QByteArray before = SavedSample(path, QStringLiteral("id"));
    ASSERT_GT(before.size(), 64);
    ReportTable other = Sample();
    other.setCell(3, 1, QStringLiteral("changed"));
    QString problem;
    {
        // The lowered limit holds only within this block and is 16 bytes below the old file's
        // size. The changed list is longer than the old one, so the write fails near its end.
        FileSizeLimit full(static_cast<rlim_t>(before.size() - 16));
        ASSERT_TRUE(full.set());
        problem = SaveReportXml(other, path, QStringLiteral("id"));
    }
    EXPECT_TRUE(problem.contains(path)) << problem.toStdString();
    // "File too large" is the system's text for EFBIG, so the message gives the reason the write
    // failed as well as the path.
    EXPECT_TRUE(problem.contains("File too large")) << problem.toStdString();
    EXPECT_EQ(Read(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(ReportXml, AWriteThatCannotBeMadeNamesTheFile)
{
    QTemporaryDir dir;
    // The folder the file should go in is a file.
    const QString blocker = dir.filePath(QStringLiteral("data"));
    Write(blocker, "not a folder");
    const QString path = blocker + QStringLiteral("/list.xml");
    const QString problem = SaveReportXml(Sample(), path, QStringLiteral("id"));
    EXPECT_TRUE(problem.contains(path)) << problem.toStdString();
    EXPECT_EQ(Read(blocker), QByteArray("not a folder"));
}

TEST(ReportListWidget, SelectionRemovalScrollingAndClipboard)
{
    // ReportList's own calls count rows and columns from 1, while its Qt model and current index
    // count from 0, as the checks below compare.
    ui::ReportList list(3);
    list.resize(300, 120);
    list.setColumnName(1, QStringLiteral("A"));
    for (int r = 1; r <= 6; ++r) {
        list.addRow();
        list.setCell(r, 1, QString::number(r));
    }
    EXPECT_EQ(list.rowCount(), 6);
    EXPECT_EQ(list.model()->rowCount(), 6);
    list.selectRow(2);
    // With true as the second argument, selectRow adds to the selection instead of replacing it.
    list.selectRow(3, true);
    list.selectRow(5, true);
    EXPECT_EQ(list.selectedRowNumbers(), (std::vector<int>{2, 3, 5}));
    // removeSelectedRows returns how many it removed; the remaining rows 1, 4 and 6 close up in
    // order and the selection is emptied.
    EXPECT_EQ(list.removeSelectedRows(), 3);
    EXPECT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.cell(1, 1), "1");
    EXPECT_EQ(list.cell(2, 1), "4");
    EXPECT_EQ(list.cell(3, 1), "6");
    EXPECT_TRUE(list.selectedRowNumbers().empty());

    // The header line is no row: cell (1, 2) is the first data row's second cell.
    list.selectCell(1, 2);
    EXPECT_EQ(list.currentIndex().row(), 0);
    EXPECT_EQ(list.currentIndex().column(), 1);
    EXPECT_EQ(list.selectedRowNumbers(), std::vector<int>{1});

    // Rows 1 and 2 go to the clipboard in the same form as tabSeparated, header line first, with
    // columns 2 and 3 under default names and empty.
    list.copyToClipboard(1, 2);
    EXPECT_EQ(QApplication::clipboard()->text(), "A\tC-2\tC-3\n1\t\t\n4\t\t\n");

    // The highlighted column is 1-based as well: list column 2 is model column 1, and only its
    // cells get a background value.
    list.setHighlightedColumn(2);
    EXPECT_TRUE(list.model()->data(list.model()->index(0, 1), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(list.model()->data(list.model()->index(0, 0), Qt::BackgroundRole).isValid());

    // Painting suspended: the view hears of the rows once, at the end.
    list.beginUpdate();
    for (int r = 0; r < 100; ++r)
        list.setCell(list.addRow(), 2, QStringLiteral("x"));
    EXPECT_EQ(list.rowCount(), 103);
    list.endUpdate();
    EXPECT_EQ(list.model()->rowCount(), 103);
    // Thirty columns and 103 rows in a 300 by 120 widget need both scroll bars. The widget is
    // shown and its events run so the view has a size before it scrolls.
    list.setColumnCount(30);
    list.show();
    QApplication::processEvents();
    list.setFirstVisibleRow(50);
    EXPECT_EQ(list.firstVisibleRow(), 50);
    list.setFirstVisibleColumn(2);
    EXPECT_EQ(list.firstVisibleColumn(), 2);
}

TEST(ReportListWidget, ColumnsAreNeverNarrowerThanTheirNames)
{
    // Names longer than a column's default width, given in each way a list gets its names.
    const QString longName = QStringLiteral("Distribution score of the interval");
    struct Case {
        const char* how;
        std::function<void(ui::ReportList&)> name;
    };
    // Each case names a column by a different route, so every route is checked to widen the column
    // to fit its name, at both font sizes.
    const std::vector<Case> cases = {
        {"named", [&](ui::ReportList& l) { l.setColumnName(2, longName); }},
        {"renamed after a short name",
         [&](ui::ReportList& l) {
             l.setColumnName(2, QStringLiteral("S"));
             l.setColumnName(2, longName);
         }},
        {"a table of its own",
         [&](ui::ReportList& l) {
             ReportTable t(4);
             t.setColumnName(2, longName);
             l.setTable(t);
         }},
        {"columns added", [&](ui::ReportList& l) {
             l.setColumnCount(6);
             l.setColumnName(6, longName);
         }},
        {"sorted by a header click",
         [&](ui::ReportList& l) {
             l.setColumnName(2, QStringLiteral("KS Amplitude"));
             l.setSortingEnabled(true);
             // sortByColumn is the Qt call and counts from 0, so it sorts by list column 2, the
             // one just named, whose header then also shows the sort indicator.
             l.sortByColumn(1, Qt::AscendingOrder);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QWidget window;
        window.setObjectName(QStringLiteral("window"));
        window.resize(400, 200);
        auto* list = new ui::ReportList(3, &window);
        list->setGeometry(0, 0, 400, 200);
        window.show();
        c.name(*list);
        windowfit::Settle();
        EXPECT_TRUE(windowfit::TextsWhole(&window));
        // A larger font: the names need more room again.
        QFont big = list->font();
        big.setPointSize(big.pointSize() + 6);
        list->setFont(big);
        windowfit::Settle();
        EXPECT_TRUE(windowfit::TextsWhole(&window));
    }

    // A column the user narrows stays as he left it.
    ui::ReportList list(2);
    list.setColumnName(1, longName);
    // resizeSection is the Qt header call and counts from 0: section 0 is list column 1, which its
    // long name would otherwise widen.
    list.horizontalHeader()->resizeSection(0, 30);
    EXPECT_EQ(list.horizontalHeader()->sectionSize(0), 30);

    // Names not shown take no room; shown again, they do.
    ui::ReportList bare(2);
    // While headers are hidden, naming a column leaves it at the header's default width; shown
    // again, it grows to at least the name's width in the list's font.
    bare.setColumnHeadersVisible(false);
    bare.setColumnName(2, longName);
    EXPECT_EQ(bare.horizontalHeader()->sectionSize(1),
              bare.horizontalHeader()->defaultSectionSize());
    bare.setColumnHeadersVisible(true);
    EXPECT_GE(bare.horizontalHeader()->sectionSize(1),
              bare.fontMetrics().horizontalAdvance(longName));
}
