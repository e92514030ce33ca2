// The clustering window: sliders, options, charts, the time control, the filter and the manual
// tab.
#include "tables/ui/clusterit.h"

#include "charts/ui/markchart.h"
#include "processing/ui/optionswindow.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/sqltext.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "processing/option.h"
#include "store/dataform.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

using platform::db::DbError;

namespace {

// Title of every message box this file shows, whether through Warn or directly in TableOpened.
const QString kCaption = QStringLiteral("Clustering");

// Shows `text` in a warning box that has only an OK button.
void Warn(const QString& text)
{
    ui::messageBox(text, kCaption, ui::btnOk, ui::Icon::Warning);
}

}  // namespace

// Answers an empty string when there is no data form; otherwise it takes the table name from the
// data form's current table, which must then be set.
QString TclusterIt::CurrentTable() const
{
    return DataForm ? DataForm->current_table->tableName() : QString();
}

// Gathers the six difference limits from their number labels. Each label holds the already scaled
// value that TrackBarLimitChange put there, not the raw slider position.
MergeLimits TclusterIt::Limits() const
{
    MergeLimits m;
    m.duration = durThresh->value();
    m.pitch = pitchThresh->value();
    m.mean_frequency = meanFrThresh->value();
    m.entropy = entropyThresh->value();
    m.fm = fmThresh->value();
    m.goodness = GoodnessThresh->value();
    return m;
}

// Without a store nothing is saved. A database error becomes a warning box instead of propagating,
// so a slider move or a click never throws from here.
void TclusterIt::SaveSetting(const QString& key, const QString& value)
{
    if (!store_)
        return;
    try {
        store_->Save(key, value);
    } catch (const DbError& e) {
        Warn(QStringLiteral("The setting %1 could not be saved: %2").arg(key, e.message()));
    }
}

// ---------------------------------------------------------------- the table and the time control

void TclusterIt::open_tableClick()
{
    if (!DataForm)
        return;
    // Only a table chosen in the dialog opens here; Cancel changes nothing.
    bool chosen = false;
    // For the length of openTableClick, the data form's chooser is wrapped so that this window
    // learns whether a name came back. An empty answer, or having no chooser at all, counts as
    // Cancel.
    auto original = DataForm->tableChooser;
    DataForm->tableChooser = [&](int type) {
        const QString answer = original ? original(type) : QString();
        chosen = !answer.isEmpty();
        return answer;
    };
    try {
        DataForm->openTableClick();
    } catch (...) {
        // The original chooser must be restored before rethrowing. Otherwise the data form would
        // keep a lambda that refers to `chosen`, a local of this frame that is gone.
        DataForm->tableChooser = original;
        throw;
    }
    DataForm->tableChooser = original;
    if (chosen)
        TableOpened();
}

void TclusterIt::TableOpened()
{
    if (!DataForm)
        return;
    const QString table = CurrentTable();
    const int count = DataForm->CountRecords(table);
    table_name->setText(table);
    RecordsNum->setText(QString::number(count));
    const int interval = intervalSize->value();
    table_open_ = true;
    // A table is small when it holds fewer than two intervals. For example, 5000 records with an
    // interval of 3000 is small (5000 < 6000). With 7000 records the slider runs from 3000 to 4000
    // and starts at 4000.
    small_table_ = count < 2 * interval;
    if (small_table_) {
        // A small table pins the slider at 0, so only the whole table can be used.
        Location->setRange(0, 0);
        LocationChange();
        threshChange();
        // Only the whole table can be analysed: said once, unless that is what is asked for.
        if (!analyze_all->isChecked())
            ui::messageBox(QStringLiteral("The table %1 has %2 records, fewer than twice the "
                                          "interval size (%3). Tick \"Analyze entire table\" to "
                                          "analyze it, or choose a smaller interval.")
                               .arg(table)
                               .arg(count)
                               .arg(interval),
                           kCaption, ui::btnOk, ui::Icon::Information);
    } else {
        Location->setMaximum(count);
        // LocationChange runs here while the maximum is still the full record count, so the
        // development label is computed against `count`. Because table_open_ is already true, it
        // leaves the minimum alone.
        LocationChange();
        Location->setMinimum(interval);
        threshChange();
        // The final range is narrowed to end one interval before the last record, and the slider
        // is put at that end.
        Location->setMaximum(count - interval);
        Location->setValue(count - interval);
    }
    // Start is enabled after any table opens, whether small or not.
    Start->setEnabled(true);
    DataForm->Records.close();
}

