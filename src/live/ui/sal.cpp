// The window with slave channels: construction, the start-up, Start, Stop, the engine tick and
// closing.
#include "live/ui/sal.h"

#include "live/ui/activity_chart.h"
#include "platform/child_process.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/application.h"
#include "platform/ui/builders.h"
#include "platform/ui/filelists.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "processing/option.h"
#include "store/dataform.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScatterSeries>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Holds the newest window; the destructor clears it only while it still points at that window, so
// closing an older window leaves a newer one's pointer in place.
Tsal* sal = nullptr;

// The master channel's driver reports to the window.
class Tsal::MasterSink : public RunOutcomeSink {
public:
    // Keeps a reference to the window, so it must not outlive it. The window owns it through sink_
    // and hands it to the master channel.
    explicit MasterSink(Tsal& window) : window_(window) {}
    void FileDone(const RunOutcome& outcome) override { window_.MasterFileDone(outcome); }
    void RunEnded(const RunEnd& end) override { window_.MasterRunEnded(end); }

private:
    Tsal& window_;
};

using live::Warn;

namespace {

// The status appended to "Monitoring channels" for each item of save1.
const char* const kSaveModeStatus[] = {
    " saving raw features && syllable table", " saving syllable table only",
    " saving raw features only", " save nothing but sound files", " paused"};

}  // namespace

Tsal::Tsal(QWidget* owner)
    : TModuleWindow(owner),
      live::ChannelFolderSource(QStringLiteral("live window with slave channels"))
{
    setObjectName(QStringLiteral("sal"));
    setWindowTitle(QStringLiteral("Virelle with Brain 2.065"));
    // The timer is shared into the lambda so that it lives as long as clock does. clock then
    // answers the milliseconds since construction, which is the monitoring time unless a test
    // replaces clock.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    clock = [timer] { return timer->elapsed(); };
    startDetached = platform::StartDetached;
    // sink_ is made before master because the master channel takes *sink_ by reference. Reversing
    // these two lines would pass a null reference.
    sink_ = std::make_unique<MasterSink>(*this);
    master = std::make_unique<live::LiveChannel>(0, DataForm, *sink_);
    // The window shows the master's derivative image only.
    master->engine.images_shown = CKX_FeatureCalc::kDerivativeImage;

    auto* layout = new QVBoxLayout(this);
    PageControl1 = ui::Named(new QTabWidget(this), "PageControl1");
    layout->addWidget(PageControl1, 1);
    main_page = ui::Page(PageControl1, "Main", QStringLiteral("Main"));
    io_page = ui::Page(PageControl1, "InputOutput", QStringLiteral("Input && Output"));
    options_page = ui::Page(PageControl1, "options", QStringLiteral("options && settings"));
    clock_page = ui::Page(PageControl1, "around_the_clock", QStringLiteral("Around the clock"));
    BuildMainPage();
    BuildInputOutputPage();
    BuildOptionsPage();
    BuildClockPage();

    // Timer1 drives the tick every 200 ms once Start starts it. start_timer fires once, a second
    // after the constructor, so the slow start-up runs after the window is already up.
    Timer1 = ui::Named(new QTimer(this), "Timer1");
    Timer1->setInterval(200);
    start_timer = ui::Named(new QTimer(this), "start_timer");
    start_timer->setInterval(1000);
    start_timer->setSingleShot(true);
    ConnectHandlers();

    // The parameter block as the window sets it; every master file gets it again (its context).
    if (option) {
        // Runs only when the shared option block exists; without it the window still builds, but
        // these run settings are not set.
        Toption& o = *option;
        live::SetLiveOptions(o);
        o.save_syllables = false;
        o.channel_index = 0;
        o.live_channel = 1;
        o.save_memory = true;
    }
    DerivThresh1->setStyleSheet(QStringLiteral("QSlider::groove:vertical { background: yellow; }"));
    entropyThresh1->setStyleSheet(QStringLiteral("QSlider::groove:vertical { background: red; }"));
    Brightness1->setStyleSheet(QStringLiteral("QSlider::groove:vertical { background: black; }"));
    // Lets the derivative image keep as many slices as it can hold.
    master->engine.DerivImage()->max_slices = CKX_FeatureImage::capacity;
    // Fits a 1280 x 800 screen with its frame; the pages scroll below that.
    resize(1240, 740);
    // Starts the countdown to start_timerTimer, the only place that enables Start.
    start_timer->start();
}

