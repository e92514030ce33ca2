// The exploration window's report lists: the three feature lists of each sound, the three
// result lists, their editing commands and the XML files of the data folder in which they
// outlive the window.
#include "explore/ui/exploration.h"

#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/builders.h"
#include "platform/ui/pagecontrol.h"
#include "platform/ui/reportlist.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using explore::ListKind;

namespace {

// True as soon as one list's table holds data; an empty set of lists gives false.
bool AnyHoldsData(std::initializer_list<const ui::ReportList*> lists)
{
    for (const ui::ReportList* l : lists)
        if (explore::HoldsData(l->table()))
            return true;
    return false;
}

// A list's table made to keep the invariant of the window's lists: at least the kind's
// columns, and one empty row at its end.
void KeepListShape(ui::ReportList* list, ListKind kind)
{
    if (list->columnCount() < explore::ListColumnCount(kind))
        list->setColumnCount(explore::ListColumnCount(kind));
    const int rows = list->rowCount();
    bool last_empty = rows > 0;
    for (int c = 1; last_empty && c <= list->columnCount(); ++c)
        last_empty = list->cell(rows, c).isEmpty();
    if (!last_empty)
        list->addRow();
}

// Every list button is at least 64 wide, so short captions still give a usable target.
QPushButton* ListButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = ui::Button(parent, name, caption);
    b->setMinimumWidth(64);
    return b;
}

}  // namespace

// ---------------------------------------------------------------- building

void TForm1::SetListCell(ui::ReportList* list, int row, int column, const QString& text)
{
    while (list->rowCount() < row)
        list->addRow();
    list->setCell(row, column, text);
}

// A null list is ignored. The kind's names go into columns 1 onwards, so names.at(0) captions
// column 1. The list is first widened to the kind's count, so every name has a column.
void TForm1::NameColumns(ui::ReportList* list, ListKind kind)
{
    if (!list)
        return;
    if (list->columnCount() < explore::ListColumnCount(kind))
        list->setColumnCount(explore::ListColumnCount(kind));
    const QStringList names = explore::ListColumnNames(kind);
    for (int c = 0; c < names.size(); ++c)
        list->setColumnName(c + 1, names.at(c));
}

// The sound lists and the result buttons must all exist before ConnectListHandlers, which connects
// every one of them, so it runs last. The result lists are expected to be already placed, because
// each button bar is put under its list's geometry.
void TForm1::BuildListControls()
{
    BuildSoundLists(1);
    BuildSoundLists(2);

    // The result lists' buttons under each list.
    struct ResultButtons {
        ui::ReportList* list;
        QPushButton** copy;
        const char* copy_name;
        QPushButton** cut;
        const char* cut_name;
        QPushButton** row;
        const char* row_name;
        QPushButton** all;
        const char* all_name;
        QPushButton** save;
        const char* save_name;
    };
    const ResultButtons results[3] = {
        {similarity_view, &copy12, "copy12", &cut12, "cut12", &delete_sim_row, "delete_sim_row",
         &delete_similarity, "delete_similarity", &save_sim, "save_sim"},
        {comparison_view, &copy_comparison, "copy_comparison", &cut_comparison, "cut_comparison",
         &delete_row_comparison, "delete_row_comparison", &delete_comparison,
         "delete_comparison", &save_comparison, "save_comparison"},
        {similarity_batch_view, &batch_copy, "batch_copy", &batch_cut, "batch_cut",
         &batch_deleterow, "batch_deleterow", &batch_delete, "batch_delete", &save_batch,
         "save_batch"},
    };
    for (const ResultButtons& r : results) {
        QWidget* body = r.list->parentWidget();
        const QRect place = r.list->geometry();
        // The bar starts 2 pixels below the list's bottom edge, with the list's left edge and
        // width, and is 28 high.
        auto* bar = ui::Named(new QWidget(body), nullptr,
                              {place.x(), place.bottom() + 2, place.width(), 28});
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(0, 0, 0, 0);
        *r.copy = ListButton(bar, r.copy_name, QStringLiteral("Copy"));
        *r.cut = ListButton(bar, r.cut_name, QStringLiteral("Cut"));
        *r.row = ListButton(bar, r.row_name, QStringLiteral("Delete row"));
        *r.all = ListButton(bar, r.all_name, QStringLiteral("Delete All"));
        *r.save = ListButton(bar, r.save_name, QStringLiteral("Save"));
        for (QPushButton* b : {*r.copy, *r.cut, *r.row, *r.all, *r.save})
            row->addWidget(b);
        row->addStretch(1);
        // A click on a column's header orders the results by it.
        r.list->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        r.list->setSortingEnabled(true);
    }
    ConnectListHandlers();
}

