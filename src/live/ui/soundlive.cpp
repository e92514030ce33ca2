// The eight-channel live window: construction, the start-up sequence, the channels' settings
// rows, Start, Stop and Close.
#include "live/ui/soundlive.h"

#include "processing/ui/segmentationframe.h"
#include "frame/ui/helpcontext.h"
#include "frame/ui/launcherlink.h"
#include "platform/child_process.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/application.h"
#include "platform/ui/builders.h"
#include "platform/ui/filelists.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/wraplabel.h"
#include "processing/option.h"
#include "store/dataform.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

// Builds and runs a window that monitors N live sound channels, and keeps in sound_live a pointer
// to the newest such window, which the destructor clears only when it still points to itself. The
// constructor makes one LiveChannel per channel, each reporting through a ChannelSink back to the
// window, lays out the button bar and five pages, and arms a single-shot timer whose handler reads
// the settings rows, checks folders and enables Start. ReadRows parses the rows into rows,
// ReadChannelSettings shows them in the channel widgets and notes what was read, and
// SaveChannelSettings writes back only what changed since. Start checks each active channel's row,
// folder clashes and folder claims before it locks the edits, makes tables and starts Timer1; Stop
// releases the claims and ends each channel. Closing is refused while monitoring and otherwise
// saves the settings first.
Tsound_live* sound_live = nullptr;

// Each channel's driver reports to the window, naming its channel.
class Tsound_live::ChannelSink : public RunOutcomeSink {
public:
    // Holds a reference to the window, so a sink must not outlive it; the window owns its sinks in
    // sinks_.
    ChannelSink(Tsound_live& window, int ch) : window_(window), ch_(ch) {}
    // The channel number fixed at construction is passed along, so one window method serves the
    // driver of every channel.
    void FileDone(const RunOutcome& outcome) override { window_.ChannelFileDone(ch_, outcome); }
    void RunEnded(const RunEnd& end) override { window_.ChannelRunEnded(ch_, end); }

private:
    Tsound_live& window_;
    int ch_;
};

using live::Warn;