void TclusterIt::LocationChange()
{
    // The number's text is cut to its first five characters, so 66.6667 shows as 66.66.
    development->setText(
        QString::number(clustering::DevelopmentPercent(Location->value(), Location->maximum()))
            .left(5));
    // Before any table is open, the minimum follows the interval but never exceeds the maximum, so
    // the slider's range stays valid.
    if (!table_open_)
        Location->setMinimum(std::min(intervalSize->value(), Location->maximum()));
}

void TclusterIt::backwardsClick()
{
    // Steps back one interval. QSlider clamps the value to its range, so the first interval is as
    // far back as it goes.
    Location->setValue(Location->value() - intervalSize->value());
    Stage->setText(toStage->text());
}

void TclusterIt::forwardClick()
{
    // Steps forward one interval, clamped at the slider's maximum.
    Location->setValue(Location->value() + intervalSize->value());
    Stage->setText(toStage->text());
}

// ---------------------------------------------------------------- sliders

void TclusterIt::intervalSizeChange()
{
    const int interval = intervalSize->value();
    intervalN->setValue(interval);
    if (table_open_ && DataForm) {
        // The record count is read back from the label that TableOpened filled, not from the
        // database.
        const int count = RecordsNum->text().toInt();
        const bool was_small = small_table_;
        small_table_ = count < 2 * interval;
        if (small_table_) {
            Location->setRange(0, 0);
        } else {
            // Moving from small to normal mode puts the position at the last interval, as
            // TableOpened does. A table that was already normal keeps its position, clamped to the
            // new range.
            Location->setRange(interval, count - interval);
            // A table that holds two intervals now starts at its last one, as when it opened.
            if (was_small)
                Location->setValue(count - interval);
        }
    } else {
        Location->setMinimum(std::min(interval, Location->maximum()));
    }
    // The iteration limit is a tenth of the interval, never less than 1. An interval of 3000
    // allows up to 300; an interval of 5 allows 1.
    Iterations->setMaximum(std::max(1, interval / 10));
    SaveSetting(QStringLiteral("cls_intervalSize"), interval);
}

void TclusterIt::threshChange()
{
    // The label shows the slider value itself, and that raw value is what gets saved.
    durationTresh->setValue(thresh->value());
    SaveSetting(QStringLiteral("cls_mindur"), thresh->value());
}

void TclusterIt::TrackBar21Change()
{
    maxDurationThresh->setValue(TrackBar21->value());
    SaveSetting(QStringLiteral("cls_maxdur"), TrackBar21->value());
}

void TclusterIt::EuclideanTBChange()
{
    // Each slider step is a thousandth of distance: 15 shows as 0.015. The raw step count is what
    // gets saved.
    TreshDist->setValue(EuclideanTB->value() * 0.001);
    SaveSetting(QStringLiteral("cls_eudist"), EuclideanTB->value());
}

void TclusterIt::IterationsChange()
{
    // Each iteration step shows as a thousand: 100 shows as 100000.
    maxClust->setValue(Iterations->value() * 1000.0);
    SaveSetting(QStringLiteral("cls_iteration"), Iterations->value());
}

// One handler serves six sliders, told apart by pointer. Each slider has its own scale; for
// example, TrackBar1 at 5 gives 0.125. TrackBar2 and TrackBar3 only update their labels and are
// never saved. Any other slider does nothing.
void TclusterIt::TrackBarLimitChange(QSlider* bar)
{
    const int p = bar->value();
    if (bar == TrackBar1) {
        durThresh->setValue(p * 0.025);
        SaveSetting(QStringLiteral("cls_durdiff"), p);
    } else if (bar == TrackBar18) {
        pitchThresh->setValue(p * 0.1);
        SaveSetting(QStringLiteral("cls_pitchdiff"), p);
    } else if (bar == TrackBar19) {
        fmThresh->setValue(p * 0.1);
        SaveSetting(QStringLiteral("cls_fmdiff"), p);
    } else if (bar == TrackBar20) {
        entropyThresh->setValue(p * 0.025);
        SaveSetting(QStringLiteral("cls_entropydiff"), p);
    } else if (bar == TrackBar2) {
        GoodnessThresh->setValue(p * 0.1);
    } else if (bar == TrackBar3) {
        meanFrThresh->setValue(p * 0.1);
    }
}