Tsal::~Tsal()
{
    if (sal == this)
        sal = nullptr;
}

void Tsal::Guard(const std::function<void()>& handler)
{
    // Only std::exception and its subclasses are caught. The exception is shown to the user and
    // not rethrown, so the caller carries on after a failed handler.
    try {
        handler();
    } catch (const std::exception& e) {
        ui::Application::showException(e);
    }
}

void Tsal::SetStatus(const QString& text, const QColor& colour)
{
    live::SetStatusLabel(rec1, text, colour);
}

void Tsal::showEvent(QShowEvent* e)
{
    TModuleWindow::showEvent(e);
    // The overlay setup runs on the first show only. Hiding and showing the window again does not
    // reset the lines the user has toggled since.
    if (!shown_once_) {
        shown_once_ = true;
        FormShow();
    }
}

void Tsal::FormShow()
{
    // The overlay lines of the derivative image: entropy and amplitude.
    CKX_FeatureImage& image = *master->engine.DerivImage();
    // Every line up to and including kFeatureMinusThreshold is hidden first. The two lines below
    // are then turned on to match their buttons.
    for (int i = 0; i <= CKX_FeatureImage::kFeatureMinusThreshold; ++i)
        image.lines[i].visible = 0;
    image.lines[CKX_FeatureImage::kEntropy].visible = EntropyB->isChecked() ? 1 : 0;
    image.lines[CKX_FeatureImage::kAmplitude].visible = DerivPowerB->isChecked() ? 1 : 0;
}

// ---------------------------------------------------------------- start-up

void Tsal::start_timerTimer()
{
    start_timer->stop();
    startup_state->setText(QStringLiteral("retrieving settings from tables"));
    // The settings rows are read before the folders are checked, because the folder edits get
    // their paths from those rows.
    live::OpenMainSettings();
    ReadSlaveSettings();
    // The activity page names the animal whose settings were read (Start names it again).
    IDL1->setText(ID_1->text());

    startup_state->setText(QStringLiteral("openning input folders"));
    live::EnsureRecorderFolder();
    // Input folders are checked and listed before the output folders. The third argument
    // distinguishes the two kinds.
    for (int k = 0; k < kChannels; ++k)
        live::CheckStartUpFolder(chan_in[k], true, k);
    startup_state->setText(QStringLiteral("updating pending wave file lists"));
    ListSlaveFolders();
    startup_state->setText(QStringLiteral("openning output folders"));
    for (int k = 0; k < kChannels; ++k)
        live::CheckStartUpFolder(chan_out[k], false, k);

    startup_state->setText(QStringLiteral("finalizing tables activation"));
    if (DataForm) {
        TDataForm& d = *DataForm;
        try {
            const QString table = d.ReadSettingText(AnimalRow(), QStringLiteral("syllable_table"));
            // The stored name becomes a table name through setTableName, so anything that is not a
            // plain identifier is refused. Any exception in this block, including this one, leads
            // to the fallback below.
            if (!platform::db::isValidIdentifier(table))
                throw platform::db::DbError(
                    QStringLiteral("\"%1\" is no table name").arg(table));
            d.Records1.close();
            d.Records1.setTableName(table);
            d.Records1.open();
            d.current_table = &d.Records1;
        } catch (const std::exception&) {
            // The stored table cannot be used: "recs_n1" is made and recorded.
            Guard([&] {
                d.CreateSyllableTable(QStringLiteral("recs_n1"));
                d.Records1.close();
                d.Records1.setTableName(QStringLiteral("recs_n1"));
                d.WriteSettingValue(AnimalRow(), QStringLiteral("syllable_table"),
                                    QStringLiteral("recs_n1"));
            });
        }
        // Shows the table that Records1 ended with, whether the stored one or "recs_n1".
        syllable_table1->setText(d.Records1.tableName());
    }
    // Set even when there is no DataForm. From here closeEvent offers to save the settings.
    settings_read = true;
    startup_state->setText(QStringLiteral("ready"));
    CheckFolderPairs();
    RenewOutputClaims();
    start->setEnabled(true);
}

// ---------------------------------------------------------------- Start and Stop