// The start-up timer is started last and fires only once the event loop runs, so the settings are
// read after all widgets, handlers and options exist.
Tsound_live::Tsound_live(QWidget* owner)
    : TModuleWindow(owner), live::ChannelFolderSource(QStringLiteral("eight-channel live window"))
{
    setObjectName(QStringLiteral("sound_live"));
    setWindowTitle(QStringLiteral("Sound Processing Live 2011.08"));
    // The elapsed timer is shared by the lambda, so clock() returns milliseconds since
    // construction however often the lambda is copied.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    clock = [timer] { return timer->elapsed(); };
    startDetached = platform::StartDetached;

    // The sink is pushed before its channel is made because the channel takes a reference to
    // sinks_.back(); the unique_ptr keeps that sink at one address when the vector grows.
    for (int ch = 0; ch < N; ++ch) {
        sinks_.push_back(std::make_unique<ChannelSink>(*this, ch));
        channels.push_back(std::make_unique<live::LiveChannel>(ch, DataForm, *sinks_.back()));
        // A channel shows its sonogram only.
        channels.back()->engine.images_shown = CKX_FeatureCalc::kSonogramImage;
        // Its label is drawn at the label's size: the engine keeps no column per frame, it
        // makes them from its rows as the picture is drawn.
        channels.back()->engine.images_drawn_reduced = true;
    }
    panel_owner_ = std::make_unique<LiveChannelPanelOwner>(*this);

    // A bar of window-wide controls over the pages, under the main menu.
    auto* layout = new QVBoxLayout(this);
    BuildMainMenu(layout);
    auto* bar = new QHBoxLayout;
    start = ui::Button(this, "start", QStringLiteral("Start"));
    stop = ui::Button(this, "stop", QStringLiteral("Stop"));
    // Start stays disabled until the start-up handler has read the settings and checked the
    // folders; Stop is enabled only by a Start that succeeds.
    start->setEnabled(false);
    stop->setEnabled(false);
    busy = ui::Named(new QFrame(this), "busy");
    // An 18-pixel square with a 9-pixel corner radius is drawn as a circle.
    busy->setFixedSize(18, 18);
    busy->setStyleSheet(QStringLiteral("background: green; border-radius: 9px;"));
    // The state line shows its whole note, in as many lines as it takes at its width.
    startup_state = ui::Named(new WrapLabel(QStringLiteral("Please wait..."), this), "startup_state");
    startup_state->setMinimumWidth(220);
    Save_config = ui::Button(this, "Save_config", QStringLiteral("Save settings"));
    recorder = ui::Button(this, "recorder", QStringLiteral("New Recorder"));
    BitBtn2 = ui::Button(this, "BitBtn2", QStringLiteral("Options"));
    BitBtn1 = ui::Button(this, "BitBtn1", QStringLiteral("Launcher"));
    auto* help = ui::Button(this, "help", QStringLiteral("Help"));
    connect(help, &QPushButton::clicked, this, [] { ShowHelpContext(920); });
    for (QWidget* w : std::initializer_list<QWidget*>{start, stop, busy})
        bar->addWidget(w);
    // The stretch factor 1 gives the state line the bar's spare width while the buttons keep their
    // own sizes.
    bar->addWidget(startup_state, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{Save_config, recorder, BitBtn2, BitBtn1, help})
        bar->addWidget(w);
    layout->addLayout(bar);

    pages = ui::Named(new QTabWidget(this), "PageControl1");
    layout->addWidget(pages, 1);
    main_page = ui::Page(pages, "main", QStringLiteral("Live channels"));
    // A doubled ampersand shows one literal ampersand in a tab caption, where a single one would
    // mark a keyboard shortcut.
    tables_page = ui::Page(pages, "tables", QStringLiteral("Animals &&Tables"));
    folders_page = ui::Page(pages, "folders", QStringLiteral("Sound input && output monitor"));
    activity_page = ui::Page(pages, "activity", QStringLiteral("Vocalization activity"));
    settings_page = ui::Page(pages, "settings", QStringLiteral("Options and settings"));
    // The pages create the per-channel widgets that ConnectHandlers and FormCreate use below, so
    // the pages must be built first.
    BuildMainPage();
    BuildTablesPage();
    BuildFoldersPage();
    BuildActivityPage();
    BuildSettingsPage();

    Timer1 = ui::Named(new QTimer(this), "Timer1");
    // Timer1 ticks every 200 ms only while monitoring: startClick starts it and stopClick stops
    // it.
    Timer1->setInterval(200);
    on_start_timer = ui::Named(new QTimer(this), "on_start_timer");
    on_start_timer->setInterval(500);
    on_start_timer->setSingleShot(true);
    ConnectHandlers();
    FormCreate();
    // Fits a 1280 x 800 screen with its frame; the channel pages scroll below that.
    resize(1240, 740);
    on_start_timer->start();
}

Tsound_live::~Tsound_live()
{
    if (sound_live == this)
        sound_live = nullptr;
}

// Runs a handler and shows any std::exception in a message instead of letting it leave the Qt
// slot; exceptions of other types still propagate.
void Tsound_live::Guard(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        ui::Application::showException(e);
    }
}

// ---------------------------------------------------------------- construction

void Tsound_live::FormCreate()
{
    // Each channel's threshold sliders get a red background and its brightness slider a black one,
    // and both feature images are given their full slice capacity.
    for (int ch = 0; ch < N; ++ch) {
        for (QSlider* s : {DerivThresh[ch], entropyThresh[ch]})
            s->setStyleSheet(QStringLiteral("QSlider { background: red; }"));
        Brightness[ch]->setStyleSheet(QStringLiteral("QSlider { background: black; }"));
        // The sonogram of a file holds up to 10000 frames.
        for (CKX_FeatureImage* image :
             {channels[ch]->engine.DerivImage(), channels[ch]->engine.SonogramImage()})
            image->max_slices = CKX_FeatureImage::capacity;
    }
    // Without an option object the widgets are still styled, but no processing option is set.
    if (!option)
        return;
    Toption& o = *option;
    o.segmentation_context = 1;
    o.frequency_range_hz = static_cast<float>(o.frequency_range_val);
    o.UseCepstralPitch();
    // The assignments after SetLiveOptions overwrite whatever it sets for save_syllables,
    // live_channel and save_memory.
    live::SetLiveOptions(o);
    o.save_syllables = false;
    o.live_channel = 1;
    o.save_memory = true;
}

// ---------------------------------------------------------------- start-up

