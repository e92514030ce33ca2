#pragma once
// Tsal, the live window with slave channels ("Virelle with Brain 2.065"): it analyses the sound
// files of one animal, the master channel, while the recorder still writes them, together with
// the files that up to five of its ten slave channels (brain signals, say) recorded at the same
// time. Every tick of Timer1 takes at most one master file: the oldest whole one, once every
// active slave has shown a whole file with its key (live/slave_matching.h). The master channel
// (live/live_channel.h: its engine, readers, filer and run driver, as a channel of the
// eight-channel window has them) analyses the master with its slaves as one run and files the
// set: raw-feature rows with one group of slave columns per slave, syllable rows, the file row,
// and the master and slave files moved into their output folders.
//
// Handlers are split by feature: construction, start-up, Start, Stop, the tick and Close
// (sal.cpp), the pages and connections (sal_pages.cpp), the master step (sal_step.cpp), the
// displays and options (sal_options.cpp), and the settings rows, tables and folders
// (sal_settings.cpp).
#include "frame/ui/modulewindow.h"
#include "live/folder_claim.h"
#include "live/live_channel.h"
#include "live/live_rules.h"
#include "live/slave_matching.h"
#include "live/ui/folder_edit.h"
#include "live/ui/live_window.h"
#include "platform/ui/namelabel.h"
#include "engine/pcm_eq.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QChartView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScatterSeries;
class QScrollArea;
class QSlider;
class QTabWidget;
class QTimer;
class QToolButton;
class NumLabel;
class RadioGroup;
class TMarkChart;
namespace ui {
class FileListBox;
}  // namespace ui

class Tsal : public TModuleWindow, public live::SavingSettings, public live::ChannelFolderSource {
    Q_OBJECT
public:
    explicit Tsal(QWidget* owner = nullptr);
    ~Tsal() override;

    // Channel 0 is the master, channels 1 .. 10 the slaves.
    static constexpr int kChannels = 11;
    static constexpr int kSlaves = 10;
    // The saved-file labels: the master's and those of slaves 1 .. 8.
    static constexpr int kSavedLabels = 9;
    // The settings row of the animal (recorder_chan + 1) and of slave s (s + 2).
    static constexpr int kMasterRow = 2;

    // ================================================================= the run
    // The master channel: engine, readers, filer and run driver.
    std::unique_ptr<live::LiveChannel> master;
    live::SlaveMatcher matcher;
    // The window's high-pass filter, attached to the master's reader for one analysis when
    // equalize1 is checked.
    CKX_PcmEq equalizer;
    // The slaves analysed with the file of the step under way (their numbers, 1 .. 10).
    std::vector<int> analysed_slaves;

    // ================================================================= state
    bool step_busy = false;
    bool monitoring = false;
    // The input folders the window monitors (the master's and the active slaves'), its own until
    // it stops: no other live window, in this program or another, takes files from them.
    live::FolderClaims folder_claims;
    // The start-up has read the settings rows: handlers may write row 2 from now on.
    bool settings_read = false;
    // The number of active slaves counted at Start: the slave columns of the raw-feature tables
    // this monitoring makes.
    int table_slave_count = 0;
    QString age_text;
    // Row 2 as read last: the animal's segmentation keys, its hatching date.
    live::ChannelRow master_row;
    // What the window last read from, or stored in, its rows.
    live::KnownRowValues row_values_;
    QImage image_copy;
    live::ActivityHistory activity_history;
    int activity_clock_ms = 0;
    int last_activity_bin = 0;
    // The raw-feature table of the last file (a new one is a day change).
    QString last_raw_table;
    // The monitoring clock (ms); the real clock unless a test gives the window another.
    std::function<qint64()> clock;
    // Time spent on master files (ms) and their seconds of sound.
    using StepTimes = live::StepTimes;
    StepTimes step_times;

    // ================================================================= controls
    QTabWidget* PageControl1;
    QWidget *main_page, *io_page, *options_page, *clock_page;
    QPushButton *start, *stop;
    QLabel *startup_state, *rec1, *problem_filename;
    // Whether the recorder was started when the window was opened, and from where.
    QLabel* recorder_state;
    QTimer *start_timer, *Timer1;
    // Main page.
    QScrollArea* ScrollBox1;
    QLabel* Image1;
    QSlider *DerivThresh1, *entropyThresh1, *Brightness1;
    NumLabel *deriv_ind1, *ent_ind1;
    RadioGroup* image_stretch1;
    QToolButton *PitchB, *EntropyB, *FMB, *PeakFrB, *PitchGoodnessB, *DerivPowerB, *AM;
    NumLabel *max_syll_dur1, *max_bout_dur1, *syllable_number1;
    std::array<NameLabel*, kChannels> file_ch{};
    std::array<NameLabel*, kSavedLabels> saved_file{};
    // Slave s at index s - 1.
    std::array<QCheckBox*, kSlaves> slave_active{};
    std::array<RadioGroup*, kSlaves> slave_state{};
    std::array<QSlider*, kSlaves> gain{};
    std::array<TMarkChart*, kSlaves> RChart{};
    std::array<QLabel*, kSlaves> ch_Lb{};
    // Input && Output page.
    std::array<FolderEdit*, kChannels> chan_in{}, chan_out{};
    std::array<QPushButton*, kChannels> input{}, output{};
    std::array<ui::FileListBox*, kChannels> FileListBox{};
    QLineEdit *ID_1, *bird_age;
    NumLabel* recorder_chan;
    QPushButton *chang_bird1, *table1, *new_table1, *save_config;
    QLabel *syllable_table1, *ms_table1, *file_table;
    NumLabel *recnum1, *ms_recs0, *file_table_recs0, *slaves_in_table, *num_slaves, *folder_size1;
    // options && settings page (its saving, folder and pacing controls: live::SavingSettings).
    RadioGroup* save1;
    QCheckBox* equalize1;
    QPlainTextEdit *Memo1, *Memo3, *Memo4;
    QPushButton *help5, *BitBtn1, *BitBtn2, *BitBtn37;
    // Around the clock page.
    QChartView* Chart1;
    std::array<QScatterSeries*, live::kKinds> activity_series{};
    QLabel* IDL1;