bool Tsal::PrepareRawTable()
{
    // Without a data gateway no tables are made and Start goes on.
    if (!DataForm)
        return true;
    TDataForm& d = *DataForm;
    QString name;
    try {
        const int age = d.AgeInDays(AnimalRow());
        age_text = QString::number(age);
        name = live::RawTableName(ID_1->text(), age);
        ms_table1->setText(name);
        if (option)
            option->raw_features_table = name;
        // Depends on table_slave_count, which startClick sets to the active slave count before
        // calling here. An empty table that is too narrow is dropped without asking.
        if (d.HasTable(name) && d.CountSlaveChannels(name, table_slave_count) == 0) {
            // An existing table with fewer slave columns than there are active slaves: made
            // again, after a question when it holds rows.
            const int rows = d.CountRecords(name);
            if (rows > 0
                && ui::messageBox(QStringLiteral("The raw-feature table %1 (%2 rows) has columns for "
                                              "fewer slave channels than the %3 now active. "
                                              "Delete it with its rows and create it again with "
                                              "the right number of channels?")
                                   .arg(name)
                                   .arg(rows)
                                   .arg(table_slave_count),
                               QStringLiteral("Live"), ui::btnYes | ui::btnNo,
                               ui::Icon::Warning, ui::btnNo)
                != ui::mrYes) {
                // stopClick releases the folder claims that startClick already took and ends the
                // master run, so a refused Start leaves nothing held.
                stopClick();
                return false;
            }
            d.DropTable(name);
        }
        // Under the daily policy a day's table is made when a file of that day is filed into
        // it, as its folder is: recordings older than today leave no empty table of today's age.
        const bool daily = folder_choice->itemIndex() == 1;
        // An empty answer from CreateRawFeaturesTable means the table cannot be used. It is turned
        // into an exception so that it shares the warning path below.
        if (!daily && d.CreateRawFeaturesTable(name, table_slave_count).isEmpty())
            throw std::runtime_error(
                QStringLiteral("the table %1 cannot be used").arg(name).toStdString());
        // Shows the slave columns of the table now present, or 0 when the daily policy has not yet
        // made one.
        slaves_in_table->setValue(d.HasTable(name) ? d.CountSlaveChannels(name, 1) : 0);
    } catch (const std::exception& e) {
        Warn(QStringLiteral("failed to create raw_feature tables") + QStringLiteral("\n\n")
             + QString::fromLocal8Bit(e.what()));
        stopClick();
        return false;
    }
    return true;
}