// Fills the first three tabs of the sound's features_display, so those tabs must already exist.
// Each tab gets its caption (sound 2's differ slightly), a list with the kind's column count and
// one row, and a Save button under it. The new widgets are then stored in the members for sound 1
// or sound 2.
void TForm1::BuildSoundLists(int n)
{
    SoundControls& c = n == 1 ? s1 : s2;
    QTabWidget* tabs = c.features_display;
    static const char* const kTabs[2][3] = {
        {"Features at pointer", "Feature vectors across interval",
         "Feature statistics across interval"},
        {"Features at pointer", "Features vectors across interval",
         "Features statistics across interval"}};
    static const char* const kLists[2][3] = {
        {"feature_at_pointer_list", "feature_vector_list", "feature_statistics_View"},
        {"feature_at_pointer_list2", "feature_vector_list2", "feature_statistics_View2"}};
    static const char* const kSave[2][3] = {{"save_xml", "feature_vector_XML", "save_stats"},
                                            {"BitBtn9", "BitBtn41", "save_stats2"}};
    static const ListKind kKinds[3] = {ListKind::Pointer, ListKind::Vector, ListKind::Statistics};
    ui::ReportList* made[3] = {};
    QPushButton* saves[3] = {};
    for (int t = 0; t < 3; ++t) {
        QWidget* page = tabs->widget(t);
        tabs->setTabText(t, QLatin1String(kTabs[n - 1][t]));
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(2, 2, 2, 2);
        layout->setSpacing(2);
        auto* list = ui::Named(new ui::ReportList(explore::ListColumnCount(kKinds[t]), page),
                               kLists[n - 1][t]);
        // One row: the empty row that KeepListShape later keeps at the end.
        list->setRowCount(1);
        // The statistics lists show their column names; the others do not.
        list->setColumnHeadersVisible(kKinds[t] == ListKind::Statistics);
        layout->addWidget(list, 1);
        auto* row = new QHBoxLayout;
        saves[t] = ListButton(page, kSave[n - 1][t], QStringLiteral("Save"));
        row->addWidget(saves[t]);
        row->addStretch(1);
        layout->addLayout(row);
        made[t] = list;
    }
    if (n == 1) {
        feature_at_pointer_list = made[0];
        feature_vector_list = made[1];
        feature_statistics_View = made[2];
        save_xml = saves[0];
        feature_vector_XML = saves[1];
        save_stats = saves[2];
    } else {
        feature_at_pointer_list2 = made[0];
        feature_vector_list2 = made[1];
        feature_statistics_View2 = made[2];
        BitBtn9 = saves[0];
        BitBtn41 = saves[1];
        save_stats2 = saves[2];
    }
}