void Tsound_live::on_start_timerTimer()
{
    on_start_timer->stop();
    startup_state->setText(QStringLiteral("retrieving state date from the settings table"));
    live::OpenMainSettings();
    // The rows are read before the thresholds are shown, so ShowChannelThresholds(0) shows the
    // values loaded from the settings table.
    ReadChannelSettings();
    // The panel's numbers show the first channel's sliders from the start, not only once a
    // slider moves.
    ShowChannelThresholds(0);

    startup_state->setText(QStringLiteral("Opening or creating input directories"));
    live::EnsureRecorderFolder();
    for (int ch = 0; ch < N; ++ch)
        live::CheckStartUpFolder(chan_in[ch], true, ch);

    startup_state->setText(QStringLiteral("Updating playback files list"));
    // The input lists are filled after the input folders were checked, so a folder made just above
    // is listed too.
    ListInputFolders();
    Brightness0Change();

    startup_state->setText(QStringLiteral("Opening or creating output directories"));
    for (int ch = 0; ch < N; ++ch)
        live::CheckStartUpFolder(chan_out[ch], false, ch);

    startup_state->setText(QStringLiteral("Calculating the current birds age"));
    for (int ch = 0; ch < N; ++ch)
        if (hatch_dates[ch].isValid())
            age[ch]->setValue(hatch_dates[ch].daysTo(QDate::currentDate()));

    startup_state->setText(QStringLiteral("Ready"));
    start->setEnabled(true);
    CheckFolderPairs();
    RenewOutputClaims();
}

// ---------------------------------------------------------------- settings rows

std::array<QStringList, Tsound_live::N> Tsound_live::ReadRows()
{
    // Returns one list of problems per channel, an empty list meaning the row was read and parsed
    // without complaint; rows is changed only for channels whose row came back.
    std::array<QStringList, N> problems;
    if (!DataForm) {
        for (QStringList& p : problems)
            p << QStringLiteral("there is no database");
        // With no database every channel gets the same problem and rows is left as it was.
        return problems;
    }
    const std::vector<QVariantMap> read = DataForm->ReadSettingRows(live::kFirstRow, N);
    for (int ch = 0; ch < N; ++ch) {
        // If 5 rows come back for 8 channels, channels 5 to 7 get the problem starting with "the
        // settings table", which ReadChannelSettings looks for to skip the channel.
        if (ch >= static_cast<int>(read.size())) {
            problems[ch] << QStringLiteral("the settings table %1 has no row %2")
                                .arg(DataForm->settings.tableName())
                                .arg(ch + live::kFirstRow);
            continue;
        }
        rows[ch] = live::ParseChannelRow(read[static_cast<size_t>(ch)], &problems[ch]);
    }
    return problems;
}

