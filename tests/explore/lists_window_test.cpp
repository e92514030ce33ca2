// The exploration window's report lists: their files in the data folder, what opening and
// closing save and load, and the result lists' editing commands.
#include "explore/feature_lists.h"
#include "explore_fixture.h"
#include "platform/paths.h"
#include "platform/ui/reportlist.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>

#include <sys/stat.h>

using namespace explore;

class ListsWindowTest : public ExploreWindowTest {
protected:
    void BeforeOpening() override { seed(1, "input_folder", QStringLiteral(VIRELLE_TEST_DATA)); }
    // Appends a data row at the list's empty last row (as the producers do) and keeps the
    // counter with it.
    static void addRow(ui::ReportList* list, int& counter, const QString& first)
    {
        list->setCell(list->rowCount(), 1, first);
        list->setCell(list->rowCount(), 2, QStringLiteral("x"));
        list->addRow();
        counter = list->rowCount();
    }
    static QString stem(const QString& file) { return ListStem(QFileInfo(file).fileName()); }
};

TEST_F(ListsWindowTest, ListsHaveTheirColumnsAndOneEmptyRow)
{
    struct Case {
        ui::ReportList* list;
        int columns;
        int column;
        const char* name;
    };
    const Case cases[] = {
        {w->feature_at_pointer_list, 13, 12, "Duration_of_state"},
        {w->feature_vector_list2, 13, 13, "currStartLocation"},
        {w->feature_statistics_View, 50, 37, " "},
        {w->similarity_batch_view, 15, 3, "%Similarity"},
        {w->comparison_view, 15, 4, "KS all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.list->columnCount(), c.columns);
        EXPECT_EQ(c.list->columnName(c.column), c.name);
        EXPECT_EQ(c.list->rowCount(), 1);
    }
    EXPECT_EQ(w->feature_at_pointer_list->objectName(), "feature_at_pointer_list");
    // The long captions stand on two lines.
    EXPECT_EQ(w->s2.features_display->tabText(2).replace('\n', ' '),
              "Features statistics across interval");
    EXPECT_EQ(w->pointer_row1, 1);
    EXPECT_EQ(w->vector_row2, 0);
    EXPECT_EQ(w->similarity_row, 1);
}

TEST_F(ListsWindowTest, ClosingWritesTheSoundsListsAndTheyComeBackOnOpening)
{
    openWhole(1, Song44k());
    ASSERT_TRUE(w->sound1_loaded);
    addRow(w->feature_at_pointer_list, w->pointer_row1, QStringLiteral("12.5 \"q\" & <a> ü"));
    addRow(w->feature_at_pointer_list, w->pointer_row1, QStringLiteral("13"));
    addRow(w->feature_at_pointer_list, w->pointer_row1, QStringLiteral("14"));
    for (int i = 0; i < 100; ++i)
        addRow(w->feature_vector_list, w->vector_row1, QString::number(i));
    w->close();

    const QString s = stem(Song44k());
    for (const QString& f : {PointerListFile(s), VectorListFile(s), StatisticsListFile(s)})
        EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
    // Result lists without results write nothing.
    EXPECT_FALSE(QFileInfo::exists(SimilarityListFile()));

    // A new window opening the same sound reads them back, counters included.
    delete w;
    StartForm->single->click();
    w = Form1;
    openWhole(1, Song44k());
    EXPECT_EQ(w->feature_at_pointer_list->rowCount(), 4);
    EXPECT_EQ(w->pointer_row1, 4);
    EXPECT_EQ(w->feature_at_pointer_list->cell(1, 1), "12.5 \"q\" & <a> ü");
    EXPECT_EQ(w->vector_row1, 100);
    EXPECT_EQ(w->stats_row1, 1);
    // Opened as sound 2, the same file brings the same rows.
    openWhole(2, Song44k());
    EXPECT_EQ(w->pointer_row2, 4);
    EXPECT_EQ(w->feature_at_pointer_list2->cell(3, 1), "14");
}

TEST_F(ListsWindowTest, ClosingWithOnlySoundTwoRowsOrOnlyResultsWritesThem)
{
    openWhole(2, Song32k());
    ASSERT_TRUE(w->sound2_loaded);
    addRow(w->feature_statistics_View2, w->stats_row2, QStringLiteral("0.5"));
    addRow(w->comparison_view, w->comparison_row, QStringLiteral("a.wav"));
    w->close();
    const QString s = stem(Song32k());
    ASSERT_TRUE(QFileInfo::exists(StatisticsListFile(s)));
    EXPECT_TRUE(QFileInfo::exists(ComparisonListFile()));
    EXPECT_FALSE(QFileInfo::exists(SimilarityBatchListFile()));

    // The result list is read back when a new window shows.
    delete w;
    StartForm->single->click();
    w = Form1;
    EXPECT_EQ(w->comparison_view->rowCount(), 2);
    EXPECT_EQ(w->comparison_row, 2);
    EXPECT_EQ(w->comparison_view->cell(1, 1), "a.wav");
    EXPECT_EQ(w->comparison_view->columnName(3), "Distribution score");
}

TEST_F(ListsWindowTest, ANewSoundTwoDoesNotInheritRows)
{
    openWhole(2, Song32k());
    addRow(w->feature_at_pointer_list2, w->pointer_row2, QStringLiteral("1"));
    addRow(w->feature_vector_list2, w->vector_row2, QStringLiteral("2"));
    openWhole(2, Song44k());
    ASSERT_EQ(w->s2.name->text(), QFileInfo(Song44k()).fileName());
    EXPECT_EQ(w->feature_at_pointer_list2->rowCount(), 1);
    EXPECT_EQ(w->pointer_row2, 1);
    EXPECT_EQ(w->vector_row2, 0);
    // The previous sound's rows went to its own files.
    platform::ReportTable read;
    ASSERT_TRUE(platform::LoadReportXml(read, PointerListFile(stem(Song32k())), kPointerIdentifier)
                    .loaded());
    EXPECT_EQ(read.cell(1, 1), "1");
    EXPECT_EQ(read.rowCount(), 2);
}

TEST_F(ListsWindowTest, BrokenAndForeignFilesLeaveTheListAndAreToldOnce)
{
    const QString s = stem(Song44k());
    ASSERT_TRUE(platform::ensureFolder(DataFolder()));
    {
        QFile f(PointerListFile(s));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<reportlist identifier=\"features_at_pointer\" columns=\"13\" rows=\"2\"><row");
    }
    // A statistics list saved under the vector list's identifier is not read as a _syll file.
    platform::ReportTable foreign = EmptyList(ListKind::Statistics);
    foreign.setCell(1, 1, QStringLiteral("9"));
    foreign.addRow();
    ASSERT_TRUE(SaveReportXml(foreign, StatisticsListFile(s), kVectorIdentifier).isEmpty());
    ui::DialogScript::clear();
    openWhole(1, Song44k());
    ASSERT_TRUE(w->sound1_loaded);
    EXPECT_EQ(w->feature_at_pointer_list->rowCount(), 1);
    EXPECT_EQ(w->stats_row1, 1);
    const QStringList told = messages();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(PointerListFile(s))) << told[0].toStdString();
}

