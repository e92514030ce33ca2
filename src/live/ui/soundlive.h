#pragma once
// Tsound_live, the eight-channel live window ("Sound Processing Live 2011.08"): it analyses the
// sound files that the recorder writes into one input folder per channel, for up to eight
// animals. Every tick of Timer1 takes at most one whole file of the first active channel that
// has one; the channel's run driver (live/live_channel.h) has the channel's own engine analyse
// it and its filer file it, and the window, the sink of every channel's driver, shows what
// became of it: the status text, the counters, the sonogram with its syllable marks and the
// activity charts.
//
// Handlers are split by feature: construction, start-up, settings rows, Start, Stop and Close
// (soundlive.cpp), the pages (soundlive_pages.cpp), the tick and the file step
// (soundlive_step.cpp), segmentation, thresholds and sonograms (soundlive_segmentation.cpp),
// tables, folders, the settings page and the recorder (soundlive_tables.cpp).
#include "frame/ui/modulewindow.h"
#include "live/folder_claim.h"
#include "live/live_channel.h"
#include "live/live_rules.h"
#include "live/ui/folder_edit.h"
#include "live/ui/live_window.h"
#include "platform/ui/namelabel.h"
#include "processing/segmentationpanel.h"

#include <QDate>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QChartView;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QScatterSeries;
class QSlider;
class QTimer;
class QToolButton;
class NumLabel;
class RadioGroup;
class TFrame1;
class QTabWidget;
class QVBoxLayout;
namespace ui {
class FileListBox;
}  // namespace ui