void Tsal::startClick()
{
    RenewOutputClaims();
    // At most five slaves are analysed with a master file.
    const int active = CountActiveSlaves();
    // The limit is checked before anything is read or claimed. For example, with 7 active slaves
    // and a limit of 5, the warning asks to uncheck 2.
    if (active > live::kMaxAnalysedSlaves) {
        Warn(QStringLiteral("Monitoring cannot start: %1 slave channels are active, but at most "
                            "%2 can be analysed with the master channel. Uncheck 'Active' of %3 "
                            "of them.")
                 .arg(active)
                 .arg(live::kMaxAnalysedSlaves)
                 .arg(active - live::kMaxAnalysedSlaves));
        return;
    }
    // The animal's row is read again and checked before anything is locked.
    QStringList problems;
    if (DataForm) {
        try {
            // Read errors become problems rather than exceptions, so every reason Start refuses is
            // gathered into one warning.
            const std::vector<QVariantMap> rows = DataForm->ReadSettingRows(AnimalRow(), 1);
            if (rows.empty())
                problems << QStringLiteral("the settings table has no row %1").arg(AnimalRow());
            else
                master_row = live::ParseChannelRow(rows.front(), &problems);
        } catch (const std::exception& e) {
            problems << QString::fromLocal8Bit(e.what());
        }
        master_row.bird_ID = master_row.bird_ID.trimmed();
        const int mode = live::SalSaveMode(save1->itemIndex());
        // StartProblems answers the whole list, so the read errors gathered above must be passed
        // in or they would be lost.
        problems = live::StartProblems(master_row, problems, mode);
        // The syllable table name is checked only in save modes that write syllables; in other
        // modes any name passes.
        if (live::SavesSyllables(mode) && !platform::db::isValidIdentifier(syllable_table1->text()))
            problems << QStringLiteral("syllable_table: \"%1\" is no table name")
                            .arg(syllable_table1->text());
    }
    // With no DataForm the list stays empty and Start goes on without a settings check.
    if (!problems.isEmpty()) {
        Warn(QStringLiteral("Monitoring cannot start (settings row %1):\n\n").arg(AnimalRow())
             + problems.join(QLatin1Char('\n')));
        return;
    }
    // No channel files into a folder that recordings are taken from.
    if (const QString pair = PairKeepingFromFiling(true); !pair.isEmpty()) {
        Warn(ClashText(QStringLiteral("Monitoring cannot start:"), {pair}));
        return;
    }
    // The master's and the active slaves' input folders are the window's while it monitors: two
    // windows taking files from one folder would file a recording twice, or file one the other
    // moved.
    live::FolderClaims claims;
    QStringList refused;
    bool monitored = false, filed_into = false;
    // Records why a folder is refused and whether it is refused because another window files into
    // it or because another one monitors it. ClaimAdvice uses those two flags to word its advice.
    const auto claim = [&](const QString& folder, const QString& who) {
        bool filed = false;
        if (const QString why = claims.Claim(folder, &filed); !why.isEmpty()) {
            refused << who + why;
            (filed ? filed_into : monitored) = true;
        }
    };
    claim(chan_in[0]->folder(), QStringLiteral("Master channel: "));
    for (int s : ActiveSlaves())
        claim(chan_in[static_cast<size_t>(s)]->folder(), QStringLiteral("Slave %1: ").arg(s));
    if (!refused.isEmpty()) {
        Warn(QStringLiteral("Monitoring cannot start:\n\n") + refused.join(QLatin1Char('\n'))
             + QStringLiteral("\n\n") + ClaimAdvice(monitored, filed_into));
        return;
    }
    // Its output folders are claimed too, so that no live window takes recordings from them
    // while this one monitors.
    QStringList outputs = {chan_out[0]->folder()};
    for (int s : ActiveSlaves())
        outputs << chan_out[static_cast<size_t>(s)]->folder();
    for (const QString& out : outputs)
        if (const QString why = claims.ClaimOutput(out); !why.isEmpty())
            refused << why;
    if (!refused.isEmpty()) {
        Warn(ClashText(QStringLiteral("Monitoring cannot start:"), refused));
        return;
    }
    // The claims stay in the local object until every input and output claim has succeeded; only
    // then does the window keep them.
    folder_claims = std::move(claims);

    step_note_.clear();
    startup_state->setText(QStringLiteral("starting..."));
    rec1->setText(QStringLiteral("monitoring..."));
    CreateSlaveFolders();
    ID_1->setText(master_row.bird_ID);
    // Must come before PrepareRawTable, which sizes and checks the raw-feature table by this
    // count.
    table_slave_count = active;
    if (DataForm) {
        TDataForm& d = *DataForm;
        // A failure here is shown but does not stop Start. recnum1 then keeps its last value.
        Guard([&] {
            d.Records1.close();
            d.Records1.setTableName(syllable_table1->text());
            if (option)
                option->syllable_table = syllable_table1->text();
            recnum1->setValue(d.CountRecords(syllable_table1->text()));
        });
    }
    // On false PrepareRawTable has already called stopClick, so returning is all that is left.
    if (!PrepareRawTable())
        return;
    IDL1->setText(ID_1->text());
    if (option) {
        option->stop_processing = false;
        option->move_sound_files = true;
        option->delete_rejected = true;
    }
    step_busy = false;
    // monitoring is set before the master run begins, so closeEvent refuses to close from here on.
    // matcher is cleared so that no slave file seen in an earlier run is paired with a new master
    // file.
    monitoring = true;
    matcher.Clear();
    master->Begin();
    master->megabytes = folder_size1->value();
    // Seeds the last table with the one just prepared, so the first file is not taken as a day
    // change.
    last_raw_table = ms_table1->text();
    // The tables of the save mode (CREATE ... IF NOT EXISTS), whatever another window made.
    try {
        // The context has no slave files, because only the tables are made here. Failures are
        // queued as messages and do not stop Start.
        live::LiveFileContext c = MasterContext({});
        c.table_slaves = table_slave_count;
        master->MakeStartTables(c);
    } catch (const std::exception& e) {
        pending_messages << QStringLiteral("The tables could not be made: ")
                                + QString::fromLocal8Bit(e.what());
    }
    // The filings of the master's folder (with their slave files) that a program stopped in
    // the middle of.
    for (const QString& said : master->SettleInterrupted(chan_in[0]->folder(), clock()))
        pending_messages << said;
    UpdateSlaveOutputFolders();
    LockSlaveEdits(true);
    Timer1->start();
    start->setEnabled(false);
    stop->setEnabled(true);
    startup_state->setText(MonitoringText());
    ShowPendingMessages();
}