void Tsound_live::ReadChannelSettings()
{
    // The reading object lives for the whole method; its NotStoredText is checked at the end and
    // warned about when not empty.
    TDataForm::SettingsReading reading(DataForm);
    std::array<QStringList, N> problems;
    try {
        problems = ReadRows();
    } catch (const std::exception& e) {
        Warn(QStringLiteral("could not open the settings table, default settings will be "
                            "applied")
             + QStringLiteral("\n\n") + QString::fromLocal8Bit(e.what()));
        return;
    }
    for (int ch = 0; ch < N; ++ch) {
        // A channel without a row keeps its widgets as they were and only gets the warning.
        if (!problems[ch].isEmpty()
            && problems[ch].front().startsWith(QStringLiteral("the settings table"))) {
            Warn(QStringLiteral("could not open the settings table, default settings will be "
                                "applied"));
            continue;
        }
        const live::ChannelRow& r = rows[ch];
        // The widgets are filled before any problem is raised, so a channel whose row parsed with
        // complaints still shows the parsed values and also gets the warning.
        try {
            ID[ch]->setText(r.bird_ID);
            entropyThresh[ch]->setValue(static_cast<int>(r.segmentation.entropy_thresh));
            DerivThresh[ch]->setValue(static_cast<int>(r.segmentation.deriv_thresh));
            chan_in[ch]->setFolder(r.input_folder);
            chan_out[ch]->setRowFolder(r.output_folder);
            chan_out[ch]->setFolder(r.output_folder);
            channels[ch]->megabytes = r.sound_folder_size;
            folder_size[ch]->setValue(r.sound_folder_size);
            syllable_table[ch]->setText(r.syllable_table);
            hatch_dates[ch] = r.hatching_date;
            // With a hatching date 30 days back, days is 30, the age text is "30" and the raw
            // table name is made from the bird ID and 30; with no valid date days is 0.
            const int days = r.hatching_date.isValid()
                                 ? static_cast<int>(r.hatching_date.daysTo(QDate::currentDate()))
                                 : 0;
            age_texts[ch] = QString::number(days);
            raw_tables[ch] = live::RawTableName(r.bird_ID, days);
            ms_table[ch]->setText(raw_tables[ch]);
            const QString ft = live::FileTableName(r.bird_ID);
            file_table[ch]->setText(ft);
            // The file table is made and counted only for an animal ID without problems;
            // file_table_name on the shared DataForm is left holding the name of the last such
            // channel.
            if (DataForm && live::AnimalProblem(r.bird_ID).isEmpty()) {
                DataForm->file_table_name = ft;
                if (!DataForm->HasTable(ft))
                    DataForm->CreateFileTable();
                file_table_recs[ch]->setValue(DataForm->MaxFileIndex(ch));
            }
            // An index outside -1 to count-1 becomes -1, which leaves the combo box with no
            // selection; with 3 entries, a stored 5 shows nothing.
            save[ch]->setCurrentIndex(r.save >= -1 && r.save < save[ch]->count() ? r.save : -1);
            channel_segmentation[ch] = r.segmentation;
            const int row = ch + live::kFirstRow;
            // The values as read are noted per row and field, so a later save can tell which ones
            // the user changed.
            row_values_.Note(row, QStringLiteral("input_folder"), r.input_folder);
            row_values_.Note(row, QStringLiteral("bird_ID"), r.bird_ID);
            row_values_.Note(row, QStringLiteral("save"), QString::number(r.save));
            // Problems of a parsed row are raised here only to reach the catch below and show the
            // warning.
            if (!problems[ch].isEmpty())
                throw std::runtime_error(problems[ch].join(QStringLiteral("; ")).toStdString());
        } catch (const std::exception&) {
            Warn(QStringLiteral("could not open the settings table, default settings will be "
                                "applied"));
        }
    }
    if (const QString not_stored = reading.NotStoredText(); !not_stored.isEmpty())
        Warn(not_stored);
}

// Returns a record of what was stored; with no database it returns an empty record and nothing is
// written.
live::SettingsSave Tsound_live::SaveChannelSettings()
{
    live::SettingsSave saving;
    if (!DataForm)
        return saving;
    for (int ch = 0; ch < N; ++ch) {
        const int row = ch + live::kFirstRow;
        // Folders are stored whole; a setting the row cannot keep is named, and the rest is
        // saved.
        // Only what the user changed is written: another program's change to a setting this
        // window shows as it read it is kept.
        const QString channel = QStringLiteral("Channel %1").arg(ch + 1);
        saving.StoreChanged(channel, row, QStringLiteral("input_folder"), chan_in[ch]->folder(),
                            row_values_, true);
        // The output box stores its folder as it changes; the row holds its rowFolder.
        row_values_.Note(row, QStringLiteral("output_folder_sound"), chan_out[ch]->rowFolder());
        saving.StoreChanged(channel, row, QStringLiteral("output_folder_sound"),
                            chan_out[ch]->folder(), row_values_, true);
        // Once stored, the row's folder is the box's folder, so the next save compares against the
        // new row value.
        if (saving.Saved(row, QStringLiteral("output_folder_sound")))
            chan_out[ch]->setRowFolder(chan_out[ch]->folder());
        saving.StoreChanged(channel, row, QStringLiteral("bird_ID"), ID[ch]->text(), row_values_);
        saving.StoreChanged(channel, row, QStringLiteral("save"),
                            QString::number(save[ch]->currentIndex()), row_values_);
        // A threshold the row did not take when its slider moved (another program held the
        // row) is stored now; one the row holds is left as it is.
        SegmentationSet& stored = rows[ch].segmentation;
        saving.StoreMoved(channel, row, QStringLiteral("deriv_thresh"), *DerivThresh[ch],
                          stored.deriv_thresh);
        saving.StoreMoved(channel, row, QStringLiteral("entropy_thresh"), *entropyThresh[ch],
                          stored.entropy_thresh);
    }
    // "Saved" is said of what the rows read back hold.
    if (saving.CheckStored(live::kFirstRow, N)) {
        try {
            LoadChannelSegmentation();
        } catch (const platform::db::DbError&) {
            // The channels keep what they had.
        }
    }
    return saving;
}