// Result list files that are a pipe, an endless device or a list no file of their size can
// hold: the window opens, tells the broken ones, and its result lists stay empty.
class HostileResultFilesTest : public ListsWindowTest {
protected:
    void BeforeOpening() override
    {
        ListsWindowTest::BeforeOpening();
        ASSERT_TRUE(platform::ensureFolder(DataFolder()));
        ASSERT_EQ(::mkfifo(QFile::encodeName(SimilarityListFile()).constData(), 0600), 0);
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), SimilarityBatchListFile()));
        QFile f(ComparisonListFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<reportlist identifier=\"features_list\" columns=\"13\" rows=\"50000000\">"
                "<r n=\"1\">1</r></reportlist>");
    }
};

TEST_F(HostileResultFilesTest, TheWindowOpensAndTellsEachFile)
{
    EXPECT_TRUE(w->isVisible());
    for (ui::ReportList* list : {w->similarity_view, w->similarity_batch_view, w->comparison_view})
        EXPECT_EQ(list->rowCount(), 1);
    const QString told = messages().join('\n');
    for (const QString& file :
         {SimilarityListFile(), SimilarityBatchListFile(), ComparisonListFile()})
        EXPECT_TRUE(told.contains(file)) << told.toStdString();
}

TEST_F(ListsWindowTest, SaveButtonsAndUserFiles)
{
    openWhole(1, Song44k());
    addRow(w->feature_statistics_View, w->stats_row1, QStringLiteral("1"));
    addRow(w->similarity_view, w->similarity_row, QStringLiteral("s"));
    // From another page than "Sound 1" the Save writes sound 2's lists (under its stem).
    w->display->setCurrentPage(w->Similarity);
    w->save_sim->click();
    EXPECT_TRUE(QFileInfo::exists(PointerListFile(QStringLiteral("Sound "))));
    EXPECT_TRUE(QFileInfo::exists(SimilarityListFile()));
    EXPECT_FALSE(QFileInfo::exists(StatisticsListFile(stem(Song44k()))));

    // The statistics list under a name of the user's: ".xml" replaces the extension, and the
    // vector list's identifier is written.
    const QString chosen = platform::brxHome() + QStringLiteral("/mine.txt");
    ui::DialogScript::answerPath(chosen);
    w->save_stats->click();
    platform::ReportTable read;
    EXPECT_TRUE(platform::LoadReportXml(read, platform::brxHome() + QStringLiteral("/mine.xml"),
                                        kVectorIdentifier)
                    .loaded());
    EXPECT_EQ(read.cell(1, 1), "1");
    // A cancelled dialog writes nothing.
    ui::DialogScript::answerPath(QString());
    w->feature_vector_XML->click();
    EXPECT_EQ(QDir(platform::brxHome()).entryList({QStringLiteral("*.xml")}).size(), 1);
}