void TclusterIt::showClustChange()
{
    clust_num->setText(QString::number(showClust->value()));
    SaveSetting(QStringLiteral("cls_showclust"), showClust->value());
}

void TclusterIt::toleranceTbChange()
{
    // Steps of 0.025: a slider value of 2 shows a tolerance of 0.05.
    tolerance->setValue(toleranceTb->value() * 0.025);
    SaveSetting(QStringLiteral("cls_matchtolerance"), toleranceTb->value());
}

void TclusterIt::move_backClick()
{
    // Moves back by a fifth of the range: with a maximum of 300 that is 60. The value is clamped
    // at the slider's minimum.
    Iterations->setValue(Iterations->value() - Iterations->maximum() / 5);
}

void TclusterIt::all_data_includedClick() { Iterations->setValue(Iterations->maximum()); }

void TclusterIt::RadioGroup1Click()
{
    // Preset interval sizes, one per radio button. No selection (index -1) leaves the interval
    // unchanged.
    static constexpr int sizes[5] = {1000, 3000, 5000, 7500, 10000};
    const int i = RadioGroup1->itemIndex();
    if (i >= 0 && i < 5)
        intervalSize->setValue(sizes[i]);
}

void TclusterIt::analyze_allClick()
{
    // Analysing the whole table uses rank base 1 and dot size item 1. Otherwise it uses rank base
    // 0 and item 3.
    if (analyze_all->isChecked()) {
        rank_base = 1;
        dot_size->setItemIndex(1);
    } else {
        rank_base = 0;
        dot_size->setItemIndex(3);
    }
}

// ---------------------------------------------------------------- charts

void TclusterIt::featureYClick()
{
    // Both axis choices are saved before the plot is redrawn with them.
    SaveSetting(QStringLiteral("cls_xaxis"), featureX->itemIndex());
    SaveSetting(QStringLiteral("cls_yaxis"), featureY->itemIndex());
    PlotAllData();
    ShowClusters(false);
}

void TclusterIt::dot_sizeClick()
{
    // Maps dot-size items to marker styles. An index outside 0..3, such as -1, keeps the previous
    // style but is still saved.
    static constexpr int styles[4] = {26, 14, 1, 0};
    const int i = dot_size->itemIndex();
    if (i >= 0 && i < 4)
        marker_style = styles[i];
    SaveSetting(QStringLiteral("cls_dot"), i);
}

void TclusterIt::zoomClick()
{
    using A = TMarkChart::MouseAction;
    // 0 is drag-zoom on all charts and 1 is pan on all charts. 2 pans the main chart and zooms
    // chart2 and chart3 through a window. Any other index, such as the default -1, leaves every
    // chart as it was, and that index is still saved.
    switch (zoom1->itemIndex()) {
    case 0:
        for (TMarkChart* c : {chart, chart2, chart3})
            c->SetMouseAction(A::DragZoom);
        break;
    case 1:
        for (TMarkChart* c : {chart, chart2, chart3})
            c->SetMouseAction(A::Pan);
        break;
    case 2:
        chart->SetMouseAction(A::Pan);
        chart2->SetMouseAction(A::ZoomWindow);
        chart3->SetMouseAction(A::ZoomWindow);
        break;
    default:
        break;
    }
    SaveSetting(QStringLiteral("cls_zoom"), zoom1->itemIndex());
}

void TclusterIt::ClearAllClick()
{
    for (TMarkChart* c : {chart2, chart, chart3}) {
        c->ClearGraph();
        c->Redraw();
    }
}

void TclusterIt::SaveChart(TMarkChart* which)
{
    // An empty path means the dialog was cancelled.
    QString path = ui::getSaveFileName(QStringLiteral("Save graph"), QString(),
                                       QStringLiteral("Bitmap (*.bmp)"));
    if (path.isEmpty())
        return;
    // ".bmp" is added only when the name has no suffix at all, so "graph.png" is kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".bmp");
    if (!which->SaveImage(path))
        Warn(QStringLiteral("The graph could not be saved as %1.").arg(path));
}