    // ================================================================= spine (sal.cpp)
    void start_timerTimer();
    void startClick();
    void stopClick();
    void Timer1Timer();
    void ProcTreshTBChange();
    void FormShow();
    // The activity check of the tick (every 15 minutes of intervals): the chart is drawn again.
    void UpdateActivity();
    void RedrawChart();

    // ================================================================= master step (sal_step.cpp)
    // One step: true when a master file was analysed (accepted or rejected).
    bool ProcessMasterStep();
    // The age and the output folders of every channel (Start).
    void UpdateSlaveOutputFolders();
    // The context of the master file of this step with its slaves' files.
    live::LiveFileContext MasterContext(const QStringList& slave_files) const;
    // The master channel's driver reports.
    void MasterFileDone(const RunOutcome& outcome);
    void MasterRunEnded(const RunEnd& end);
    // The slave traces of the last analysis into the charts of their own slaves.
    void DrawSlaveTraces();
    void DrawDerivativeImage();

    // ================================================================= displays, options
    void PitchBClick();
    void EntropyBClick();
    void FMBClick();
    void PitchGoodnessBClick();
    void DerivPowerBClick();
    void PeakFrBClick();
    void AMClick();
    void DerivThresh1Change();
    void entropyThresh1Change();
    void Brightness1Change();
    void image_stretch1Click();
    void gain1Change(int s);
    void save1Click();
    void help5Click();
    void BitBtn2Click();
    void BitBtn1Click();
    void BitBtn37Click();

    // ================================================================= settings, tables, folders
    void ReadSlaveSettings();
    // Writes the folders and slave choices to rows 2 to 12; answers which settings could not be
    // stored and why (the rest is stored).
    live::SettingsSave SaveSlaveSettings();
    void save_configClick();
    void ID_1Change();
    void chan0_outChange();
    void chan0_inChange();
    void ListSlaveFolders();
    void CreateSlaveFolders();
    void input0Click(int k);
    void output0Click(int k);
    // Channel k: 0 the master, 1 .. 10 the slaves.
    int ChannelCount() const override { return kChannels; }
    live::ChannelFolders FoldersOf(int k) const override;
    bool InUse() const override;
    // The state line says whether a channel's output folder is a channel's input folder
    // (ChannelFolderSource::FolderPairs).
    void CheckFolderPairs();
    // Renews the claims of the channels' output folders (HoldOutputFolders) for the folders and
    // animals the window shows now; called when the window has read its rows and whenever an
    // edit of a folder or animal ends, a folder is picked, or the policy changes.
    void RenewOutputClaims();
    // What keeps the master or an active slave from filing now ("" when nothing).
    QString PairKeepingFromFiling(bool starting) const;
    void slave1_activeClick(int s);
    void slave_state1Click(int s);
    int CountActiveSlaves();
    void LockSlaveEdits(bool lock);
    void table1Click();
    void new_table1Click();
    void chang_bird1Click();
    // The animal's settings row: recorder_chan + 1, truncated.
    int AnimalRow() const;
    // The active slaves, in order (1 .. 10).
    std::vector<int> ActiveSlaves() const;

    // How the recorder is started; the launcher starts it before it opens the window.
    live::DetachedStart startDetached;

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void BuildMainPage();
    void BuildInputOutputPage();
    void BuildOptionsPage();
    void BuildClockPage();
    void ConnectHandlers();
    void Guard(const std::function<void()>& handler);
    void SetStatus(const QString& text, const QColor& colour);
    // The raw-feature table of the animal at Start, with the question when an existing one has
    // too few slave columns. False when monitoring cannot start.
    bool PrepareRawTable();
    // The edits locked while monitoring, or by the save mode.
    void LockEdits(bool lock);
    void ShowPendingMessages();
    // The syllable table the gateway's Records1 now has, taken for the animal of settings row
    // `row` of age `age`, with its raw-feature and file tables.
    void UseSyllableTable(TDataForm& d, int row, int age);
    QStringList pending_messages;
    QString pending_stop_;
    // What became of the files rescued since Start: the state line keeps it.
    QString step_note_;
    QString WithStepNote(const QString& text) const;
    // The state line while the window monitors: "Monitoring channels" and the save mode.
    QString MonitoringText() const;
    // The state line's notes: a step raised an exception (until a later step goes through); the
    // master's output folder could not be stored (until it is, by a later key or "Save"); a
    // channel's output folder is a channel's input folder (until no such pair is left); settings
    // of row 2 that a file's filing could not store (until a later file stores them).
    live::StateNote exception_note_, folder_note_, pairs_note_, step_settings_note_;
    // The settings of row 2 refused during the step under way (another program held the row or
    // the table), told in the state line when its file is done.
    QStringList step_not_saved_;
    bool showing_messages_ = false;
    bool shown_once_ = false;
    class MasterSink;
    std::unique_ptr<MasterSink> sink_;
};

// The newest window with slave channels (null when none); the launcher sets it.
extern Tsal* sal;