void Tsound_live::Save_configClick()
{
    RenewOutputClaims();
    const live::SettingsSave saved = SaveChannelSettings();
    // The state line no longer says that a channel's output folder is not saved once it is.
    if (folder_refused_channel_ >= 0
        && saved.Saved(folder_refused_channel_ + live::kFirstRow,
                       QStringLiteral("output_folder_sound"))) {
        folder_note_.End(startup_state);
        folder_refused_channel_ = -1;
    }
    TellSave(saved, QStringLiteral("Setting is now saved."));
}

void Tsound_live::update_tablesClick()
{
    ReadChannelSettings();
}

// Builds one channel's file context from its current widgets, so values typed or moved since the
// row was read are the ones used.
live::LiveFileContext Tsound_live::ContextOf(int ch) const
{
    live::LiveFileContext c;
    c.channel = ch;
    c.bird_ID = ID[ch]->text();
    c.save_mode = save[ch]->currentIndex();
    c.input_folder = chan_in[ch]->folder();
    c.output_folder = chan_out[ch]->folder();
    c.syllable_table = syllable_table[ch]->text();
    c.raw_table = raw_tables[ch];
    c.file_table = live::FileTableName(c.bird_ID);
    c.hatching_date = hatch_dates[ch];
    c.segmentation = channel_segmentation[ch];
    // The slider values replace the row's thresholds; the entropy detection threshold is the
    // entropy slider negated and scaled, so a slider at 300 gives -3.0.
    c.segmentation.deriv_thresh = static_cast<float>(DerivThresh[ch]->value());
    c.segmentation.entropy_thresh = static_cast<float>(entropyThresh[ch]->value());
    c.entropy_detect_thresh = static_cast<float>(-entropyThresh[ch]->value() * 0.01);
    c.sampling = sampling[ch]->isChecked();
    c.daily_folders = folder_choice->itemIndex() == 1;
    c.quota_mb = folder_size_limit->value();
    // The minimum durations are scaled by 1.4: a syllable minimum of 50 gives 70 here.
    c.syllable_duration_save = static_cast<float>(SyllMinDurTb->value() * 1.4);
    c.bout_duration_save = static_cast<float>(BoutMinDurTB->value() * 1.4);
    c.min_syllables_per_file = static_cast<float>(min_syllables->value());
    c.save_memory = save_mem->itemIndex() == 0;
    c.slow_execution_ms = slow_execution->value();
    c.display_gain = display_gains[ch];
    return c;
}

// ---------------------------------------------------------------- folders

void Tsound_live::ListInputFolders()
{
    for (int ch = 0; ch < N; ++ch) {
        // A folder is listed only when it maps to a local path and is an existing directory; other
        // channels keep the listing they had.
        const QString folder = platform::mapPath(chan_in[ch]->folder());
        if (platform::mapsToLocalPath(chan_in[ch]->folder()) && QFileInfo(folder).isDir())
            FileListBox[ch]->setDirectory(folder);
    }
}

// Locked edits are read-only, grey and carry a tooltip; unlocking clears the style sheet and
// tooltip altogether.
void Tsound_live::LockChannelEdits(bool locked)
{
    for (int ch = 0; ch < N; ++ch)
        for (QLineEdit* e : std::initializer_list<QLineEdit*>{chan_in[ch], chan_out[ch], ID[ch]}) {
            e->setReadOnly(locked);
            e->setStyleSheet(locked ? QStringLiteral("QLineEdit { background: silver; }")
                                    : QString());
            e->setToolTip(locked ? QStringLiteral("click 'hold on' to enable") : QString());
        }
}

// Only active channels are handled; a folder that cannot be made is reported through
// pending_messages, which Start shows at its end.
void Tsound_live::CreateChannelFolders()
{
    for (int ch = 0; ch < N; ++ch) {
        if (!live::Active(save[ch]->currentIndex()))
            continue;
        if (live::FolderCanBeMade(chan_in[ch]->folder()))
            FileListBox[ch]->setDirectory(platform::mapPath(chan_in[ch]->folder()));
        else
            pending_messages << QStringLiteral("The input folder of channel %1 (%2) cannot be "
                                               "created.")
                                    .arg(ch + 1)
                                    .arg(chan_in[ch]->folder());
        if (!live::FolderCanBeMade(chan_out[ch]->folder()))
            pending_messages << QStringLiteral("The output folder of channel %1 (%2) cannot be "
                                               "created.")
                                    .arg(ch + 1)
                                    .arg(chan_out[ch]->folder());
    }
}