void TclusterIt::sizeClick()
{
    // Item 0 gives chart3 the small geometry; every other item gives it the large one.
    if (size->itemIndex() == 0)
        chart3->setGeometry(208, 104, 400, 300);
    else
        chart3->setGeometry(35, 35, 550, 370);
}

void TclusterIt::movieClick()
{
    // Turning the movie off stops Timer1. Turning it on does not start the timer here.
    movie_on = !movie_on;
    if (!movie_on)
        Timer1->stop();
}

// The speed slider's value becomes the timer interval in milliseconds.
void TclusterIt::speedChange() { Timer1->setInterval(speed->value()); }

void TclusterIt::Button2Click()
{
    try {
        // Reads into a copy of the matrix so that clusters changes only when at least one row was
        // read. If the read throws, the plot is skipped and a warning appears.
        CFeatureMatrix staged = clusters.feature_matrix;
        const int n = ReadInterval(staged, clusters.feature_flags);
        if (n > 0)
            clusters.SetInterval(std::move(staged), n);
        PlotAllData();
    } catch (const std::exception&) {
        Warn(QStringLiteral("Could not read data!"));
    }
}

// ---------------------------------------------------------------- filter and options

void TclusterIt::BitBtn15Click()
{
    if (!DataForm)
        return;
    try {
        // The filter text is checked before use. A refused filter leaves the previous one in
        // force.
        platform::db::requireReadOnlyCondition(DataForm->MyConnection1, quary->text(),
                                               QStringLiteral("The filter"));
    } catch (const DbError& e) {
        Warn(QStringLiteral("The filter was not applied: %1").arg(e.message()));
        return;
    }
    DataForm->Records.setFilter(quary->text());
    DataForm->Records.setFiltered(true);
}

void TclusterIt::noFilterClick()
{
    // Turns filtering off but keeps the filter text, so the filter can be applied again.
    if (DataForm)
        DataForm->Records.setFiltered(false);
}

void TclusterIt::quaryChange()
{
    // A filter the settings table cannot hold whole is used as typed but never stored cut:
    // the note under it says so, and the next window starts with the default filter.
    if (!store_)
        return;
    // The two setting exceptions are caught before DbError, so a type derived from DbError still
    // reaches its own handler. A save that succeeds hides the note from an earlier keystroke.
    try {
        store_->Save(QStringLiteral("cls_filter"), quary->text());
        filter_kept->hide();
    } catch (const clustering::SettingNotKept& e) {
        filter_kept->setText(e.message()
                             + QStringLiteral(" It is used here, but not kept: the next "
                                              "clustering window starts with the filter %1.")
                                   .arg(clustering::ClusterScreen::DefaultFilter()));
        filter_kept->show();
    } catch (const clustering::SettingHeld& e) {
        // Told under the box, not in a box at every key.
        filter_kept->setText(e.message() + QStringLiteral(" It is used here."));
        filter_kept->show();
    } catch (const DbError& e) {
        Warn(QStringLiteral("The setting %1 could not be saved: %2")
                 .arg(QStringLiteral("cls_filter"), e.message()));
    }
}

void TclusterIt::saveClustersClick()
{
    if (!DataForm)
        return;
    // The chosen file name only decides whether to go on: an empty answer stops here.
    if (ui::getSaveFileName(QStringLiteral("Save Cluster to table"), QString(), QString())
            .isEmpty())
        return;
    wait->setVisible(true);
    // Repainting forces the wait label onto the screen before the filter runs on this thread.
    wait->repaint();
    DataForm->Records.setFilter(QStringLiteral("cluster=") + clusterName->text());
    DataForm->Records.setFiltered(true);
    wait->setVisible(false);
}

void TclusterIt::BitBtn2Click()
{
    if (!OptionsWindow)
        return;
    OptionsWindow->show();
    OptionsWindow->raise();
    // return_to_launcher is cleared only when an option object exists.
    if (option)
        option->return_to_launcher = false;
}

// ---------------------------------------------------------------- writing identifiers

