#pragma once
// Tbatch, the batch window: a wizard that collects a batch's choices (animal or batch name, what
// to save, spectral settings, folder, time stamp, segmentation, saving criteria, output tables),
// then analyses every sound file of a folder (and of its subfolders when asked), one file per
// application idle event, filing syllable, raw-feature and file rows. It also re-segments
// raw-feature tables into a syllable table, builds rhythm spectrograms of sampled files and
// hands over to the similarity batch.
//
// A run over sound files is a RunDriver's (processing/run_driver.h), built from the window's
// choices when the run starts: the window calls its step from the idle step and, as its sink,
// shows what became of each file.
//
// The handlers are split by feature: construction (batchwindow.cpp), pages
// (batchwindow_pages*.cpp), the run (batchwindow_run.cpp), the wizard (batchwindow_wizard.cpp),
// the segmentation page (batchwindow_segmentation.cpp), raw tables (batchwindow_raw.cpp),
// rhythm (batchwindow_rhythm.cpp), animal, tables and review (batchwindow_choices.cpp).
#include "engine/feature_calc.h"
#include "engine/pcm_eq.h"
#include "engine/ui/picture_label.h"
#include "processing/segmentationpanel.h"
#include "engine/wav_iterator.h"
#include "platform/raw_feature_row.h"
#include "frame/ui/modulewindow.h"
#include "processing/batch_run.h"
#include "processing/batch_tables.h"
#include "processing/filing_thread.h"
#include "processing/rhythm_lines.h"
#include "processing/run_adapters.h"
#include "processing/run_driver.h"
#include "processing/run_filer.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QChartView;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QLineSeries;
class QScatterSeries;
class QScrollArea;
class QSlider;
class QSplitter;
class QValueAxis;
class QTabWidget;
class QTableWidget;
class QToolButton;
class NumLabel;
class RadioGroup;
class SurfacePlot3D;
class TFrame1;
class OptTrackBar;
namespace ui {
class DateTimePicker;
class DirectoryListBox;
class DriveComboBox;
class FileListBox;
class PageTabs;
}  // namespace ui