// Every button in the first group runs save_xmlClick, which ignores its sender, so each of them
// saves all the lists through SaveResultLists. save_stats alone runs save_statsClick.
void TForm1::ConnectListHandlers()
{
    for (QPushButton* b : {save_xml, BitBtn9, save_stats2, save_sim, save_comparison, save_batch})
        connect(b, &QPushButton::clicked, this, [this, b] { save_xmlClick(b); });
    for (QPushButton* b : {feature_vector_XML, BitBtn41})
        connect(b, &QPushButton::clicked, this, [this, b] { feature_vector_XMLClick(b); });
    connect(save_stats, &QPushButton::clicked, this, [this] { save_statsClick(save_stats); });
    connect(copy12, &QPushButton::clicked, this, &TForm1::copy12Click);
    connect(cut12, &QPushButton::clicked, this, &TForm1::cut12Click);
    connect(delete_sim_row, &QPushButton::clicked, this, &TForm1::delete_sim_rowClick);
    connect(delete_similarity, &QPushButton::clicked, this, &TForm1::delete_similarityClick);
    connect(copy_comparison, &QPushButton::clicked, this, &TForm1::copy_comparisonClick);
    connect(cut_comparison, &QPushButton::clicked, this, &TForm1::cut_comparisonClick);
    connect(delete_row_comparison, &QPushButton::clicked, this,
            &TForm1::delete_row_comparisonClick);
    connect(delete_comparison, &QPushButton::clicked, this, &TForm1::delete_comparisonClick);
    connect(batch_copy, &QPushButton::clicked, this, &TForm1::batch_copyClick);
    connect(batch_cut, &QPushButton::clicked, this, &TForm1::batch_cutClick);
    connect(batch_deleterow, &QPushButton::clicked, this, &TForm1::batch_deleterowClick);
    connect(batch_delete, &QPushButton::clicked, this, &TForm1::batch_deleteClick);
}

// Sound 2 selects the second list; any other value selects the first. VectorList and
// StatisticsList follow the same rule.
ui::ReportList* TForm1::PointerList(int sound) const
{
    return sound == 2 ? feature_at_pointer_list2 : feature_at_pointer_list;
}

ui::ReportList* TForm1::VectorList(int sound) const
{
    return sound == 2 ? feature_vector_list2 : feature_vector_list;
}

ui::ReportList* TForm1::StatisticsList(int sound) const
{
    return sound == 2 ? feature_statistics_View2 : feature_statistics_View;
}

// Returns a reference to the counter of the next result row, so callers can assign it. Any list
// other than the comparison and batch lists maps to similarity_row.
int& TForm1::ResultRow(ui::ReportList* list)
{
    if (list == comparison_view)
        return comparison_row;
    if (list == similarity_batch_view)
        return batch_row;
    return similarity_row;
}

// ---------------------------------------------------------------- files

bool TForm1::SaveListFile(ui::ReportList* list, const QString& path, const QString& identifier)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!platform::ensureFolder(folder)) {
        TellProblem(QStringLiteral("The list file %1 could not be written: the folder %2 cannot "
                                   "be made.")
                        .arg(path, folder));
        return false;
    }
    const QString problem = list->saveAsXmlFile(path, identifier);
    if (!problem.isEmpty()) {
        TellProblem(problem);
        return false;
    }
    return true;
}

// Only a malformed file is reported; any other outcome that did not load, such as a missing file,
// passes silently. The result is r.loaded().
bool TForm1::LoadListFile(ui::ReportList* list, const QString& path, const QString& identifier)
{
    const platform::ReportLoadResult r = list->loadFromXmlFile(path, identifier);
    if (r.outcome == platform::ReportLoad::Malformed)
        TellProblem(r.message);
    return r.loaded();
}

// The file stem comes from ListStem applied to the sound's name text. The statistics file is
// written under kListIdentifier, not a statistics identifier.
bool TForm1::SaveSoundLists(int sound)
{
    const QString stem = explore::ListStem(S(sound).c.name->text());
    // One failure is told; the other files are not tried, so nothing else changes.
    return SaveListFile(PointerList(sound), explore::PointerListFile(stem), explore::kPointerIdentifier)
        && SaveListFile(VectorList(sound), explore::VectorListFile(stem),
                        explore::kVectorIdentifier)
        && SaveListFile(StatisticsList(sound), explore::StatisticsListFile(stem),
                        explore::kListIdentifier);
}

// Only lists holding data are written, so an empty result list leaves its old file as it was. Each
// write is separate: one failure is reported and the others still run.
void TForm1::SaveResultViews()
{
    if (explore::HoldsData(similarity_view->table()))
        SaveListFile(similarity_view, explore::SimilarityListFile(), explore::kListIdentifier);
    if (explore::HoldsData(similarity_batch_view->table()))
        SaveListFile(similarity_batch_view, explore::SimilarityBatchListFile(),
                     explore::kListIdentifier);
    if (explore::HoldsData(comparison_view->table()))
        SaveListFile(comparison_view, explore::ComparisonListFile(), explore::kListIdentifier);
}