class Tsound_live : public TModuleWindow,
                    public LiveSegmentationServices,
                    public live::SavingSettings,
                    public live::ChannelFolderSource {
    Q_OBJECT
public:
    explicit Tsound_live(QWidget* owner = nullptr);
    ~Tsound_live() override;

    static constexpr int N = live::kChannels;
    // The height of a channel's sliders and sonogram, in pixels.
    static constexpr int kSliderHeight = 72;
    template <class T>
    using PerChannel = std::array<T*, N>;

    // ================================================================= channels
    // Each channel's engine, readers, filer and run driver.
    std::vector<std::unique_ptr<live::LiveChannel>> channels;
    // What each channel's settings row held when it was read last.
    std::array<live::ChannelRow, N> rows{};
    // What the window last read from, or stored in, the channels' rows.
    live::KnownRowValues row_values_;
    // Each channel's segmentation settings as its row holds them (with the threshold slider
    // positions), its age in days and its hatching date.
    std::array<SegmentationSet, N> channel_segmentation{};
    std::array<QString, N> age_texts{};
    std::array<QDate, N> hatch_dates{};
    std::array<float, N> display_gains{};
    // The raw-feature table each channel files into (named from its animal and age).
    std::array<QString, N> raw_tables{};
    // The channel whose segmentation panel was opened last (1 .. 8; 0 before any).
    int panel_channel = 0;
    // The activity of every channel by kind and quarter hour.
    live::ActivityHistory activity_history;

    // ================================================================= state
    bool step_busy = false;
    bool draw_sonograms = true;
    bool last_file_passed = false;
    bool monitoring = false;
    // The input folders the window monitors, its own until it stops: no other live window, in
    // this program or another, takes files from them meanwhile.
    live::FolderClaims folder_claims;
    // The monitoring clock (ms): how long files have been waited for. The real clock unless a
    // test gives the window another.
    std::function<qint64()> clock;
    // Milliseconds of tick intervals since the last activity check.
    int activity_clock_ms = 0;
    // Time spent on the files taken since the window opened (ms: analysis, sonograms, filing
    // with the moves, whole steps), their seconds of sound, how many were taken and passed.
    using StepTimes = live::StepTimes;
    StepTimes step_times;

    // ================================================================= controls
    QTabWidget* pages;
    QWidget *main_page, *tables_page, *folders_page, *activity_page, *settings_page;
    QPushButton *start, *stop;
    QFrame* busy;
    QLabel* startup_state;
    QLabel* problem_filename;
    QTimer* Timer1;
    QTimer* on_start_timer;

    PerChannel<QLabel> Image{};
    // The size each channel's sonogram was drawn at (empty: one column per frame, which the
    // label scales itself).
    std::array<QSize, N> sonogram_made_for{};
    // The overlay lines each channel's sonogram was drawn with: a feature button pressed since
    // does not show in the same file's picture made again at a new size.
    std::array<std::array<int, CKX_FeatureImage::line_count>, N> sonogram_lines{};
    PerChannel<QSlider> DerivThresh{}, entropyThresh{}, Brightness{};
    PerChannel<QFrame> thresh{};
    PerChannel<QLabel> deriv_ind{};
    PerChannel<QLabel> rec{};
    PerChannel<QComboBox> save{};
    PerChannel<QCheckBox> sampling{};
    PerChannel<QPushButton> show_segmentation_panel{};
    PerChannel<NumLabel> bout_dur{}, syll_dur{}, syllable_num{}, folder_size{}, recnum{},
        ms_recs{}, age{}, file_table_recs{};
    PerChannel<NameLabel> file_ch{};
    // Tables page.
    PerChannel<QLineEdit> ID{};
    PerChannel<QLabel> syllable_table{}, ms_table{}, file_table{};
    PerChannel<QPushButton> new_table{}, change_table{}, change_bird{};
    QPushButton* update_tables;
    QCheckBox* create_bout_table;
    // Folder page.
    PerChannel<FolderEdit> chan_in{}, chan_out{};
    PerChannel<QPushButton> input{}, output{};
    PerChannel<ui::FileListBox> FileListBox{};
    // Activity page.
    PerChannel<QChartView> Chart{};
    std::array<std::array<QScatterSeries*, live::kKinds>, N> activity_series{};
    // Settings page (its saving, folder and pacing controls: live::SavingSettings).
    RadioGroup* save_mem;
    QSlider* advance;
    NumLabel* advanceTb;
    QSlider* data_window;
    NumLabel* windowTB;
    QPlainTextEdit* Memo3;
    QToolButton *PitchB, *EntropyB, *FMB, *AM, *PitchGoodnessB, *DerivPowerB, *PeakFrB;
    QPushButton *Save_config, *BitBtn1, *BitBtn2, *recorder;
    // The main menu: File "new", "close", "Exit"; Edit "copy", "paste".
    QMenuBar* MainMenu1;
    QAction *new1, *close1, *Exit1, *copy1, *paste1;
    // The segmentation panel, shared by the channels, over the main page.
    QFrame* segment_panels;
    TFrame1* Frame1;

    // ================================================================= start-up, rows, Start
    void FormCreate();
    void on_start_timerTimer();
    void ReadChannelSettings();
    // Writes every channel's folders, animal and save mode to its row; answers which settings
    // could not be stored and why (the rest is stored).
    live::SettingsSave SaveChannelSettings();
    void startClick();
    void stopClick();
    void Save_configClick();
    void update_tablesClick();
    void UpdateOutputFolders();
    void CreateChannelFolders();
    void ListInputFolders();
    void LockChannelEdits(bool locked);
    // Rows 3 .. 10 in one statement, into rows (problems per channel: the keys that could not
    // be read).
    std::array<QStringList, N> ReadRows();
    // The context a file of channel ch gets now.
    live::LiveFileContext ContextOf(int ch) const;

    // ================================================================= the tick
    void Timer1Timer();
    void PickNextChannel();
    void ProcessChannelStep(int ch, const QString& path);
    // The driver of channel ch reports.
    void ChannelFileDone(int ch, const RunOutcome& outcome);
    void ChannelRunEnded(int ch, const RunEnd& end);
    // The activity check of the tick (every 9 s of intervals).
    void UpdateActivity();
    void RedrawCharts();
    void SetStatus(int ch, const QString& text, const QColor& colour);
    // Messages of a step, shown after it.
    QStringList pending_messages;
    void ShowPendingMessages();

    // ================================================================= segmentation
    void LoadChannelSegmentation();
    void ApplyChannelSettings(int ch);
    void DerivThresh0Change(int ch);
    // The panel's threshold numbers for channel ch's sliders, as their handlers show them.
    void ShowChannelThresholds(int ch);
    void entropyThresh0Change(int ch);
    void Brightness0Change();
    void show_segmentation_panel1Click(int ch);
    void saveClick();
    void SaveChannelSegmentation() override;
    void ChannelSettingChanged(SegmentationControl control, const char* key, int value) override;
    double ChannelMsPerFrame() const override;
    void DrawChannelSonogram(int ch);
    // The channel's sonogram at its label's size, from the engine's columns as they stand.
    void RenderChannelSonogram(int ch);
    void FeatureButtonClick(QToolButton* button);

    // ================================================================= tables, folders, settings
    void new_table0Click(int ch);
    void change_table0Click(int ch);
    void change_bird1Click(int ch);
    void create_bout_tableClick();
    // The folder of a sound file the user picks (starting where `shown` points), ending with
    // "/"; "" when nothing is picked or the folder cannot be stored (the user is told why).
    QString PickFolder(const QString& shown);
    void input0Click(int ch);
    void output0Click(int ch);
    void chan0_outChange(int ch);
    void chan0_inChange();
    int ChannelCount() const override { return N; }
    live::ChannelFolders FoldersOf(int ch) const override;
    bool InUse() const override;
    // The state line says whether a channel's output folder is a channel's input folder
    // (ChannelFolderSource::FolderPairs).
    void CheckFolderPairs();
    // Renews the claims of the channels' output folders (HoldOutputFolders) for the folders and
    // animals the window shows now; called when the window has read its rows and whenever an
    // edit of a folder or animal ends, a folder is picked, or the policy changes.
    void RenewOutputClaims();
    void ProcTreshTBChange();
    void save_memClick();
    void advanceChange();
    void data_windowChange();
    void BitBtn2Click();
    void BitBtn1Click();
    void recorderClick();
    // The main menu's "new" (another live window) and "Exit" (the program ends).
    void new1Click();
    void Exit1Click();
    // How the recorder is started (platform::StartDetached); tests replace it.
    std::function<bool(const QString& program, const QStringList& arguments)> startDetached;

protected:
    void closeEvent(QCloseEvent* e) override;
    // The segmentation panel grows and shrinks with the controls it shows.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMainMenu(QVBoxLayout* layout);
    void BuildMainPage();
    void BuildTablesPage();
    void BuildFoldersPage();
    void BuildActivityPage();
    void BuildSettingsPage();
    void ConnectHandlers();
    // Runs a handler; an exception is shown as the application shows it.
    void Guard(const std::function<void()>& handler);
    // The megabytes label of every channel at limit + 1 (a new table makes the next saved file
    // open a new folder).
    void ShowCounters(int ch);

    bool showing_messages_ = false;
    QString pending_stop_;
    // The state line's notes: a step raised an exception (until a later step goes through); an
    // output folder box's folder could not be stored (for channel folder_refused_channel_, until
    // that folder is stored by a later key or "Save settings"); a channel's output folder is a
    // channel's input folder (until no such pair is left).
    live::StateNote exception_note_, folder_note_, pairs_note_;
    int folder_refused_channel_ = -1;
    // The channels whose status says they do not file because of such a pair.
    std::array<bool, N> kept_from_filing_{};
    // Each driver's sink: it tells the window which channel reports.
    class ChannelSink;
    std::vector<std::unique_ptr<ChannelSink>> sinks_;
    std::unique_ptr<LiveChannelPanelOwner> panel_owner_;
};

// The newest eight-channel live window (null when none); the launcher sets it.
extern Tsound_live* sound_live;
