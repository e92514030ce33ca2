#pragma once
// TForm1, the exploration window: one or two sounds ("Sound 1", "Sound 2"), each analysed by an
// engine of its own on a snapshot of the parameters, drawn as one of its three images with the
// feature curve it is segmented by, and re-segmented as its threshold sliders and segmentation
// panel change; the other pages compare the two sounds.
//
// The handlers are split by feature: construction, show and close (exploration.cpp), the pages'
// controls (exploration_build.cpp), opening and analysing sounds (exploration_open.cpp),
// segmentation (exploration_segmentation.cpp), gain, display type, axes and the analysis
// sliders (exploration_display.cpp), the players (exploration_players.cpp), the period, rhythm
// and state durations (exploration_rhythm.cpp), the long-file viewer (exploration_viewer.cpp)
// and the 3-D feature space (exploration_featurespace.cpp).
#include "engine/feature_calc.h"
#include "processing/segmentationpanel.h"
#include "engine/segmentationset.h"
#include "explore/analysis_settings.h"
#include "explore/feature_lists.h"
#include "explore/similarity.h"
#include "explore/ui/opensound.h"
#include "explore/ui/similarity_pictures.h"
#include "explore/ui/drawn_image.h"
#include "explore/ui/exploration_state.h"
#include "explore/ui/exploration_widgets.h"
#include "explore/long_file_viewer.h"
#include "explore/period.h"
#include "explore/similarity_batch.h"
#include "frame/ui/modulewindow.h"
#include "explore/outline.h"
#include "platform/ui/namelabel.h"
#include "store/dataform.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

class CWavIterator;
namespace platform::db {
class Table;
}