void TclusterIt::BitBtn10Click()
{
    if (!DataForm)
        return;
    const QString table = CurrentTable();
    try {
        // Counting happens inside the try, so a failed count is also reported. Only Yes goes on.
        const int rows = DataForm->CountRecords(table);
        if (ui::messageBox(QStringLiteral("Mark all %1 syllables of the table %2 as deleted from "
                                          "clustering (cluster -2)? Every cluster identifier of "
                                          "the table is lost.")
                               .arg(rows)
                               .arg(table),
                           QStringLiteral("Delete all clusters"), ui::btnYes | ui::btnNo,
                           ui::Icon::Question)
            != ui::mrYes)
            return;
        wait->setVisible(true);
        wait->repaint();
        // The table name is quoted as an identifier before it goes into the command.
        DataForm->RunCommand(QStringLiteral("update ") + platform::db::quoteIdentifier(table)
                             + QStringLiteral(" set cluster=-2"));
        wait->setVisible(false);
    } catch (const DbError& e) {
        // The wait label is hidden on the error path as well.
        wait->setVisible(false);
        Warn(QStringLiteral("The clusters were not deleted: %1").arg(e.message()));
    }
}

void TclusterIt::select_quarryClick()
{
    if (!DataForm)
        return;
    try {
        manual_selection = clustering::SelectWhere(*DataForm, select_it->text());
    } catch (const DbError& e) {
        // A failed condition empties the selection, so the label below shows 0.
        manual_selection = {};
        // A condition that ran too long was not refused: its message says what happened.
        Warn(platform::db::tookTooLong(e)
                 ? e.message()
                 : QStringLiteral("The condition was refused: %1").arg(e.message()));
    }
    recs1->setText(QString::number(manual_selection.rows));
}

void TclusterIt::BitBtn3Click()
{
    if (!DataForm)
        return;
    try {
        manual_selection = clustering::SelectFreeStyle(*DataForm, select_it->text());
    } catch (const DbError& e) {
        // A failed query empties the selection, and a slow query shows its own message, as in
        // select_quarryClick.
        manual_selection = {};
        Warn(platform::db::tookTooLong(e)
                 ? e.message()
                 : QStringLiteral("The query was refused: %1").arg(e.message()));
    }
    recs1->setText(QString::number(manual_selection.rows));
}

namespace {

// The manual tab's identifier, or a message.
bool ManualIdentifier(const QLineEdit* edit, int& value)
{
    // Accepts only whole numbers from -128 to 127. "200" or "1.5" is rejected with a warning.
    if (clustering::ParseIdentifier(edit->text().toStdString(), -128, 127, value))
        return true;
    Warn(QStringLiteral("The cluster identifier must be a whole number from -128 to 127."));
    return false;
}

}  // namespace

void TclusterIt::cluster_itClick()
{
    int value = 0;
    if (!DataForm || !ManualIdentifier(cluster_name, value))
        return;
    // A selection whose rows came without a recnum column is refused. An empty selection goes
    // through with an empty list.
    if (manual_selection.rows > 0 && manual_selection.recnums.empty()) {
        Warn(QStringLiteral("The selected rows have no recnum column."));
        return;
    }
    try {
        clustering::ClusterSelectedFiles(*DataForm, CurrentTable(), manual_selection.recnums,
                                         value);
        // Shows how many record numbers were passed on.
        done1->setText(QString::number(manual_selection.recnums.size()));
    } catch (const DbError& e) {
        Warn(QStringLiteral("The cluster identifiers were not written: %1").arg(e.message()));
    }
}

void TclusterIt::BitBtn8Click()
{
    int value = 0;
    if (!DataForm || !ManualIdentifier(cluster_name, value))
        return;
    if (manual_selection.rows > 0 && manual_selection.recnums.empty()) {
        Warn(QStringLiteral("The selected rows have no recnum column."));
        return;
    }
    // The wait cursor is restored on both paths. On the error path it is restored before the
    // warning, so the box shows the normal cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        clustering::ClusterSelectedSyllables(*DataForm, CurrentTable(), manual_selection.recnums,
                                             value);
        done1->setText(QString::number(manual_selection.recnums.size()));
    } catch (const DbError& e) {
        QApplication::restoreOverrideCursor();
        Warn(QStringLiteral("The cluster identifiers were not written: %1").arg(e.message()));
        return;
    }
    QApplication::restoreOverrideCursor();
}