// The Song1 page picks sound 1; any other page, the feature space included, picks sound 2.
void TForm1::SaveResultLists()
{
    SaveSoundLists(display->currentPage() == Song1 ? 1 : 2);
    SaveResultViews();
}

void TForm1::save_xmlClick(QObject*)
{
    SaveResultLists();
}

// Does nothing when all three lists are empty. The result lists are saved as well. The sound's
// lists are emptied only when all three files were written.
void TForm1::PutAwaySoundLists(int sound)
{
    if (!AnyHoldsData({PointerList(sound), VectorList(sound), StatisticsList(sound)}))
        return;
    SaveResultViews();
    // Rows that could not be written stay where they are.
    if (SaveSoundLists(sound))
        EmptySoundLists(sound);
}

// Sounds that are not loaded are skipped. A loaded sound is saved if any of its files exist or any
// of its lists hold data, so clearing the lists also clears the files.
void TForm1::SaveListsAtClose()
{
    for (int n : {1, 2}) {
        if (!(n == 1 ? sound1_loaded : sound2_loaded))
            continue;
        const QString stem = explore::ListStem(S(n).c.name->text());
        const bool has_files = QFileInfo::exists(explore::PointerListFile(stem))
                               || QFileInfo::exists(explore::VectorListFile(stem))
                               || QFileInfo::exists(explore::StatisticsListFile(stem));
        // An emptied list replaces its old file too.
        if (has_files || AnyHoldsData({PointerList(n), VectorList(n), StatisticsList(n)}))
            SaveSoundLists(n);
    }
    SaveResultViews();
}

// The counters match the values LoadSoundLists gives: pointer and stats take the row count, which
// includes the empty row, and vector takes the count of data rows.
void TForm1::EmptySoundLists(int sound)
{
    for (auto [list, kind] : {std::pair{PointerList(sound), ListKind::Pointer},
                              std::pair{VectorList(sound), ListKind::Vector},
                              std::pair{StatisticsList(sound), ListKind::Statistics}}) {
        list->setTable(explore::EmptyList(kind));
    }
    int& pointer = sound == 2 ? pointer_row2 : pointer_row1;
    int& vector = sound == 2 ? vector_row2 : vector_row1;
    int& stats = sound == 2 ? stats_row2 : stats_row1;
    pointer = 1;
    vector = 0;
    stats = 1;
}

// The load's success is ignored; the list is shaped either way, so a missing file still leaves the
// kind's columns and one empty row. The return value counts that row: a file of four data rows
// gives 5.
int TForm1::LoadShapedList(ui::ReportList* list, const QString& path, const QString& identifier,
                           ListKind kind)
{
    LoadListFile(list, path, identifier);
    KeepListShape(list, kind);
    return list->rowCount();
}

void TForm1::LoadSoundLists(int sound, const QString& sound_name)
{
    const QString stem = explore::ListStem(sound_name);
    int& pointer = sound == 2 ? pointer_row2 : pointer_row1;
    int& vector = sound == 2 ? vector_row2 : vector_row1;
    int& stats = sound == 2 ? stats_row2 : stats_row1;
    pointer = LoadShapedList(PointerList(sound), explore::PointerListFile(stem),
                             explore::kPointerIdentifier, ListKind::Pointer);
    vector = LoadShapedList(VectorList(sound), explore::VectorListFile(stem),
                            explore::kVectorIdentifier, ListKind::Vector);
    --vector;  // the vector counter counts the data rows, not the empty row after them
    stats = LoadShapedList(StatisticsList(sound), explore::StatisticsListFile(stem),
                           explore::kListIdentifier, ListKind::Statistics);
}

// Each counter is set to the loaded row count, empty row included. The batch list uses the
// Similarity kind, like the similarity list.
void TForm1::LoadResultLists()
{
    similarity_row = LoadShapedList(similarity_view, explore::SimilarityListFile(),
                                    explore::kListIdentifier, ListKind::Similarity);
    batch_row = LoadShapedList(similarity_batch_view, explore::SimilarityBatchListFile(),
                               explore::kListIdentifier, ListKind::Similarity);
    comparison_row = LoadShapedList(comparison_view, explore::ComparisonListFile(),
                                    explore::kListIdentifier, ListKind::Comparison);
}