// The window's controls are its base ExplorationWidgets (exploration_widgets.h), its state
// beside the engines its base ExplorationState (exploration_state.h).
class TForm1 : public TModuleWindow,
               public ExploreSegmentationServices,
               public OpenSoundTarget,
               public ExplorationWidgets,
               public ExplorationState {
    Q_OBJECT
public:
    explicit TForm1(QWidget* owner = nullptr);
    ~TForm1() override;

    // ================================================================= engines and sounds
    CKX_FeatureCalc calc1, calc2;
    // ---- segmentation
    std::vector<std::unique_ptr<QObject>> aux_slots1, aux_slots2;
    // The folder the sonogram pictures are saved in (the save dialog's initial folder).
    QString SaveGraph_folder;

    // The open-sound dialog of this window, from its first show to its close.
    QPointer<Topen_sound> dialog;

    // ================================================================= opening and analysing
    void newBClick();
    void new2BClick();
    // Load a file as sound 1 (whole or one page) or sound 2; false when the file could not be
    // read (its sound is left as it was).
    bool LoadSound1(const QString& path, int draw_windows);
    bool LoadSound1Page(const QString& path, int draw_windows, int start);
    bool LoadSound2(const QString& path, int draw_windows);
    bool AnalyzeSound(const QString& file, TImageControl* image);
    bool AnalyzeSoundPage(const QString& file, TImageControl* image, int start);
    void PreviewClick(QObject* sender);
    void paginationClick(QObject* sender);
    void SelectAnimalTables(bool sound2);

    // ================================================================= segmentation
    void derivTBChange(QObject* sender);
    void entropyTbChange(QObject* sender);
    // Rewrites the sound flags of frames first .. end - 1 of sound 1 (sound 0) or 2 (sound 1).
    void MarkSoundFrames(int first, int end, int sound);
    void UpdateDisplay(int sound);
    void CalcModeClick();
    void CalcMode2Click();
    void HideFeatureLines(CKX_FeatureCalc& engine);
    void DrawTimeLabels(int sound);
    void DrawOutlineMarkers(TImageControl* image, int start, int end);
    void OfferDisplayUpdate(int sound);
    void CountError();
    void ReleaseSound1Objects();
    void ReleaseSound2Objects();

    // ExploreSegmentationServices: the notifications of the two segmentation panels.
    void ApplySound1PrimaryFeature() override;
    void ApplySound2PrimaryFeature() override;
    void ApplySound1SecondaryFeature() override;
    void ApplySound2SecondaryFeature() override;
    void ApplySound1SecondaryComparison() override;
    void ApplySound2SecondaryComparison() override;
    void ApplySound1PrimaryFlip() override;
    void ApplySound2PrimaryFlip() override;
    void ApplySound1Smoothing() override;
    void ApplySound2Smoothing() override;
    void ApplySound1AdaptThreshold() override;
    void ApplySound2AdaptThreshold() override;
    void ApplyHpSmall() override;
    void ApplyHpBig() override;
    void ApplySound1SecondarySegmentation() override;
    void ApplySound2SecondarySegmentation() override;
    void ApplySound1SecondaryLogic() override;
    void ApplySound2SecondaryLogic() override;
    void CheckSound1MinStop() override;
    void CheckSound2MinStop() override;
    void CheckSound1BoutStop() override;
    void CheckSound2BoutStop() override;
    double SoundMsPerFrame(int sound) const override;

    // ================================================================= display
    // The scale an image of `sound` (1 or 2) is drawn with (see explore::DisplayGain).
    float DisplayGain(int sound, bool automatic, int position, bool derivative) const;
    void sldrBrightnessChange();
    void sldrBrightness2Change();
    void deriv_displayClick(QObject* sender);
    void UpdateFrequencyLabels();
    void stretchClick(QObject* sender);
    // A picture laid out anew (a sound opened, a page loaded, the preview strip shown or hidden)
    // is shown as the sound's view radio says: squeezed into the view on "fit screen"; the
    // layout's own one column per frame on "unscaled".
    void FollowViewChoice(int n);
    // The analysis sliders of both sounds.
    void frequency_rangeChange(QObject* sender);
    void data_windowChange(QObject* sender);
    void advanceChange(QObject* sender);

    // OpenSoundTarget
    void TakeFrequencyRange(int position) override;
    void TakeDataWindow(int position) override;
    void TakeAdvance(int position) override;

    // ================================================================= players
    void song_playClick();
    void play_song2PostClick();
    void play1Click();
    void play2Click();
    // Plays a player; a refusal is told.
    void PlayPlayer(ui::MediaPlayer& player);
    // Tells why a player did not play, each reason once in this window.
    void TellRefusedPlay(const ui::MediaPlayer& player);
    QSet<int> told_play_failures_;

    // ================================================================= life cycle
    void FormShow();
    void FormClose();
    void FillTemplates();
    void NameListColumns();

    // ==== similarity scoring (exploration_similarity.cpp, exploration_comparison.cpp)
    // Scoring state: the thirteen pictures of the last scoring, the zoom applied to the
    // pictures, the sections kept by it (stored with an automatically saved score).
    SimilarityPictureSet similarity_images;
    // The scoring's matrices, kept from one scoring to the next.
    explore::SimilarityRoom similarity_room;
    std::vector<explore::KeptSection> kept_sections;
    // The pair of sounds (files and spacings) whose different frame spacings Score last warned
    // of: the warning comes once per pair.
    QString spacing_warned_pair;
    // The two intervals a result row names, in the file's frames (column i of a page is the
    // file's frame PageOffset + i), with the sounds' names, advances (samples per frame: the
    // lists' From/To) and frame spacings (ms: the `similarity` table's start and end).
    struct ComparedIntervals {
        QString song1, song2;
        int first1 = 0, last1 = 0, first2 = 0, last2 = 0;
        double advance1 = 44, advance2 = 44;
        double ms1 = 1, ms2 = 1;
    };
    // The intervals as Score and the segmented comparison compare them now: the outlines, or
    // the whole sounds where nothing is outlined.
    ComparedIntervals CurrentIntervals() const;
    // What the last scoring compared (none before the first): the score shown and its row.
    std::optional<ComparedIntervals> scored_intervals;
    // The file's frame of column 0 of a sound's image: the first frame of a paged sound's page,
    // else 0.
    int PageOffset(int sound) const;
    // Columns 11 to 14 of a result row: the intervals' starts and ends as sample positions.
    static void SetIntervalCells(ui::ReportList* list, int row, const ComparedIntervals& c);

    void BuildSimilarityPage();
    void ScoreBClick();
    // The warning about the two loaded sounds' frame spacings ("" when they agree).
    QString SpacingWarningText() const;
    // Score's warning box about it, once per pair of sounds (not while a batch runs: the
    // batch writes it to its log).
    void WarnOfSpacings();
    // Scores the outlined intervals; false (with the reason shown) when they cannot be.
    // The scoring's feature weights as the Options window sets them.
    explore::SimilarityOptions WeightedOptions() const;
    bool ScoreSimilarity();
    void FreeSimilarityBitmaps();
    void DrawIntervalStrips();
    void ShowSimilarityImage(int image);
    void SimilarityEnter();
    void conservativeClick();
    void liberalClick();
    void diagonalClick();
    void guiClick();
    void ZoomIBClick();
    void ZoomOBClick();
    void SaveScoreClick();
    void save_scoreClick();
    // Stores the score shown; with sections, the kept sections go with the row.
    bool SaveScoreRow(bool with_sections);
    // The row of the score shown: the sounds and intervals that scoring compared, times in ms.
    SimilarityScoreRow ShownScoreRow() const;
    void delete_similarity_recsClick();
    void autosave_similarityClick();
    void SimilaritySectionChange();
    // IntervalNum and SectionTab: their sliders' positions x sound 1's frame spacing.
    void ShowSimilarityDurations();
    void TimeWarpTBChange();
    void match_toleranceChange();
    void ThreshlodTBChange(QObject* sender);
    void IntervalTBChange();
    // The similarity list row being built: the active page's list and row.
    ui::ReportList* ScoreList() const;
    int& ScoreListRow();
    // Segmented comparisons.
    void BuildComparisonPage();
    void CombinedEnter();
    void SegmentedComparison();
    void saveScoreSegmClick();
    void BitBtn31Click();
    // After an outline click: the sound's picture into the comparison page (and feature space).
    void CopyOutlinedPicture(int sound);
    // The scroll bar's range from where the two pictures lie now.
    void UpdateComparisonScroll();
    void ScrollComparison(int value);
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The image of a sound's engine its display type chooses (0 derivatives, 1 contours,
    // 2 sonogram).
    CKX_FeatureImage& ShownImage(int sound);
    // The image kind (CKX_FeatureCalc::ImageKind) the page of the sound shows.
    unsigned ShownImageKind(int sound);
    // Draws the shown image of a sound into its image control, with the note on what a long
    // sound leaves out.
    void DrawSoundImage(int sound);

    // ==== period, rhythm, state durations, long-file viewer and feature space
    // The generator of a period estimate on frames a .. b - 1 (tests put their own).
    std::function<std::mt19937(int a, int b)> period_generator = explore::PeriodGenerator;
    // The viewer's own engine and reader, and its pages.
    std::unique_ptr<explore::EngineViewerScanner> viewer_scanner;
    std::unique_ptr<explore::ViewerPager> viewer;
    bool viewer_loaded() const { return viewer && viewer->loaded(); }

    // The Rhythm, Viewer and feature-space pages and the state-duration controls.
    void BuildPeriodPages();
    void BuildViewerControls();
    void BuildFeatureSpacePage();
    // Rhythm page and state durations (exploration_rhythm.cpp).
    void calc_periodClick();
    void calc_period2Click();
    void CalcPeriod(int sound);
    void save_periodClick();
    void save_period2Click();
    void SavePeriodRow(int sound);
    // The sound's period labels show nothing and "Save" has nothing to store (1 or 2).
    void ClearPeriodPanel(int sound);
    // The p value of a period slider (TBperiod: ThreshNum2, TBperThresh: ThreshNum3).
    void PeriodSliderChange(QObject* sender);
    void calc_rhythmClick();
    void zoomClick();
    void copy13Click();
    void cut13Click();
    void paste13Click();
    void calcnoteClick();
    void DurationOfStates();
    void state_transition_TBChange();
    void missmatchesTbChange();
    // The duration-of-states sliders stand at the Options window's, at opening and after it moves.
    void FollowOptionsStates();
    void smoothyClick();
    // The per-frame arrays of sound 1 (0) or sound 2 (1) as the period and states read them.
    explore::FrameFeatures PeriodFeatures(int sound) const;
    // Viewer (exploration_viewer.cpp).
    void open_viewerClick();
    void forwardClick();
    void backwardsClick();
    void gain3Change();
    void advance_viewerChange();
    void viewer_rangeChange();
    void ShowViewerState();
    // Feature space (exploration_featurespace.cpp).
    void DrawBClick();
    void ClearBClick();
    void printBClick();
    void BitBtn1Click();
    void DrawAllClick();
    void GlobalPlotBClick();
    void SelectSoundClick();
    void Draw1Click();
    void Color1Click();
    void MouseActionClick();
    void Rotate1Click();
    void Pan1Click();
    void Zoom1Click();
    void Image8MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    // The per-frame values of a feature of the table of "Raw features" for a sound (1 or 2).
    const float* FrameFeatureValues(int sound, int feature) const;
    // The colour ColorBox shows.
    QColor FeatureSpaceColour() const;
    void SetFeatureSpaceColour(const QColor& colour);
    // ==== syllable tables and the similarity batch
    // (exploration_tables.cpp, exploration_simbatch.cpp)

    // Syllable tables and animals.
    // Saves the syllables of sound 1 (0) or sound 2 (1) that start inside its interval into the
    // syllable table its page names.
    void SaveAllSyllables(int sound);
    void new_birdClick(QObject* sender);
    void openTableClick(QObject* sender);
    void new_tableClick();
    void view_recsClick();
    void matlabClick();
    void ToExcelClick();
    // "Delete all data" and "Delete last row" act on the table named on the button's page.
    void delete_allClick(QObject* sender);
    void remove_recClick(QObject* sender);
    // The syllable table a sound's page names; empty, after saying so, when it names none.
    QString PageTable(int sound);
    void clustersClick(QObject* sender);
    void cluster_tableClick();
    void raw_featuresClick();
    void raw_features_2Click();
    void raw_features2Change();
    void save_commentsClick(QObject* sender);
    // Shows the row count of the current syllable table (`Records`) where its name is shown
    // ("NA" when it cannot be counted); answers it (-1 then).
    int ShowSyllableCount();
    // Counts `table` and shows the count beside every label that names it (both sound pages,
    // the batch's table 1 and table 2); answers it (-1, shown as "NA", when it cannot be
    // counted).
    int ShowTableCount(const QString& table);

    QString batch_text;
    // The run: its lists, rows, positions and the files its engines hold.
    explore::CSimilarityBatch batch;
    // Who loads, scores and saves for a run; the window itself unless a test puts another.
    explore::BatchComparator* batch_comparator = nullptr;
    // The score rows of a run's comparisons not stored yet, and since when the first of them
    // waits. They are stored together, at most half a second after the first, when the run
    // stops and before the table is emptied or the window closes.
    std::vector<SimilarityScoreRow> batch_score_rows;
    QElapsedTimer batch_rows_clock;
    int batch_store_ms = 500;  // the longest the first row held waits
    // Where the run stood when every row it scored was stored.
    explore::BatchPlace batch_stored_place;
    // Stores the rows held; "" when stored (or none held). Else the reason, written to the
    // log: the run is then stopped and taken back to the first pair whose row was not stored,
    // so that "Resume" scores it again.
    QString StoreBatchScores();

    void BuildSimilarityBatchPage();
    void BuildTableControls(int n);
    // "Do batch": starts the similarity batch, or shows why it does not start.
    void DoBatchClick();
    // Prepares and starts the similarity batch of the page's mode; "" when it runs, else why it
    // does not start (nothing is shown: the caller tells it).
    QString StartBatch();
    // One step of a run per idle pass; asks for the next while the run is on.
    void ApplicationEvents1Idle(bool& done);
    void breakItClick();
    void BitBtn22Click();
    void MtimesNClick();
    // The labels of table 1 and table 2 name the tables a run reads, with their row counts.
    void ShowBatchTables();
    void addClick();
    void add_allClick();
    void ListMouseDown(bool second);
    void BitBtn2Click();
    void input2Click();
    void folder2_btnClick();
    void batch_table2_openClick();
    void BitBtn29Click();
    // What the automation server calls.
    void SoundList1Add(const QString& file);
    void SoundList1Clear();
    void SoundList2Add(const QString& file);
    void SoundList2Clear();
    // False (nothing changes) when the folder does not exist.
    bool SetBatchDir(const QString& folder);
    // Outside 0..3 the mode is 1.
    void SetBatchMode(int mode);
    // Empties the `similarity` table; false (with the server's message) when it could not.
    bool DeleteRecords();
    // The window as the batch's comparator: loading, scoring and saving of one pair.
    QString BatchLoadSound(int sound, const QString& path, bool draw_images);
    bool BatchHolds(int sound, const QString& path);
    // A run has stopped (ended, broken off or stopped by its rows): image building is back on
    // after a run of the lists, and each sound page a batch load changed shows the file its
    // engine holds as opening it shows it.
    void BatchStopped();
    void ShowBatchLoad(int sound);
    // Why Target clusters cannot compare sound 1 as it stands ("" when it can): the sound is
    // not loaded, or its outline is begun and not finished, or the labels show no finished
    // outline of the sound now analysed.
    QString TargetOutlineProblem() const;
    float BatchScorePair(const explore::BatchPair& pair);
    // Sets the intervals a table-mode pair compares (held inside the sounds).
    void SetBatchIntervals(const explore::BatchPair& pair);
    // Resets a score the Score button still holds before a run.
    void BatchResetScore();
    // Shows a run's state: the lamp, the lists' current items.
    void ShowBatchState();

    // ==== paging, preview strips and the pointer readout (exploration_paging.cpp)
    void advanceDisplayClick(QObject* sender);
    void goBackDisplayClick(QObject* sender);
    // A press on a sound's strip (picture pixel x) moves the cursor of the sound on show there.
    void preview_sonoMouseDown(int sound, int x);
    // A release on a strip: jump to the page at x (picture pixels of the sender strip; strip
    // pixels when the window itself is the sender).
    void preview_sonoMouseUp(QObject* sender, int x);
    void preview_cursorMouseDown(int sound, int x);
    void preview_cursorMouseMove(int sound, int x);
    void preview_cursorMouseUp(int sound);
    // Loads the page of a sound that starts at strip pixel x.
    void JumpToStripPixel(int sound, int x);
    // Puts the strip's cursor over the page shown (the whole strip for a whole sound).
    void PlaceStripCursor(int sound);
    // The window's page changed by the user's choice.
    void displayChange();
    // The pointer moved over a sound image, a preview strip or a copy of a sound image.
    void Image2MouseMove(QObject* sender, Qt::MouseButtons buttons, int x, int y);
    // Binds a control's pointer moves to Image2MouseMove; `reads_frames`: its x is a frame of
    // the sound shown (a sound image or a copy of one), so the readout reads there.
    void BindPointerReadout(TImageControl* control, bool reads_frames = true);

    // ==== analysis-setting controls and settings templates (exploration_settings.cpp)
    void range_downChange();
    void range_upChange();
    // The limits in Hz become the Options window's min_freq and max_freq bins.
    void ApplyFrequencyLimits();
    // Each slider's label shows its slider's value (at opening).
    void ShowSliderValues();
    void frequency_range2Change();
    void min_peak_freqChange();
    void noise_detectClick();
    void noise_ratioChange();
    void BitBtn23Click();
    void boostClick();
    void minfr_tbChange();
    // The pitch choice of a sound's page (1: cepst_pitch, 2: cepstrum_pitch2).
    void cepst_pitchClick(int sound);
    void pitch_methodClick();
    void age_or_dayClick();
    void calc_contoursClick();
    // A template chosen in `templates` (item index): its row applies to the sound on show.
    void templatesChange(int index);
    // Moves the sound's controls to a template's values (sound 1 or 2).
    void ApplyTemplate(int sound, const explore::TemplateValues& values);
    void newScaleClick();

    // ==== result and feature lists (exploration_lists.cpp)

    // Names a list's columns as its kind has them.
    static void NameColumns(ui::ReportList* list, explore::ListKind kind);
    // Sets a cell of a list, first adding empty rows up to its row.
    static void SetListCell(ui::ReportList* list, int row, int column, const QString& text);
    // A sound's three feature lists (sound 1 or 2).
    ui::ReportList* PointerList(int sound) const;
    ui::ReportList* VectorList(int sound) const;
    ui::ReportList* StatisticsList(int sound) const;
    // Writes the lists of the sound on show (sound 1 on the "Sound 1" page, else sound 2) under
    // its stem, and every result list that holds data, into the data folder.
    void SaveResultLists();
    // Writes the lists of one sound under its own stem (all three, empty ones too); false when
    // a file could not be written (that was told).
    bool SaveSoundLists(int sound);
    // Writes the result lists that hold data.
    void SaveResultViews();
    void save_xmlClick(QObject* sender);
    // Loads a sound's three lists from the data folder by the sound's name and sets its
    // counters from them.
    void LoadSoundLists(int sound, const QString& sound_name);
    // Empties a sound's three lists (one empty row each) and resets its counters.
    void EmptySoundLists(int sound);
    // Before a new sound replaces sound `sound`: its lists (and the result lists) are written
    // when they hold data and, once written, emptied.
    void PutAwaySoundLists(int sound);
    // At close: each loaded sound's lists under its own stem, when they hold data or have
    // files, and every result list that holds data.
    void SaveListsAtClose();
    // Loads the three result lists from the data folder and sets their counters (window shown).
    void LoadResultLists();
    void feature_vector_XMLClick(QObject* sender);
    void save_statsClick(QObject* sender);
    // The editing commands of a result list (copy, cut, delete row, delete all), by list.
    void CopyResultList(ui::ReportList* list);
    void CutResultList(ui::ReportList* list);
    void DeleteResultRows(ui::ReportList* list);
    void DeleteAllResults(ui::ReportList* list);
    void copy12Click();
    void cut12Click();
    void delete_sim_rowClick();
    void delete_similarityClick();
    void copy_comparisonClick();
    void cut_comparisonClick();
    void delete_row_comparisonClick();
    void delete_comparisonClick();
    void batch_copyClick();
    void batch_cutClick();
    void batch_deleterowClick();
    void batch_deleteClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The facts of one sound, by sound number (1 or 2).
    struct Sound {
        int n;
        CKX_FeatureCalc& calc;
        SoundControls& c;
        int& frames;
        int& start;
        int& end;
        QString& path;
        bool& display_ready;
        bool& preview_toggle;
        bool& resegment_request;
        bool& secondary_request;
        int& advance_used;
        bool& page_next;
        bool& page_back;
        uint8_t*& sound_flags;
        FeatureRefs& features;
        bool& pagination;
        int& page_start;
        int& page_pos;
        int& frame_count;
        int row;  // settings row
        SegmentationSet& Set() const;
    };
    Sound S(int n);

    // Building the pages (exploration_build.cpp).
    void BuildPages();
    void BuildSoundPage(int n);
    void BuildOtherPages();
    void ConnectHandlers();
    // Construction steps that read the settings rows.
    void ReadSettingsRows();

    // Opening: the steps after the dialog closed with OK.
    void OpenSound(int n);
    // Opens the players of the sounds loaded (an open button closed them) and enables their Play.
    void PlayAsBefore();
    bool LoadSound(int n, const QString& path, int draw_windows, bool paged, int start);
    // LoadSound on a file its reader has opened already.
    bool LoadOpened(int n, CWavIterator& reader, const QString& path, int draw_windows,
                    bool paged, int start);
    bool AnalyzeSoundFile(int n, const QString& file, bool paged, int start);
    bool AnalyzeOpened(int n, CWavIterator& reader, const QString& file, bool paged, int start);
    // Whether the analysis of the open sound by sound n's engine (a page with `paged`) would
    // need more memory than the program can take now; the message that says so is shown.
    bool RefusedForMemory(int n, const QString& file, const CWavIterator& reader, bool paged);
    // Draws the images of a sound's last analysis as an opening draws them.
    void DrawAnalysis(int n, bool paged);
    void TakeFeatureRefs(int n);
    void ShowSoundLabels(int n);
    // The animal of a sound file as its page shows it (the animals-table row its name belongs
    // to, at the file's age); not found when there is none or the age is out of range. Throws
    // DbError.
    struct FileAnimal {
        bool found = false;
        QString name, age, details;
    };
    FileAnimal AnimalOfFile(const QString& file);
    // The page's animal labels and the recording's animal (bird_ID) for the file's animal.
    void ShowFileAnimal(int n, const FileAnimal& animal);
    // The animal of a file opened: its labels, and the tables of the animal when it has one.
    void ShowAnimal(int n, const QString& file);
    // The facts shown of the engine of a sound after an analysis: ms per frame and rates.
    void ShowAnalysisLabels(int n);
    void SetPlayerRange(int n);
    // The sound's page laid out for the whole sound or for pages.
    void ShowPagingLayout(int n);
    // The frequency labels beside the image as it is shown.
    void PlaceFrequencyLabels(int n);
    // The primary and secondary threshold labels of a sound.
    void ShowPrimaryThreshold(int n, double value);
    void ShowSecondaryThreshold(int n, double value);
    // Re-segmentation of one sound; the panels' two ways to ask for it (primary: the threshold
    // routine, secondary: through the secondary-threshold routine).
    void Resegment(int n);
    void PrimaryResegment(int sound);
    void SecondaryResegment(int sound);
    // Writes a settings value; a failure is told once per handler run and the work goes on.
    bool WriteSetting(int row, const QString& key, const QString& value);
    void TellProblem(const QString& text);
    // A database failure, in `text` or else in its own words; of the failures of a connection
    // found dead in one action, only the first is told.
    void TellProblem(const platform::db::DbError& e, const QString& text = {});

    // Rows of a sound's picture: the image's 250 and the time axis under it.
    static constexpr int kPictureRows = 280;
    DrawnImage& Drawn(int sound);
    QImage TakeCanvas(int sound);
    // Draws again the columns whose syllable marks changed since the picture was drawn; false
    // when the picture cannot be brought up to date that way (it is to be drawn whole).
    bool RedrawChangedMarks(int sound);
    // A line across the picture at row y; the next re-segmentation takes it away again.
    void DrawThresholdLine(int sound, int y, QRgb colour);
    // The picture no longer shows the image's columns (a new analysis, new columns).
    void ForgetDrawing(int sound);
    DrawnImage drawn1_, drawn2_;

    ExploreSoundPanelOwner owner1_{*this, 1};
    ExploreSoundPanelOwner owner2_{*this, 2};
    // Deletes the window's dialog; the one it replaced serves again.
    void ReleaseDialog();
    // The dialog this window's dialog replaced, given back on close.
    QPointer<Topen_sound> replaced_dialog_;

    // ==== paging, preview strips and the pointer readout
    void BuildPagingControls();
    void BuildReadout(int n);
    void ShowReadout(int n, int x, int y);
    int StripPixelOfPicture(int n, int x) const;
    bool LoadPage(int n);
    void AfterPageLoad(int n, bool mark_frames);
    // Controls whose pointer x is a frame of the sound shown.
    QSet<QObject*> readout_images_;

    // ==== analysis-setting controls and settings templates
    void BuildSettingsControls();
    void ConnectSettingsHandlers();
    double FrequencyLimitHz(int position) const;
    static void PlaceShading(QFrame* shading, TImageControl* image, int top, int height);
    void OfferBothUpdates();
    explore::TemplateValues ReadTemplate(const platform::db::Table& scale) const;

    // ==== result and feature lists
    // The counter of a result list.
    int& ResultRow(ui::ReportList* list);
    // Loads a list from a file; a broken file is told (once per call) and leaves the list.
    bool LoadListFile(ui::ReportList* list, const QString& path, const QString& identifier);
    // Loads a list as LoadListFile does and keeps it in its kind's shape; answers its rows.
    int LoadShapedList(ui::ReportList* list, const QString& path, const QString& identifier,
                       explore::ListKind kind);
    // Writes a list to a file of the data folder (made when missing); a failure is told with
    // the file's name. False when it was not written.
    bool SaveListFile(ui::ReportList* list, const QString& path, const QString& identifier);
    void BuildListControls();
    void BuildSoundLists(int n);
    void ConnectListHandlers();

    // ==== outlining, interval statistics, syllable records, feature rows, feature curves,
    // ==== returns to listed positions, menus and small controls
    // (exploration_outline.cpp, exploration_records.cpp, exploration_curves.cpp,
    // exploration_menus.cpp)
public:

    // Clicks and releases on the sound images.
    void Image1MouseDown(Qt::MouseButton button, int x, int y);
    void Image2MouseDown(Qt::MouseButton button, int x, int y);
    void Image1MouseUp(int x);
    void Image2MouseUp(int x);
    // Measures frames a .. b of the sound stats_sound names into its labels; false (with the
    // message) when the interval holds no sound frame.
    bool IntervalStatistics(int a, int b);
    void AddBtClick(QObject* sender);
    void Save1Click();
    // Feature rows of the lists.
    void save_features_at_pointerClick(QObject* sender);
    void add_raw_featuresClick(QObject* sender);
    void save_rawfeaturesClick();
    void Saverawfeatures1Click();
    void save_mean_featuresClick();
    // Feature curves (feature: the index of kCurveButtons; sender: the button or the window).
    void FeatureButtonClick(int feature, QObject* sender);
    // The mean-frequency amplitude curve of a sound (1 or 2) shown or hidden by its button.
    void mfaBClick(int sound);
    void HighlightFeatureColumn(int column, int sound);
    void SaveSonogramImage();
    void SaveBClick();
    void SaveB2Click();
    void contour_threshChange(QObject* sender);
    void contour_biasTBChange(QObject* sender);
    void adjust_pitchClick();
    void sound_detection_termsClick();
    // Menus, popups and small controls.
    void Open1Click();
    void Play3Click();
    void SaveAs1Click();
    void Close1Click();
    void Exit1Click();
    void ou1Click();
    void FeatureMenuClick(int feature);
    void EnableFeatureMenuItems(int mode);
    void PreparePopupItems(bool outlined);
    void save_featuresPopup();
    void Playsound1Click();
    void gotoothersound1Click();
    void similarity2Click();
    void songnameClick();
    void SongName2aClick();
    void Button1Click();
    void HelpClick();
    void help3Click();
    void features_to_clipboardClick(QObject* sender);
    void cutClick();
    void delete_feature_rowClick();
    void Clear_featurelistClick();
    void clear_selectionClick();
    void feature_vector_to_clipboardClick(QObject* sender);
    void feature_vector_cutClick(QObject* sender);
    void delete_featurevector_rowsClick(QObject* sender);
    void delete_featurevectorClick(QObject* sender);
    void copy_statsClick(QObject* sender);
    void cut_featurestatviewClick();
    void delete_row_statsClick();
    void Clear_featurestatviewClick(int sound);
    void switch_stats_diplayClick(QObject* sender);
    void features_displayChange(QObject* sender);
    void help4Click();
    // A selected row of a feature list (data rows from 1) takes the user back to its place.
    void feature_at_pointer_listSelectCell(int row);
    void feature_vector_listSelectCell(int sound, int row);
    void feature_statistics_ViewSelectCell(int sound, int row);

private:
    int SoundOfPage() const;
    // 1 or 2 when the sender is that sound's control (of1, of2), otherwise the page's sound.
    int SoundOfSender(const QObject* sender, const QObject* of1, const QObject* of2) const;
    void CopyFeatureList(ui::ReportList* list, int last_column);
    void ClearFeatureList(ui::ReportList* list, int& counter, int empty_value);
    void DeleteFeatureRows(ui::ReportList* list, int& counter);
    // The pointer panel of a sound shows a pointer row's values.
    void ShowPointerRow(int sound, int row);
    void BuildListEditing();
    // The sound's outline drawn on its picture: a line of `colour` at x.
    void MarkLine(int sound, int x, const QColor& colour);
    // The statistics labels of a sound show a measurement.
    void ShowStatistics(int sound, const explore::IntervalStats& st);
    // Completes an outline of a sound at `end` (a click's or a release's).
    void CompleteOutline(int sound, int end, bool by_release);
    // A newly opened sound has nothing outlined and nothing computed on an interval of it: the
    // next click starts an outline, as on a first opening.
    void ForgetOutline(int sound);
    // The sound's file changed (or the interval it compares): no measurement of an interval of
    // it is held, and its statistics labels (and the peak positions when they are this
    // sound's) show nothing until an outline measures one.
    void ForgetMeasurement(int sound);
    // A row of the sound's statistics list from its statistics labels.
    void AddStatisticsRow(int sound);
    // The sound's per-frame arrays and flags as the last run left them.
    explore::FeatureArrays ArraysOf(int sound);
    // Takes the user back to a listed row's place (the row's numbers of its cells).
    void ReturnTo(int sound, const explore::ReturnPlan& plan);
    void BuildMeasureControls(int n);
    void BuildMenus();
    // The lower half of the sound pages once all their controls are made.
    void ArrangeSoundPages();
    void ArrangeLowerHalf(int n);
    // The comment edit of a sound where its features tab wants it.
    void PlaceCommentEdit(int n);
    void PlacePitchChoices();
    void ConnectMeasureHandlers();
};


// The exploration window the launcher made last.
extern TForm1* Form1;

// The milliseconds of one frame of a sound's run (the Options window's when no sound is
// analysed).
double FrameMs(const CKX_FeatureCalc& calc);