// Every channel's megabyte count and folder size are reset, including channels skipped below for
// having no hatching date.
void Tsound_live::UpdateOutputFolders()
{
    const bool daily = folder_choice->itemIndex() == 1;
    bool unchanged = false;
    for (int ch = 0; ch < N; ++ch) {
        channels[ch]->megabytes = 0;
        folder_size[ch]->setValue(0);
        // A channel whose row holds no hatching date (a paused one: Start refuses an active
        // one) has no age: its folders stay as they were, and the other channels go on.
        if (!hatch_dates[ch].isValid()) {
            unchanged = true;
            continue;
        }
        const int days =
            hatch_dates[ch].isValid() ? static_cast<int>(hatch_dates[ch].daysTo(QDate::currentDate()))
                                      : 0;
        age_texts[ch] = QString::number(days);
        age[ch]->setValue(days);
        raw_tables[ch] = live::RawTableName(ID[ch]->text(), days);
        ms_table[ch]->setText(raw_tables[ch]);
        // In daily mode the output folder is derived from the channel's folder and the age in
        // days; otherwise it is the channel's folder itself.
        const QString folder =
            daily ? live::DailyFolder(chan_out[ch]->folder(), days) : chan_out[ch]->folder();
        // option's output folders are indexed from 1, so channel 0 is stored at index 1.
        if (option)
            option->output_folder_sound[ch + 1] = folder;
        // A day's folder is made when a file of that day is filed into it (the output folder
        // it goes into was made with the channel's folders): Start makes none.
        if (live::Active(save[ch]->currentIndex()) && !daily && !live::FolderCanBeMade(folder))
            pending_messages << QStringLiteral("Folder ") + folder
                                    + QStringLiteral(" could not be created")
                                    + QStringLiteral(". Please check if the drive is accessible, "
                                                     "or if the folders contains too many files "
                                                     "-- move them.");
    }
    // One message is added however many channels were skipped.
    if (unchanged)
        pending_messages << QStringLiteral("Folders for output (wave files) could not be changed!");
}

// ---------------------------------------------------------------- Start and Stop