// BitBtn41 selects sound 2's vector list; any other sender selects sound 1's. A cancelled dialog
// returns an empty name, and nothing is written.
void TForm1::feature_vector_XMLClick(QObject* sender)
{
    ui::ReportList* list = sender == BitBtn41 ? feature_vector_list2 : feature_vector_list;
    const QString chosen = ui::getSaveFileName(QStringLiteral("Save feature vectors"), QString(),
                                               QStringLiteral("XML Files (*.xml)"));
    if (chosen.isEmpty())
        return;
    SaveListFile(list, explore::XmlFileName(chosen), explore::kVectorIdentifier);
}

// Only save_stats is connected to this handler, so in practice the list is sound 1's statistics
// list.
void TForm1::save_statsClick(QObject* sender)
{
    ui::ReportList* list =
        sender == save_stats ? feature_statistics_View : feature_statistics_View2;
    const QString chosen = ui::getSaveFileName(QStringLiteral("Save feature statistics"),
                                               QString(), QStringLiteral("XML Files (*.xml)"));
    if (chosen.isEmpty())
        return;
    // Saved under the vector list's identifier, as the statistics list's own save does.
    SaveListFile(list, explore::XmlFileName(chosen), explore::kVectorIdentifier);
}

// ---------------------------------------------------------------- result-list commands

void TForm1::CopyResultList(ui::ReportList* list)
{
    // The data rows; the empty row at the end is no result.
    list->copyToClipboard(1, list->rowCount() - 1);
}

// Any list other than the comparison list is reset to the Similarity kind, and its counter goes
// back to 1.
void TForm1::DeleteAllResults(ui::ReportList* list)
{
    list->setTable(explore::EmptyList(list == comparison_view ? ListKind::Comparison
                                                              : ListKind::Similarity));
    ResultRow(list) = 1;
}

// The data rows reach the clipboard before the table is reset, so they are not lost.
void TForm1::CutResultList(ui::ReportList* list)
{
    CopyResultList(list);
    DeleteAllResults(list);
}

// The last row is taken out of the selection (std::erase removes every copy of its number). Rows
// are then removed from the highest number down, so each removal leaves the numbers still to be
// removed pointing at the same rows. For example, selection {2, 5} removes 5, then 2. The counter
// is then set to the new row count.
void TForm1::DeleteResultRows(ui::ReportList* list)
{
    std::vector<int> rows = list->selectedRowNumbers();
    // The empty row at the end stays: it is where the next result goes.
    const int last = list->rowCount();
    std::erase(rows, last);
    if (rows.empty()) {
        ui::messageBox(
            QStringLiteral("No row selected. Please click on a row to highlight it and try again"),
            QString(), ui::btnOk, ui::Icon::Error);
        return;
    }
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        list->listModel().removeRows(*it, 1);
    list->clearSelection();
    ResultRow(list) = list->rowCount();
}

// Each button's handler applies one shared command to its own list: similarity_view,
// comparison_view or similarity_batch_view.
void TForm1::copy12Click() { CopyResultList(similarity_view); }
void TForm1::cut12Click() { CutResultList(similarity_view); }
void TForm1::delete_sim_rowClick() { DeleteResultRows(similarity_view); }
void TForm1::delete_similarityClick() { DeleteAllResults(similarity_view); }
void TForm1::copy_comparisonClick() { CopyResultList(comparison_view); }
void TForm1::cut_comparisonClick() { CutResultList(comparison_view); }
void TForm1::delete_row_comparisonClick() { DeleteResultRows(comparison_view); }
void TForm1::delete_comparisonClick() { DeleteAllResults(comparison_view); }
void TForm1::batch_copyClick() { CopyResultList(similarity_batch_view); }
void TForm1::batch_cutClick() { CutResultList(similarity_batch_view); }
void TForm1::batch_deleterowClick() { DeleteResultRows(similarity_batch_view); }
void TForm1::batch_deleteClick() { DeleteAllResults(similarity_batch_view); }