TEST_F(ListsWindowTest, ResultListCommands)
{
    ui::ReportList* list = w->similarity_view;
    for (const char* name : {"a", "b", "c", "d"})
        addRow(list, w->similarity_row, QLatin1String(name));
    ASSERT_EQ(w->similarity_row, 5);

    ui::DialogScript::clear();
    w->delete_sim_row->click();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0],
              "No row selected. Please click on a row to highlight it and try again");
    EXPECT_EQ(list->rowCount(), 5);

    // Two adjacent rows go, the counter down by 2; the empty last row is never removed.
    list->selectRow(2);
    list->selectRow(3, true);
    list->selectRow(5, true);
    w->delete_sim_row->click();
    EXPECT_EQ(list->rowCount(), 3);
    EXPECT_EQ(w->similarity_row, 3);
    EXPECT_EQ(list->cell(2, 1), "d");
    ui::DialogScript::clear();
    list->selectRow(3);
    w->delete_sim_row->click();
    EXPECT_EQ(messages().size(), 1);
    EXPECT_EQ(list->rowCount(), 3);

    // Cut: the rows on the clipboard with a header line, one empty row left, counter 1.
    addRow(w->comparison_view, w->comparison_row, QStringLiteral("k"));
    w->cut12->click();
    const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("Sound 1\tSound 2\t%Similarity"));
    EXPECT_TRUE(lines[1].startsWith("a\tx"));
    EXPECT_EQ(list->rowCount(), 1);
    EXPECT_EQ(w->similarity_row, 1);
    EXPECT_EQ(list->columnName(15), "Comments");
    // Copy of the comparison list copies its own rows, whatever the other list holds.
    w->copy_comparison->click();
    EXPECT_EQ(QApplication::clipboard()->text().count('\n'), 2);
    EXPECT_EQ(w->comparison_row, 2);
}