void Tsound_live::startClick()
{
    // Statuses are set before any check, so every path that refuses must reset them, which refuse
    // does.
    RenewOutputClaims();
    bool any = false;
    for (int ch = 0; ch < N; ++ch) {
        if (live::Active(save[ch]->currentIndex())) {
            SetStatus(ch, QStringLiteral("monitoring..."), Qt::red);
            any = true;
        } else {
            SetStatus(ch, QStringLiteral("Pause"), Qt::black);
        }
    }
    // With no active channel nothing is locked or claimed and the window stays stopped.
    if (!any) {
        ui::messageBox(QStringLiteral("No channel is currently active. Go to 'Animals & Tables' "
                                      "and activate at least one channel"),
                       QStringLiteral("Live"), ui::btnOk, ui::Icon::Information);
        return;
    }
    // A refused Start leaves no channel saying "monitoring..." while nothing is monitored.
    const auto refuse = [this](const QString& why) {
        for (int ch = 0; ch < N; ++ch)
            SetStatus(ch, QStringLiteral("engine off"), Qt::blue);
        Warn(why);
    };

    // Every active channel's row and animal are checked before anything is locked.
    std::array<QStringList, N> problems;
    try {
        problems = ReadRows();
    } catch (const std::exception& e) {
        refuse(QStringLiteral("Monitoring cannot start: the settings rows could not be read.\n\n")
               + QString::fromLocal8Bit(e.what()));
        return;
    }
    QStringList refused;
    for (int ch = 0; ch < N; ++ch) {
        const int mode = save[ch]->currentIndex();
        if (!live::Active(mode))
            continue;
        // The row as read, with the bird ID and syllable table as typed now, so the checks see the
        // user's current edits.
        live::ChannelRow typed = rows[ch];
        typed.bird_ID = ID[ch]->text();
        typed.syllable_table = syllable_table[ch]->text();
        for (const QString& p : live::StartProblems(typed, problems[ch], mode))
            refused << QStringLiteral("Channel %1 (settings row %2), %3")
                           .arg(ch + 1)
                           .arg(ch + live::kFirstRow)
                           .arg(p);
    }
    if (!refused.isEmpty()) {
        refuse(QStringLiteral("Monitoring cannot start:\n\n") + refused.join(QLatin1Char('\n')));
        return;
    }
    // No active channel files into a folder that recordings are taken from.
    {
        std::vector<live::ChannelFolders> active;
        for (int ch = 0; ch < N; ++ch)
            if (live::Active(save[ch]->currentIndex()))
                active.push_back(FoldersOf(ch));
        QStringList pairs;
        // Each active channel's folders are checked against the others and against
        // AllChannelFolders; empty reasons are dropped.
        for (const QString& why : live::Clashes(active, true, AllChannelFolders()))
            if (!why.isEmpty())
                pairs << why;
        if (!pairs.isEmpty()) {
            refuse(ClashText(QStringLiteral("Monitoring cannot start:"), pairs));
            return;
        }
    }
    // The active channels' input folders are the window's while it monitors: two windows
    // taking files from one folder would file a recording twice, or file one the other moved.
    // Their output folders are claimed too: no live window takes recordings from them meanwhile.
    live::FolderClaims claims;
    bool monitored = false, filed_into = false;
    for (int ch = 0; ch < N; ++ch) {
        if (!live::Active(save[ch]->currentIndex()))
            continue;
        bool filed = false;
        // filed tells whether the clash is with a folder being filed into or with one being
        // monitored, which chooses the advice shown.
        if (const QString why = claims.Claim(chan_in[ch]->folder(), &filed); !why.isEmpty()) {
            refused << QStringLiteral("Channel %1: %2").arg(ch + 1).arg(why);
            (filed ? filed_into : monitored) = true;
        }
    }
    if (!refused.isEmpty()) {
        refuse(QStringLiteral("Monitoring cannot start:\n\n") + refused.join(QLatin1Char('\n'))
               + QStringLiteral("\n\n") + ClaimAdvice(monitored, filed_into));
        return;
    }
    // Output folders are claimed only after every input claim succeeded; on refusal the local
    // claims are not kept in folder_claims.
    for (int ch = 0; ch < N; ++ch) {
        if (!live::Active(save[ch]->currentIndex()))
            continue;
        if (const QString why = claims.ClaimOutput(chan_out[ch]->folder()); !why.isEmpty())
            refused << QStringLiteral("channel %1: %2").arg(ch + 1).arg(why);
    }
    if (!refused.isEmpty()) {
        refuse(ClashText(QStringLiteral("Monitoring cannot start:"), refused));
        return;
    }
    // The claims become the window's only when every check passed; stopClick releases them.
    folder_claims = std::move(claims);
    // The segmentation settings and hatching dates just read by ReadRows replace the ones shown at
    // start-up, for every channel.
    for (int ch = 0; ch < N; ++ch) {
        channel_segmentation[ch] = rows[ch].segmentation;
        hatch_dates[ch] = rows[ch].hatching_date;
    }

    startup_state->setText(QStringLiteral("starting..."));
    step_busy = false;
    // From here closeEvent refuses to close the window until Stop clears this flag.
    monitoring = true;
    CreateChannelFolders();
    UpdateOutputFolders();
    if (option) {
        option->stop_processing = false;
        option->move_sound_files = true;
        option->delete_rejected = true;
    }
    // The tables of every active channel, at every Start (CREATE ... IF NOT EXISTS).
    for (int ch = 0; ch < N; ++ch) {
        channels[ch]->Begin();
        if (!live::Active(save[ch]->currentIndex()))
            continue;
        try {
            channels[ch]->MakeStartTables(ContextOf(ch));
        } catch (const std::exception& e) {
            pending_messages << QStringLiteral("The tables of channel %1 could not be made: %2")
                                    .arg(ch + 1)
                                    .arg(QString::fromLocal8Bit(e.what()));
        }
        // The filings of the channel's folder that a program stopped in the middle of.
        for (const QString& said : channels[ch]->SettleInterrupted(chan_in[ch]->folder(), clock()))
            pending_messages << QStringLiteral("Channel %1: %2").arg(ch + 1).arg(said);
    }
    LockChannelEdits(true);
    for (auto& c : channels) {
        // Of the lines up to kFeatureMinusThreshold, only the amplitude line stays visible on each
        // sonogram.
        CKX_FeatureImage& image = *c->engine.SonogramImage();
        for (int i = 0; i <= CKX_FeatureImage::kFeatureMinusThreshold; ++i)
            image.lines[i].visible = i == CKX_FeatureImage::kAmplitude ? 1 : 0;
    }
    start->setEnabled(false);
    stop->setEnabled(true);
    activity_clock_ms = 0;
    Timer1->start();
    startup_state->setText(QStringLiteral("Monitoring channels"));
    // The messages queued by the folder and table steps are shown once, after monitoring has
    // started.
    ShowPendingMessages();
}