class Tbatch : public TModuleWindow,
               public BatchSegmentationServices,
               public SegmentationPanelOwner,
               public RunOutcomeSink {
    Q_OBJECT
public:
    explicit Tbatch(QWidget* owner = nullptr);
    ~Tbatch() override;

    // ================================================================= engine
    // The window's feature engine; its derivative image is the one on the sonogram page.
    CKX_FeatureCalc feature_calc;
    // The sound readers; a batch reads reader 0 only.
    std::array<CWavIterator, 11> channel_readers;
    // The high-pass filter of "Use highpass filter for processing".
    CKX_PcmEq equalizer;
    // What becomes of the analysed files of a single-file analysis and of a raw-table run: rows
    // in the run's tables, sound files moved.
    RunFiler filer;
    // The run over sound files, and the engine and filer it drives (made when a run starts): the
    // filer files each file on a thread and a connection of its own while the engine analyses
    // the next file.
    std::unique_ptr<EngineRun> engine_run;
    std::unique_ptr<FilingThread> filer_run;
    std::unique_ptr<RunDriver> driver;
    // The rhythm lines of this window's rhythm spectra.
    RhythmLines rhythm_lines;

    // ================================================================= state
    bool running = false;
    bool raw_mode = false;
    bool rhythm_mode = false;
    // Whether a step has opened the sonogram beside the pages (it stays open from then on).
    bool sonogram_opened = false;
    int slave_count = 0;
    QString current_file;
    QImage image_copy;
    // What the picture in Image1 was made for: one column per frame (an empty size) or the
    // size of the view ("fit screen"), and whether it carries the threshold lines.
    QSize image_made_for;
    bool image_threshold_lines = false;
    // While a run goes, a file's picture is drawn when the one before has been shown for
    // picture_interval_ms (picture_shown: since it was drawn). The picture of a file analysed
    // sooner waits (picture_pending) while the engine holds the file: the next file's replaces
    // it, or it is drawn when the run ends, so the picture left is the last file's.
    int picture_interval_ms = 1000;
    bool picture_pending = false;
    int picture_pending_file = 0;  // the engine run's FilesBegun() of the waiting picture's file
    QElapsedTimer picture_shown;
    BatchRunTally tally;
    // Re-segmentation of raw-feature tables.
    QString raw_table_name;
    QString raw_database;
    int raw_table_rows = 0;
    bool raw_rows_plotted = false;
    // The first rows of the table the feature plot shows.
    std::vector<RawFeatureRow> raw_plot_rows;
    // The feature plot's series and axes: made at its first drawing, kept for every later one.
    QScatterSeries* raw_plot_series = nullptr;
    QValueAxis* raw_plot_x = nullptr;
    QValueAxis* raw_plot_y = nullptr;
    // The day serial (days since 30 December 1899) that "day=age" counts from.
    int reference_date = 0;
    // The program run's flushed syllables when the re-segmentation began.
    int raw_flushed_before = 0;
    // The re-segmentation's place in the current table: rows read, the frame number of the
    // next row within its sound file, the file index of the last row, the last chunk asked.
    struct RawScanState {
        int rows_done = 0;
        int row_in_file = 0;
        int current_file_index = 0;
        int previous_file_index = -1;
        bool table_done = false;
        // Times of the current file's first and last rows read (tenths of a millisecond).
        long long first_time = 0, last_time = 0;
        // The rows of the current sound file read so far.
        std::vector<RawFeatureRow> file_rows;
        // The sound file whose rows are read and whose syllables are not stored yet (index -1:
        // none; its name once the file table gave it), and the files of the table whose
        // syllables were stored.
        int unstored_index = -1;
        QString unstored_name;
        int files_stored = 0;
    } raw_scan;
    void ResetRawScanState() { raw_scan = RawScanState(); }

    // ================================================================= pages
    QTabWidget* batch_controls;
    // The names of the pages revealed so far, in one column beside them: the window has no room
    // for them in one row of tabs (batch_controls' own row is hidden). Reveal lists a page.
    ui::PageTabs* page_tabs;
    // The wizard (the names and the pages) beside the right-hand side.
    QSplitter* batch_split;
    QWidget *start_page, *parameters, *sound_files, *raw2syll, *segmentation, *do_rawsyll_batch,
        *save_criteria, *output, *setslaves, *review, *options, *rhythm_settings, *rhythm,
        *progress, *brainsyll;

    // ---- start
    QPushButton* change_bird;
    RadioGroup* batch_mode;
    QWidget* batch_name_panel;
    QLineEdit* batch_name1;
    QLineEdit* batch_name;
    QWidget* ref_time;
    ui::DateTimePicker* hatched;
    QPushButton* batch_choices;
    QWidget* batch_types;
    RadioGroup* save1;
    QPushButton* goto_parameters;
    QPushButton* raw_to_syll;
    QPushButton* rhythm_batch;
    QPushButton* similarity_batch;
    QPushButton* BitBtn11;
    QPushButton* BitBtn4;

    // ---- Spectral Analysis
    RadioGroup* pitch_method;
    QWidget* Panel12;
    QSlider* minfr_tb;
    NumLabel* minfr;
    QSlider* frequency_range;
    NumLabel* frequency_range_val;
    QSlider* data_window;
    NumLabel* windowTB;
    QSlider* advance;
    NumLabel* advanceTb;
    QPushButton* features_calc;

    // ---- sound_files
    RadioGroup* data_type;
    QPushButton* show_files;
    QLabel* select_waves;
    QPushButton* test_time_stamp;
    QWidget* time_stamp_panel;
    RadioGroup* format;
    QPushButton* to_segmentation;
    QTableWidget* time_stamp;

    // The right-hand side: the file panel above the sonogram panel; shown while either shows.
    QSplitter* side_panel = nullptr;

    // ---- file panel: select_sounds, select_tables
    QTabWidget* file_panel;
    QWidget *select_sounds, *select_tables;
    ui::DriveComboBox* DriveComboBox1;
    ui::DirectoryListBox* DirectoryListBox1;
    ui::FileListBox* soundList;
    ui::FileListBox* FileListBox1;
    QCheckBox* All_subfolders;
    QLineEdit* active_folder;
    QLineEdit* Edit1;
    QPushButton* BitBtn3;
    QListWidget* tables;
    QListWidget* table_batch_list;
    QLabel* Label3;
    QLabel* recsintable;
    QLabel* raw_recs;
    QPushButton* add;
    QPushButton* open_raw_table;
    QPushButton* BitBtn10;
    RadioGroup* age_or_day;

    // ---- sonogram panel: sonogram_display, table_features
    QTabWidget* sonogram;
    QWidget *sonogram_display, *table_features;
    QWidget* ScrollBox1;
    QScrollArea* ScrollBox2;
    PictureLabel* Image1;
    QSlider* derivTB;
    NumLabel* deriv_val;
    QSlider* entropyTb;
    NumLabel* entropy_val;
    QSlider* sldrBrightness;
    RadioGroup* stretch;
    QToolButton *PitchB, *EntropyB, *FMB, *DerivPowerB, *PitchGoodnessB, *PeakFrB, *AM, *Draw2;
    QLabel* rec1;
    QTableWidget* analysis_summary;
    QChartView* multi_chart2;
    QPushButton* BitBtn14;
    QPushButton* BitBtn15;
    QSlider* TrackBar3;
    QSlider* TrackBar4;

    // ---- raw to  syll
    QPushButton* show_rawtosylltables;

    // ---- segmentation: the segmentation panel (segment_by, ..., save), with this window as
    // its owner
    TFrame1* Frame1;
    QPushButton* BitBtn6;
    QLabel* segmentation_memo;
    QPushButton* segmentation_done;
    QLabel* segment_label;

    // ---- Do raw-to-syll batch
    QWidget* create_tables_panel;
    QPushButton* create_syllable_table;
    QPushButton* choose_syllable_table;
    QLabel* RecordFile1;
    QLabel* RecordsNum;
    QPushButton* open_file_table;
    QLabel* file_index_table;
    QLineEdit* birdname;
    QCheckBox* ignore_errors;
    QPushButton* done_rawtosyll;
    QPushButton* resegment;

    // ---- Save syllables
    RadioGroup* wav_selection;
    QWidget* saving_thresh;
    QSlider* SyllMinDurTb;
    NumLabel* SyllDurLow;
    QSlider* BoutMinDurTB;
    NumLabel* BoutDurLow;
    QSlider* min_syllables;
    NumLabel* mean_syllable_num;
    QWidget* move_sounds;
    RadioGroup* move_options;
    QWidget* move_to;
    QLineEdit* target_sound_file_folder;
    QPushButton* sound_output1;
    QPushButton* test2;
    QPushButton* to_output;

    // ---- output
    RadioGroup* save_file_table;
    QWidget* file_table_options;
    QLineEdit* file_table_name1;
    QPushButton* new_file_tableB;
    QPushButton* open_file_tbl;
    QWidget* syllable_table_panel;
    QLineEdit* syllable_table_name1;
    QPushButton* BitBtn16;
    QPushButton* BitBtn20;
    QWidget* raw_table_panel;
    QLineEdit* raw_features1;
    QPushButton* features_output1;
    QPushButton* change_raw_table;
    RadioGroup* daily_raw_tables;
    QLineEdit* daily_raw_name;
    QPushButton* to_review;

    // ---- set slaves (disabled; takes no input)
    std::array<RadioGroup*, 8> slave_state{};
    std::array<QListWidget*, 8> slave_list{};
    std::array<QLineEdit*, 8> folder_name{};
    RadioGroup* automate_slave_find;
    RadioGroup* wait_for_slaves;
    QPushButton* BitBtn8;
    RadioGroup* brain_table;
    RadioGroup* format_old;
    QLineEdit* year;
    QPushButton* BitBtn1;

    // ---- review
    QPlainTextEdit* batch_summary;
    // The file the run will begin with, and what above it the run leaves out.
    QLabel* run_start;
    // How many of the files the run takes the file table names already, and whether the run
    // passes over them (item 0, the default) or files them again (item 1).
    QLabel* already_filed;
    RadioGroup* filed_files;
    // What the names of the run's files hold back: files whose names are not UTF-8 text (the run
    // cannot take them), and names that files in different folders share (their rows cannot be
    // told apart).
    QLabel* file_names;
    QToolButton* Draw1;
    QPushButton* batch_process;
    QPushButton* BitBtn7;
    QPushButton* do_it_all;

    // ---- Exporting && options
    QCheckBox* equalize;

    // ---- set rhythm
    RadioGroup* rhythm_feature;
    RadioGroup* rhythm_filter;
    RadioGroup* rhythm_range;
    QSlider* files_per_rhythmcalc;
    NumLabel* files_per_rhythm_val;
    QSlider* rhythms_per_folder;
    NumLabel* rhythms_per_folder_val;
    RadioGroup* file_selection;
    QChartView* rhythm_chart;
    QPushButton* calc_rhythm;
    QPushButton* start_rhythm_batch;

    // ---- rhythm
    SurfacePlot3D* rhythm_spect;
    QSlider* angleX;
    QSlider* angleZ;
    QSlider* colors;
    QCheckBox* do_rhythm;
    // The rhythm spectrum's series and axes in rhythm_chart: made at the first column, kept.
    QLineSeries* rhythm_column_series = nullptr;
    QValueAxis* rhythm_column_x = nullptr;
    QValueAxis* rhythm_column_y = nullptr;

    // ---- progress
    QLabel* counter;
    QLabel* status;
    QFrame* st;
    QLabel* files_processedN;
    QLabel* msCounterN;
    QLabel* files_acceptedN;
    QLabel* files_skippedN;
    QListWidget* skipped_files;
    QListWidget* batch_log;
    QLabel* syllable_table_name;
    QLabel* ms_table_name;
    QLabel* file_table_name;
    NumLabel* file_table_index;
    QLabel* batch_saving;
    QPushButton* breakIt;

    // ---- -> brain syllable table
    QPushButton* BitBtn13;
    QListWidget* multi_tables;
    QPushButton* create_braintable;
    RadioGroup* RadioGroup1;
    QListWidget* multi_tables_list;
    QPushButton* add2;
    QPushButton* multi_segment;
    QChartView* multi_chart;
    QLineEdit* custom_thresh;
    QPushButton* reset;
    QPushButton* forward;

    // ================================================================= the run
    void batch_processClick();
    void PrepareBatchTables();
    // One step of the run: the next file, the next subfolder, or the end.
    void ProcessNextBatchFile();
    // Analyses one file outside a run (the single-file analysis) as a run does, filing it by
    // the window's present choices, and shows what became of it.
    void AnalyzeBatchFile(const QString& path);
    // One idle step; done as the idle dispatcher expects (false while work remains).
    void ApplicationEvents1Idle(bool& done);
    void breakItClick();
    void EndOfBatch();
    // Ends the run because the output stage asked to stop, saying why.
    void HaltRun(const QString& why);
    // Ends the run after a failure, saying why.
    void StopRunWithError(const QString& reason);
    // After a run stopped short of its end (a failure, a halt, a break): a run over sound files
    // selects the first file it did not store (in its subfolder), a raw-table run keeps the
    // table it was reading selected. Answers the note that names that file and says where a
    // new run begins ("" when no file is left).
    QString ShowWhereRunStopped();
    // Stops the run's driver, which waits for the files being filed; answers the failure that
    // ended the waiting ("" none).
    QString StopDriver();
    // What the run does with a rejected sound file: 0 leave it, 1 delete it, 2 move it to the
    // folder of target_sound_file_folder. A dry run alters no file.
    int RejectedFileChoice() const;
    // What a run files by the window's choices, into the tables the parameter block names.
    FilingChoices BatchFilingChoices() const;
    // The run's misfiled files, shown once when the run ends.
    void ShowMisfiled();
    // RecordsNum shows the rows of the run's syllable table when a run ends; a count that
    // cannot be read shows "unknown", says why in its tooltip and in the run's log, and leaves
    // the run's end as it was.
    void ShowRecordCount();
    void Draw1Click();
    void Draw2Click();
    // Whether the engine fills its images during the next analysis.
    void SetEngineDrawing(bool on);
    // The raw-feature rows of the next file start at time 0 of a new table.
    void ResetRawTime();

    // RunOutcomeSink: the run's progress on the progress page and the sonogram.
    void FolderEntered(int folder, const QString& path, const QStringList& files) override;
    void FileStarted(int index, const QString& path) override;
    void FileAnalysed(const RunOutcome& outcome) override;
    void FileDone(const RunOutcome& outcome) override;
    void RunEnded(const RunEnd& end) override;
    // The counts and the log after a file the engine analysed was filed.
    void ShowAnalysedFile(const RunOutcome& outcome);
    // Whether the page's tab is shown.
    bool Revealed(QWidget* page) const;
    // Widens the wizard's side of the split, at the cost of the right-hand side down to its
    // smallest width, until the page shown has the width its controls ask for.
    void FitWizard();
    // Opens the sonogram beside the pages from now on.
    void OpenSonogram();
    // The sonogram, once opened, stands beside every page but "sound_files": that page shows no
    // analysed file, and beside the sonogram it has no room for its controls.
    void ShowSonogramFor(QWidget* page);
    void Reveal(QWidget* page);
    void RevealAndShow(QWidget* page);

    // ================================================================= wizard pages
    void batch_modeClick();
    void batch_name1Change();
    void hatchedChange();
    void batch_choicesClick();
    void save1Click();
    void goto_parametersClick();
    void BitBtn11Click();
    void pitch_methodClick();
    void minfr_tbChange();
    void frequency_rangeChange();
    void data_windowChange();
    void advanceChange();
    void features_calcClick();
    void data_typeClick();
    void show_filesClick();
    void test_time_stampClick();
    void formatClick();
    void to_segmentationClick();
    void soundListClick();
    void DirectoryListBox1Change();
    void FileListBox1Click();
    void FileListBox1Change();
    void Edit1Click();
    void BitBtn3Click();
    void segmentation_doneClick();
    void wav_selectionClick();
    void SyllMinDurTbChange();
    void BoutMinDurTBChange();
    void min_syllablesChange();
    void move_optionsClick();
    void target_sound_file_folderChange();
    void sound_output1Click();
    void test2Click();
    void to_outputClick();
    void save_file_tableClick();
    void daily_raw_tablesClick();

    // ================================================================= segmentation page
    // A change of a control of the panel writes the active set and marks the syllables of the
    // file last analysed again (the stop sliders write the block only); "Save" keeps the panel
    // in settings row 1.
    SegmentationSet* PanelSet(const SegmentationPanel& panel, SegmentationControl control) override;
    void PanelChanged(const SegmentationPanel& panel, SegmentationControl control) override;
    double PanelMsPerFrame(const SegmentationPanel& panel) const override;
    void derivTBChange();
    void entropyTbChange();
    void sldrBrightnessChange();
    void stretchClick();
    void PitchBClick();
    void EntropyBClick();
    void FMBClick();
    void PeakFrBClick();
    void PitchGoodnessBClick();
    void DerivPowerBClick();
    void AMClick();
    void saveClick();
    void SingleFileClick();
    void forwardClick();
    void resetClick();
    void BitBtn6Click();
    // The active segmentation set := BatchSegmentation().
    void ApplyBatchSegmentation();
    // The set a run segments by: the segmentation page's controls.
    SegmentationSet BatchSegmentation() const;
    void RedrawSegmentation();
    // The summary row's "# of syll", "max syll dur" and "max bout dur": what the engine found in
    // the file it holds, as last segmented.
    void ShowSyllableSummary();
    void HideFeatureLines();
    // The overlay lines of pitch, entropy, FM, AM, mean frequency and goodness follow their
    // buttons.
    void ShowOverlayButtons();
    // The derivative image of the file last analysed into Image1 (and image_copy), with the
    // threshold lines of the segmentation page when asked: one column per frame with
    // "unscaled", made at the size of the view with "fit screen". False when the engine holds
    // no column to draw (the picture shown stays as it was).
    bool DrawDerivImage(bool threshold_lines);
    // Draws the picture of the file the engine holds if it waits to be drawn (the run ended).
    void ShowPendingPicture();
    // Draws the picture of the file the engine has just analysed, and counts it if it had one.
    void DrawFilePicture();
    // The size Image1 takes with "fit screen": the room of ScrollBox2, at least its least height.
    QSize FitScreenSize() const;
    // Sizes Image1 to the room of ScrollBox2: its full height, and its full width with "fit
    // screen" or its own width with "unscaled" (the time axis then scrolls). A picture made
    // for another size is made again while the engine still holds the file's columns.
    void FitImage();
    // The keys of the segmentation page into settings row 1.
    void WriteBatchSegmentation();

    // BatchSegmentationServices (a segmentation panel of another window serving the batch)
    void DrawRawTableFeature() override;
    void IgnoreFrameSmoothing() override;
    void ApplyFrameSecondary() override;
    void SaveBatchSegmentation() override;
    double BatchMsPerFrame() const override;

    // ================================================================= raw tables
    void raw_to_syllClick();
    void open_raw_tableClick();
    void tablesClick();
    void addClick();
    void RemoveSelectedBatchTable();
    void table_batch_listMouseDown();
    void table_batch_listClick();
    void show_rawtosylltablesClick();
    void open_file_tableClick();
    void create_syllable_tableClick();
    void choose_syllable_tableClick();
    void done_rawtosyllClick();
    void resegmentClick();
    void BitBtn10Click();
    void ListRawTables();
    void OpenNextRawTable();
    void DayFromTableName();
    void ProcessRawTableChunk();
    // Prepares the engine for reading raw-feature rows.
    void BeginResegmentation();
    // The engine's segmentation state for the next sound file of a table.
    void StartRawFile();
    // Closes a syllable still open, files the syllables of the sound file just read.
    void FinishRawFile();
    // What a raw-table run files: the syllable table the parameter block names.
    void UseRawRunChoices();
    // Shows the syllable table the re-segmentation writes into.
    void ShowDestinationTable();
    // The note of a re-segmentation that stopped: the sound file of the table being read whose
    // syllables were not stored, and what a new run reads.
    QString RawStopNote() const;

    // ================================================================= rhythm
    void rhythm_batchClick();
    void calc_rhythmClick();
    void files_per_rhythmcalcChange();
    void rhythms_per_folderChange();
    void angleXChange();
    void angleZChange();
    void colorsChange();
    void start_rhythm_batchClick();
    float AddRhythmColumn();
    // The rhythm spectrum of the file last analysed.
    std::vector<float> LastRhythmSpectrum(int range, int feature, int filter);

    // ================================================================= choices, review, hand-offs
    void new_birdClick();
    void BitBtn4Click();
    void similarity_batchClick();
    void new_file_tableBClick();
    void open_file_tblClick();
    void new_tableClick();
    void openTableClick();
    void features_output1Click();
    void change_raw_tableClick();
    // The raw-feature table the run writes (a new one, or one picked).
    void UseRawTable(const QString& name);
    void to_reviewClick();
    // The review page became the current page: it reads the run's files and the file table
    // again.
    void ReviewShown();
    // The sound list, its selection or the subfolders changed: the review page's lines (the
    // run's first file, the memo's summaries and the files filed already) count the run that
    // "Batch all " makes now.
    void RunFilesChanged();
    // Names the file the run will begin with on the review page (the selected sound file).
    void ShowRunStart();
    // Says on the review page how many of the files the run takes its file table names already,
    // and which of them it cannot tell from others that have their name and recording time, and
    // offers to pass over them or file them again.
    void ShowAlreadyFiled();
    // Says on the review page which files of the run's folders the run cannot take by their
    // names, and which names files in different folders share.
    void ShowFileNames();
    // The files the file table `table` names already, as the run's files and time stamp tell
    // them apart (throws the database's error).
    batchtables::FiledFiles ReadFiledFiles(const QString& table) const;
    // The file table the run's file rows go to ("" when it writes none): each file whose raw
    // features are saved gets a row, in the batch's own file table or, when the output page
    // says to save none, in the one the program holds.
    QString RunFileTable() const;
    void BitBtn7Click();
    void yearChange();
    void create_braintableClick();
    void age_or_dayClick(RadioGroup* sender);
    void add2Click();
    void RemoveSelectedMultiTable();
    void multi_segmentClick();
    int CountBatchSlaves() const;

    // The clock the window's runs measure their time with (ms); the real one unless a test
    // gives the window another.
    std::function<qint64()> tickCount = [] { return QDateTime::currentMSecsSinceEpoch(); };

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Page building (batchwindow_pages.cpp, batchwindow_pages2.cpp).
    void BuildStartPage();
    void BuildParametersPage();
    void BuildSoundFilesPage();
    void BuildFilePanel();
    void BuildSonogramPanel();
    void BuildRawToSyllPage();
    void BuildSegmentationPage();
    void BuildRawBatchPage();
    void BuildSaveCriteriaPage();
    void BuildOutputPage();
    void BuildSlavesPage();
    void BuildReviewPage();
    void BuildOptionsPage();
    void BuildRhythmSettingsPage();
    void BuildRhythmPage();
    void BuildProgressPage();
    void BuildBrainPage();
    void ConnectHandlers();
    void ConnectSegmentationHandlers();

    // Construction steps (batchwindow.cpp).
    // The block as this window analyses (at opening, and again as each run or single file starts).
    void SetBlockForBatch();
    // The sliders standing for the Options window's controls take their positions.
    void FollowOptionsControls();
    // The same for the keeping criteria of "Save syllables" alone.
    void FollowOptionsCriteria();
    void ReadSettingsRow1();
    void FormCreate();
    // A closed window gives back what its last run made: the engine's arrays and images and
    // the sonogram picture. Without a run at once, else when the run has ended.
    void ReleaseRunData();

    // Runs a handler; an exception is shown as the application shows it, and the window goes on.
    void Guard(const std::function<void()>& handler);
    // The shape st in red (executing) or green (complete).
    void SetLight(bool executing);
    void ShowSkipped();
    void ShowLog();
    // The choices of each summary in the review memo, one per visit, in order.
    std::vector<batchtables::Choices> review_choices;
    // The file table was set aside because the run saves no raw features (save1Click).
    bool file_table_set_aside_ = false;
    // The folder a run or a subfolder step reads: the active subfolder or the chosen folder.
    QString SoundFolder() const;
    // The files of a run: the sound list's (from its selected file), then the subfolders'.
    RunFiles BatchFiles() const;
    // Subfolder mode: the subfolder list shows the real subfolders of the chosen folder ("[.]"
    // and "[..]" left out), the first one selected and its files in the sound list; without
    // subfolders the sound list is empty and the folder box shows the chosen folder.
    void ListSubfolders();
    // The read-only folder box shows `folder`, with a trailing "/".
    void ShowActiveFolder(const QString& folder);
    // The subfolders a run walks, as the subfolder list names them.
    BatchSubfolders Subfolders() const;
    // The saved-image preview of the single-file analysis.
    int idle_id_ = 0;
};

// The newest batch window (null when none); the launcher sets it.
extern Tbatch* batch_window;