QString Tsal::MonitoringText() const
{
    // The clamp keeps the array index within its five items; an index of -1 shows item 0. The
    // status texts double their ampersands the way the labels of save1 do, so they are halved here
    // for the state line. Index 1, for example, gives "Monitoring channels saving syllable table
    // only".
    return QStringLiteral("Monitoring channels")
           + QString::fromLatin1(kSaveModeStatus[std::clamp(save1->itemIndex(), 0, 4)])
                 .replace(QStringLiteral("&&"), QStringLiteral("&"));
}

void Tsal::stopClick()
{
    // Timer1 stops first so that no tick starts a step while the claims are released and the run
    // ends. Also called by PrepareRawTable before monitoring was set.
    Timer1->stop();
    monitoring = false;
    folder_claims.Release();
    master->End();
    SetStatus(QStringLiteral("engine off"), Qt::blue);
    start->setEnabled(true);
    stop->setEnabled(false);
    LockSlaveEdits(false);
    startup_state->setText(QStringLiteral("Stoped"));
}

// ---------------------------------------------------------------- the tick

void Tsal::Timer1Timer()
{
    // Counts timer intervals, not wall time. At 200 ms the chart check comes every 4500 ticks, and
    // slower ticks stretch the 15 minutes.
    activity_clock_ms += Timer1->interval();
    if (activity_clock_ms >= 900000)
        UpdateActivity();
    // Files the output stage could neither move nor delete.
    if (option && option->delete_pending) {
        const QString f = platform::mapPath(option->undeleted_file);
        if (!QFileInfo::exists(f) || QFile::remove(f))
            option->delete_pending = false;
    }
    // step_busy keeps a tick from starting a step while one is under way. Index 4 of save1 is the
    // paused item, which only shows its state.
    if (!step_busy) {
        if (save1->itemIndex() == 4)
            SetStatus(QStringLiteral("paused"), Qt::black);
        else
            ProcessMasterStep();
    }
    // An error text of "0" stands for no error and is shown as the success line.
    if (option)
        problem_filename->setText(option->error_code_text == QLatin1String("0")
                                      ? QStringLiteral("No errors deteced, all files properly saved")
                                      : option->error_code_text);
    if (!pending_stop_.isEmpty()) {
        // The reason is copied and cleared before stopClick. The stop then happens once, from the
        // tick rather than from inside a step, and its reason is shown after the window has
        // stopped.
        const QString why = pending_stop_;
        pending_stop_.clear();
        stopClick();
        pending_messages << why;
    }
    ShowPendingMessages();
}

void Tsal::ShowPendingMessages()
{
    // The list and the showing flag are passed together to the shared message display.
    live::ShowMessages(pending_messages, showing_messages_);
}

void Tsal::ProcTreshTBChange()
{
    // The new interval also changes how fast activity_clock_ms advances, since the tick adds
    // Timer1's interval.
    ApplyIdleInterval(Timer1);
}

void Tsal::UpdateActivity()
{
    activity_clock_ms = 0;
    // The chart is drawn only when the history has changed since the last drawing; RedrawChart
    // clears the flag.
    if (activity_history.changed)
        RedrawChart();
}

void Tsal::RedrawChart()
{
    activity_history.changed = false;
    live::ShowActivity(Chart1, activity_series, activity_history, 0);
}

// ---------------------------------------------------------------- closing

void Tsal::closeEvent(QCloseEvent* e)
{
    // While it monitors, the window stays: Stop first.
    if (monitoring) {
        // The close is refused and the state line says why. Settings are neither asked about nor
        // saved.
        e->ignore();
        startup_state->setText(QStringLiteral("Stop monitoring before closing the window"));
        return;
    }
    // Before the start-up has read the settings there is nothing of them to save.
    if (settings_read
        && ui::messageBox(QStringLiteral("Save settings?"), QStringLiteral("Live"),
                          ui::btnYes | ui::btnNo, ui::Icon::Question)
               == ui::mrYes) {
        try {
            // Settings that could not be stored are reported while the close goes on. An exception
            // is shown without keeping the window open.
            if (const live::SettingsSave saved = SaveSlaveSettings(); !saved.AllSaved())
                live::Warn(saved.NotSavedText());
        } catch (const std::exception& ex) {
            ui::Application::showException(ex);
        }
    }
    start_timer->stop();
    e->accept();
    // The window's output folders are released after the close has been accepted, and the launcher
    // is shown again.
    ReleaseOutputFolders(startup_state);
    image_copy = QImage();
    ShowLauncher();
}