void Tsound_live::stopClick()
{
    // Timer1 stops first, so no tick runs against released claims or ended channels.
    Timer1->stop();
    monitoring = false;
    folder_claims.Release();
    kept_from_filing_ = {};
    for (auto& c : channels)
        c->End();
    for (int ch = 0; ch < N; ++ch)
        SetStatus(ch, QStringLiteral("engine off"), Qt::blue);
    start->setEnabled(true);
    stop->setEnabled(false);
    LockChannelEdits(false);
    startup_state->setText(QStringLiteral("Stopped"));
}

// ---------------------------------------------------------------- the main menu

void Tsound_live::BuildMainMenu(QVBoxLayout* layout)
{
    MainMenu1 = ui::Named(new QMenuBar(this), "MainMenu1");
    layout->setMenuBar(MainMenu1);
    // Each action gets an object name so it can be found by that name like the other widgets.
    auto item = [](QMenu* menu, const char* name, const QString& caption) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    QMenu* file = MainMenu1->addMenu(QStringLiteral("&File"));
    new1 = item(file, "new1", QStringLiteral("new"));
    close1 = item(file, "close1", QStringLiteral("close"));
    Exit1 = item(file, "Exit1", QStringLiteral("Exit"));
    QMenu* edit = MainMenu1->addMenu(QStringLiteral("&Edit"));
    copy1 = item(edit, "copy1", QStringLiteral("copy"));
    paste1 = item(edit, "paste1", QStringLiteral("paste"));
    connect(new1, &QAction::triggered, this, [this] { Guard([this] { new1Click(); }); });
    // Close goes through closeEvent, so it is refused while monitoring and saves the settings
    // otherwise.
    connect(close1, &QAction::triggered, this, [this] { close(); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
    // Copy and paste act on the text control that has the focus (an edit, the notes).
    auto edit_action = [this](const char* method) {
        if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
            QMetaObject::invokeMethod(focused, method);
    };
    connect(copy1, &QAction::triggered, this, [edit_action] { edit_action("copy"); });
    connect(paste1, &QAction::triggered, this, [edit_action] { edit_action("paste"); });
}

void Tsound_live::new1Click()
{
    // Another live window, as the launcher's live button opens one; it becomes the newest.
    auto* w = new Tsound_live(parentWidget());
    // The new window shares this one's parent and becomes the newest; this window stays open.
    sound_live = w;
    w->show();
    w->raise();
}

void Tsound_live::Exit1Click()
{
    // The program ends when this window may close (it refuses while it monitors); every other
    // window closes through its own close handler first.
    if (!close())
        return;
    // Each other visible top-level window is asked to close, then the application quits whether or
    // not they agreed.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible())
            w->close();
    QApplication::quit();
}

void Tsound_live::closeEvent(QCloseEvent* e)
{
    // While it monitors, the window stays: Stop first (a window manager may show a close box).
    if (monitoring) {
        e->ignore();
        startup_state->setText(QStringLiteral("Stop monitoring before closing the window"));
        return;
    }
    try {
        // A failed or partial save is reported, but the window still closes after the message.
        if (const live::SettingsSave saved = SaveChannelSettings(); !saved.AllSaved())
            live::Warn(saved.NotSavedText());
    } catch (const std::exception& ex) {
        ui::Application::showException(ex);
    }
    e->accept();
    // The output folders are released and the launcher shown only after the close is accepted.
    ReleaseOutputFolders(startup_state);
    ShowLauncher();
}
