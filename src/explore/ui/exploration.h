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

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QAction;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QScrollBar;
class QPushButton;
class QScrollArea;
class QSlider;
class QTabWidget;
class QTableWidget;
class NumLabel;
class RadioGroup;
class TFrame1;
class TImageControl;
namespace platform::db {
class Table;
}
class CWavIterator;
class QAction;
class QChartView;
class QGroupBox;
class QLineSeries;
class QMenu;
class QToolButton;
class TScatter3D;
namespace ui {
class DirectoryListBox;
class DriveComboBox;
class FileListBox;
class MediaPlayer;
class Page;
class PageControl;
class ReportList;
class SpeedButton;
}  // namespace ui

// The controls of one sound's page (sound 1's names, sound 2's in brackets where they differ).
struct SoundControls {
    ui::Page* page = nullptr;                 // Song1 (Song2)
    TImageControl* image = nullptr;           // Image1 (Image2)
    QScrollArea* scroll = nullptr;            // ScrollBox3 (ScrollBox4)
    QWidget* preview_panel = nullptr;
    TImageControl* preview_sono = nullptr;
    QFrame* preview_cursor = nullptr;
    TImageControl* preview_scale = nullptr;
    QPushButton* preview_button = nullptr;    // Preview (Preview2)
    QPushButton* open_button = nullptr;       // newB (new2B)
    ui::MediaPlayer* player = nullptr;        // song_play (play_song2)
    QPushButton* play = nullptr;              // play1 (play2)
    NameLabel* name = nullptr;                // songname (SongName2a)
    NameLabel* name_b = nullptr;                 // songname1b (songname2b), on the Similarity page
    QLabel* bird_name = nullptr;
    QLabel* age = nullptr;
    QLabel* details = nullptr;
    QSlider* derivTB = nullptr;
    NumLabel* deriv_val = nullptr;
    QSlider* entropyTb = nullptr;
    NumLabel* entropy_val = nullptr;
    QLabel* unit = nullptr;                   // Label5 (Label11)
    QLabel* ent_label = nullptr;
    QSlider* brightness = nullptr;            // sldrBrightness (sldrBrightness2)
    NumLabel* contrast = nullptr;             // contrast1 (contrast2)
    QSlider* data_window = nullptr;
    QSlider* advance = nullptr;
    QSlider* frequency_range = nullptr;
    NumLabel* windowTB = nullptr;
    NumLabel* advanceTb = nullptr;
    NumLabel* frequency_range_val = nullptr;  // frequency_range_val (frequency_range2_val)
    RadioGroup* deriv_display = nullptr;
    RadioGroup* pagination = nullptr;
    RadioGroup* stretch = nullptr;
    RadioGroup* CalcMode = nullptr;
    QTabWidget* features_display = nullptr;
    QTabWidget* data_control = nullptr;       // data_control1 (data_control2)
    TFrame1* frame = nullptr;                 // Frame11 (Frame12)
    QCheckBox* auto_create_tables = nullptr;
    std::array<QLabel*, 5> y{};               // y1 .. y5 (y1b .. y5b), bottom to top
    QPushButton* update_display = nullptr;
    QPushButton* update_segment = nullptr;    // update_multisegment (update_segment2)
    QPushButton* add_records = nullptr;       // addBtn_alt (Addrec2_alt)
    QLabel* table_name = nullptr;
    QLabel* RecordsNum = nullptr;
    RadioGroup* raw_features = nullptr;       // raw_features (raw_features_2)
    QLineEdit* raw_features_edit = nullptr;   // raw_features1 (raw_features2)
    QPlainTextEdit* file_comments = nullptr;
    QWidget* analysis_view = nullptr;
    QWidget* feature_buttons = nullptr;
    // The feature buttons by segmentation feature (amplitude, pitch, mean frequency, goodness,
    // FM, AM, Wiener entropy, continuity in time and in frequency).
    std::array<ui::SpeedButton*, 9> feature{};
    QLabel* columns_note = nullptr;           // what of a long sound the image leaves out
};

// Pointers to the engine's per-frame arrays, taken after each analysis of a sound.
struct FeatureRefs {
    float *pitch = nullptr, *FM = nullptr, *am = nullptr, *entropy = nullptr,
          *goodness = nullptr, *mean_frequency = nullptr, *amplitude = nullptr,
          *mean_frequency_amp = nullptr, *pitch_norm = nullptr, *FM_norm = nullptr,
          *entropy_norm = nullptr, *goodness_norm = nullptr, *am_norm = nullptr,
          *continuity_t = nullptr, *continuity_f = nullptr, *principal_frequency = nullptr,
          *DAS = nullptr;
};

class TForm1 : public TModuleWindow,
               public ExploreSegmentationServices,
               public OpenSoundTarget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* owner = nullptr);
    ~TForm1() override;

    // ================================================================= engines and sounds
    CKX_FeatureCalc calc1, calc2;
    QString analysed_path;
    QString sound1_path, sound2_path;
    bool sound1_loaded = false, sound2_loaded = false;
    int frames1 = 0, frames2 = 0;
    int start1 = 1, end1 = -1, start2 = 1, end2 = -1;
    int outline_state1 = 0, outline_state2 = 0;
    bool outlined1 = false, outlined2 = false;
    bool interval_has_signal1 = false, interval_has_signal2 = false;
    int click_x1 = 0, click_x2 = 0;
    bool dragging = false;
    // The interval last outlined on sound 1 (0: none yet).
    int marked_start1 = 0, marked_end1 = 0;
    int stats_sound = 0;
    bool interval_changed = true;
    FeatureRefs features1, features2;
    uint8_t* sound_flags1 = nullptr;
    uint8_t* sound_flags2 = nullptr;
    int samples = 0;
    int advance_used1 = 0, advance_used2 = 0;

    // ---- pages of a sound shown page by page
    bool page_forward = true;
    int page_first = 0, page_end = 0;
    bool page_next1 = false, page_back1 = false, page_next2 = false, page_back2 = false;
    // Whether the sound is shown page by page (as the dialog left it), the frame after its page,
    // its page counter and the frames of its whole file.
    bool pagination1 = false, pagination2 = false;
    int page_start1 = 0, page_start2 = 0;
    int page_pos1 = 0, page_pos2 = 0;
    int frame_count1 = 0, frame_count2 = 0;
    bool preview_toggle1 = true, preview_toggle2 = true;
    bool paging_changed = false;
    bool display_ready1 = false, display_ready2 = false;

    // ---- result lists, scoring and the batch (their pages fill them)
    int pointer_row1 = 1, pointer_row2 = 1;
    int vector_row1 = 0, vector_row2 = 0;
    int stats_row1 = 1, stats_row2 = 1;
    int similarity_row = 1, batch_row = 1, comparison_row = 1;
    bool gui_drawing = true;
    bool scoring_now = false, scored = false;
    bool batch_running = false;
    // A scoring is under way (the window answers events between its steps, but takes no input
    // but "Break", and the automation object refuses calls); Break asks it to stop.
    bool scoring_running = false, scoring_stop = false;
    float threshold_time_courses = 1.08f, threshold_mean_values = 0.32f;
    float sg5[6] = {}, sg7[8] = {};
    int next_section_row = 1;

    // ---- segmentation
    bool target_sound1 = false;
    bool resegment_request1 = false, resegment_request2 = false;
    bool secondary_request1 = false, secondary_request2 = false;
    bool aux_objects1 = false, aux_objects2 = false;
    std::vector<std::unique_ptr<QObject>> aux_slots1, aux_slots2;
    // Exceptions counted by CountError in this window.
    int error_count = 0;
    // The window's first opening of sound 1 takes the folder of settings row 1.
    bool first_opening = true;

    // ================================================================= controls
    ui::PageControl* display = nullptr;
    ui::Page *Song1 = nullptr, *Song2 = nullptr, *Features_space = nullptr,
             *Similarity = nullptr, *Combined = nullptr, *simlilarity_batch = nullptr,
             *Rhythm = nullptr, *Viewer = nullptr, *options = nullptr;
    SoundControls s1, s2;
    QCheckBox* smooth = nullptr;
    QCheckBox* equalize = nullptr;
    QCheckBox* auto_gain = nullptr;
    QComboBox* templates = nullptr;
    QPushButton* BitBtn5 = nullptr;
    ui::DirectoryListBox* DirectoryListBox1 = nullptr;
    std::array<TImageControl*, 5> viewer_images{};  // Image10 .. Image14
    QWidget* show_song2 = nullptr;
    QWidget* per_sound2 = nullptr;
    QFrame* range_up_shading = nullptr;
    QFrame* range_down_shading = nullptr;
    ui::SpeedButton* mfaB = nullptr;
    // The analysis settings and the segmentation panel of each sound page, as two tabs.
    QTabWidget *settings_tabs1 = nullptr, *settings_tabs2 = nullptr;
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
    // Similarity page.
    QPushButton* ScoreB = nullptr;
    NumLabel *similarityN = nullptr, *accuracyN = nullptr, *sequentialN = nullptr,
             *scoreN = nullptr;
    QCheckBox *similarityCB = nullptr, *accuracyCB = nullptr, *sequentialCB = nullptr;
    TImageControl *Image3 = nullptr, *Image4 = nullptr, *Similarity_image = nullptr;
    // The image buttons by picture (explore::SimilarityImage).
    std::array<ui::SpeedButton*, 13> similarity_buttons{};
    QPushButton *ZoomIB = nullptr, *ZoomOB = nullptr, *SaveScore = nullptr;
    ui::SpeedButton *conservative = nullptr, *liberal = nullptr, *sections = nullptr,
                    *diagonal = nullptr;
    QCheckBox* gui = nullptr;
    QSlider *IntervalTB = nullptr, *ThreshlodTB = nullptr, *sim_contrast = nullptr,
            *SimilaritySection = nullptr, *TimeWarpTB = nullptr, *match_tolerance = nullptr;
    NumLabel *IntervalNum = nullptr, *ThreshNum = nullptr, *SectionTab = nullptr,
             *TimeWarpLB = nullptr, *match_tolerance_level = nullptr;
    QPushButton *save_score = nullptr, *delete_similarity_recs = nullptr;
    QCheckBox *autosave_similarity = nullptr, *save_sections = nullptr, *save_matrix = nullptr;
    QLineEdit* similarity_comments = nullptr;
    QCheckBox* warnings = nullptr;  // on the options page
    // Segmented comparisons page.
    QWidget* ScrollBox7 = nullptr;
    TImageControl *Image6 = nullptr, *Image7 = nullptr;
    // Scrolls both pictures together (a slide or an alignment between them stays as it is).
    QScrollBar* comparison_scroll = nullptr;
    int comparison_offset = 0;  // the scroll bar's value the pictures are placed for
    bool comparison_scrolling = false;  // the bar is moving them
    NameLabel *comp_sound1 = nullptr, *comp_sound2 = nullptr;
    QWidget* ks_panel = nullptr;
    NumLabel *syll_Score = nullptr, *ks_all = nullptr, *ks_pitch = nullptr,
             *ks_entropy = nullptr, *ks_FM = nullptr, *ks_Amplitude = nullptr,
             *ks_peak = nullptr, *ks_goodness = nullptr;
    QCheckBox *calc_KS = nullptr, *smoothi = nullptr;
    QPushButton *saveScoreSegm = nullptr, *BitBtn31 = nullptr, *BitBtn18 = nullptr;
    QLineEdit* comparison_comments = nullptr;
    QCheckBox* align = nullptr;    // "align segments"
    QLabel* StaticText67 = nullptr;
    // Scoring state: the thirteen pictures of the last scoring, the zoom applied to the
    // pictures, the sections kept by it (stored with an automatically saved score).
    SimilarityPictureSet similarity_images;
    // The scoring's matrices, kept from one scoring to the next.
    explore::SimilarityRoom similarity_room;
    float zoom_offset = 0;
    bool interval_outlined = false;
    std::array<int, 4> strips_interval{};  // the intervals the strips show
    int length1 = 0, length2 = 0, half_window = 0;
    int section_count = 1, section_score_sum = 0, section_cell_sum = 0;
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
    // Draws the shown image of a sound into its image control, with the note on what a long
    // sound leaves out.
    void DrawSoundImage(int sound);

    // ==== period, rhythm, state durations, long-file viewer and feature space
    // ---- the Rhythm page: the period panels of sound 1 and sound 2
    struct PeriodPanel {
        QPushButton* calc = nullptr;    // calc_period (calc_period2)
        QPushButton* save = nullptr;    // save_period (save_period2)
        NumLabel* mean = nullptr;       // meanEuclideanDist (meanEuclideanDist2)
        NumLabel* median = nullptr;     // median_period (median_period2)
        NumLabel* random = nullptr;     // random_period (random_period2)
    };
    PeriodPanel period1, period2;
    QCheckBox* period_estimate = nullptr;
    QSlider* TBperiod = nullptr;
    QSlider* TBperThresh = nullptr;
    NumLabel* ThreshNum2 = nullptr;
    NumLabel* ThreshNum3 = nullptr;
    // What the last "Calc" of a sound computed, and on which interval (the file's frames).
    struct PeriodResult {
        bool computed = false;
        int start = 0, end = 0;
        double start_ms = 0;
        double mean = 0;
        double median = 0, random = 0;
    };
    PeriodResult period_result1, period_result2;
    // The generator of a period estimate on frames a .. b - 1 (tests put their own).
    std::function<std::mt19937(int a, int b)> period_generator = explore::PeriodGenerator;
    // ---- the rhythm spectrum
    RadioGroup* rhythm_range = nullptr;
    RadioGroup* rhythm_feature = nullptr;
    RadioGroup* rhythm_filter = nullptr;
    QPushButton* calc_rhythm = nullptr;
    QChartView* rhythm_chart = nullptr;
    QLineSeries* rhythm_series = nullptr;
    RadioGroup* zoom = nullptr;
    QCheckBox* print_rhythm = nullptr;
    QPlainTextEdit* rhythm_data = nullptr;
    QToolButton *copy13 = nullptr, *cut13 = nullptr, *paste13 = nullptr;
    // ---- the options page: durations of states
    QSlider* state_transition_TB = nullptr;
    NumLabel* state_transition_Num = nullptr;
    QSlider* missmatchesTb = nullptr;
    NumLabel* missmatchesNum = nullptr;
    QPushButton* calcnote = nullptr;
    QCheckBox* smoothy = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    // ---- the Viewer page
    QPushButton* open_viewer = nullptr;
    QPushButton* forward = nullptr;
    QPushButton* backwards = nullptr;
    QLabel* page = nullptr;
    QSlider* gain3 = nullptr;
    QSlider* advance_viewer = nullptr;
    NumLabel* advance_viewerTb = nullptr;
    QSlider* viewer_range = nullptr;
    NumLabel* viewer_freq = nullptr;
    // The viewer's own engine and reader, and its pages.
    std::unique_ptr<explore::EngineViewerScanner> viewer_scanner;
    std::unique_ptr<explore::ViewerPager> viewer;
    bool viewer_loaded() const { return viewer && viewer->loaded(); }
    // ---- the feature-space page
    TScatter3D* feature_space = nullptr;
    QMenu* mouse_action = nullptr;
    QAction *Rotate1 = nullptr, *Pan1 = nullptr, *Zoom1 = nullptr;
    RadioGroup* MouseAction = nullptr;  // "Rotate", "Pan", "Zoom"
    QWidget* ChoiseBox = nullptr;
    QGroupBox* featuresBox1 = nullptr;
    QGroupBox* featuresBox2 = nullptr;
    // The check boxes of the two boxes, in the order their values are taken.
    std::vector<QCheckBox*> frame_feature_boxes, interval_measure_boxes;
    ui::SpeedButton* DrawAll = nullptr;
    ui::SpeedButton* GlobalPlotB = nullptr;
    RadioGroup* SelectSound = nullptr;
    TImageControl* Image8 = nullptr;
    QComboBox* ColorBox = nullptr;
    QComboBox* MarkSel = nullptr;
    RadioGroup* FS_plot_options = nullptr;
    QPushButton *DrawB = nullptr, *ClearB = nullptr, *printB = nullptr, *BitBtn1 = nullptr;
    QMenu* draw_features = nullptr;
    QAction *Draw1 = nullptr, *Color1 = nullptr, *Goway = nullptr;
    // The sound a press on Image8 outlines: 0 sound 1, 1 sound 2 (SelectSound's item).
    int feature_space_sound = 0;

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
    // The syllable-table controls of one sound page (sound 1's names, sound 2's in brackets).
    struct TableControls {
        QPushButton* new_bird = nullptr;        // "Load animal" (new_bird2)
        QPushButton* openTable = nullptr;       // "Open syllable table" (openTable2 "Open")
        QPushButton* open_table_alt = nullptr;  // sound 1 only
        QPushButton* new_table = nullptr;       // "New syllabe table" (new_table2 "New")
        QPushButton* view_recs = nullptr;       // (view_recs2 "View table")
        QPushButton* delete_all = nullptr;      // (delete_all2 "Delete")
        QPushButton* remove_rec = nullptr;      // (BitBtn48 "Delete row")
        QPushButton* ToExcel = nullptr;         // (ToExcel2)
        QPushButton* clusters = nullptr;        // "View Clusters" (cluster2)
        QPushButton* cluster_table = nullptr;   // "Cluster it!" (BitBtn12)
        QPushButton* save_comments = nullptr;   // (save_comments2)
    };
    TableControls t1, t2;
    QPushButton* matlab = nullptr;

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

    // The similarity batch page.
    ui::DriveComboBox* DriveComboBox1 = nullptr;
    ui::FileListBox* soundList = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton *BitBtn2 = nullptr, *add = nullptr, *add_all = nullptr;
    QListWidget *List1 = nullptr, *List2 = nullptr;
    RadioGroup* MtimesN = nullptr;
    RadioGroup* data_type = nullptr;
    QWidget* target_score = nullptr;
    QLineEdit *selection = nullptr, *folder = nullptr, *folder2 = nullptr, *to_ms = nullptr,
              *to_ms_start = nullptr, *iterations = nullptr, *buffer = nullptr;
    QLabel *querry_text = nullptr, *table1L = nullptr, *table2L = nullptr,
           *table1_numL = nullptr, *table2_numL = nullptr, *batch_tablename2 = nullptr,
           *batch_count_table2 = nullptr, *batch_folder2 = nullptr;
    QPushButton *BitBtn21 = nullptr, *batch_table2_open = nullptr, *input2 = nullptr,
                *folder2_btn = nullptr;
    QPushButton *DoBatch = nullptr, *breakIt = nullptr, *BitBtn22 = nullptr, *BitBtn29 = nullptr;
    QFrame* st = nullptr;
    QPlainTextEdit* batch_log = nullptr;
    QPushButton *copy14 = nullptr, *cut14 = nullptr, *paste14 = nullptr;
    bool list2_active = false;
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
    // How many analyses each sound's engine has made (index 1 and 2): an opening, a page,
    // "Update display" and a batch load each raise its count.
    std::array<unsigned, 3> analyses{};
    // Each engine's count after the batch's last load of it: the engine holds what the batch
    // loaded while its count stands there.
    std::array<unsigned, 3> batch_analysis{};
    // The sounds a batch load changed, whose pages are brought up to date when the run stops,
    // and those whose picture the load did not draw (the page shows none until then).
    std::array<bool, 3> batch_page_due{}, batch_undrawn{};
    // Stores the rows held; "" when stored (or none held). Else the reason, written to the
    // log: the run is then stopped and taken back to the first pair whose row was not stored,
    // so that "Resume" scores it again.
    QString StoreBatchScores();

    void BuildSimilarityBatchPage();
    void BuildTableControls(int n);
    void DoBatchClick();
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
    // Per sound: the page buttons over the image (">>" advanceDisplay / advanceDisplay2, "<<"
    // goBackDisplay / goBackDisplay2, hidden until the pointer offers them), the line that
    // follows a drag over the image (drag_cursor / drag_cursor2) and the readout under the
    // pointer (timeL / time2L, frequencyL / frequency2L and the eleven feature labels).
    struct PagingControls {
        QPushButton* advanceDisplay = nullptr;
        QPushButton* goBackDisplay = nullptr;
        QFrame* drag_cursor = nullptr;
        NumLabel *timeL = nullptr, *frequencyL = nullptr, *entropyL = nullptr,
                 *modulationL = nullptr, *AML = nullptr, *PeakFreqL = nullptr,
                 *pitchL = nullptr, *AmplitudeL = nullptr, *PgoodL = nullptr,
                 *Principal_frN = nullptr, *continuity_tN = nullptr, *continuity_fN = nullptr,
                 *slopeN = nullptr;
        // A drag of the strip's cursor: where the pointer took it.
        int cursor_grab = 0;
        bool cursor_dragging = false;
    };
    PagingControls paging1, paging2;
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
    QPushButton* newScale = nullptr;  // "Save settings"
    QSlider *range_down = nullptr, *range_up = nullptr;
    NumLabel *range_down_val = nullptr, *range_up_val = nullptr;
    // Sliders of sound 2's limits whose change does nothing.
    QSlider *range_down2 = nullptr, *range_up2 = nullptr;
    QFrame *range_down_shading2 = nullptr, *range_up_shading2 = nullptr;
    QSlider* min_peak_freq = nullptr;
    NumLabel* min_peak = nullptr;
    RadioGroup* noise_detect = nullptr;
    QSlider* noise_ratio = nullptr;
    NumLabel* noise_tb = nullptr;
    QPushButton* BitBtn23 = nullptr;
    QCheckBox* boost = nullptr;
    QSlider* minfr_tb = nullptr;
    NumLabel* minfr = nullptr;
    RadioGroup *cepst_pitch = nullptr, *cepstrum_pitch2 = nullptr;
    RadioGroup* pitch_method = nullptr;
    RadioGroup* age_or_day = nullptr;
    QCheckBox* calc_contours = nullptr;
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
    // The three feature lists of each sound (features at pointer, feature vectors, feature
    // statistics) and the three result lists; rows and columns count from 1 and every list ends
    // in the one empty row where its next entry goes. Their counters are pointer_row1 ..
    // comparison_row above.
    ui::ReportList *feature_at_pointer_list = nullptr, *feature_at_pointer_list2 = nullptr;
    ui::ReportList *feature_vector_list = nullptr, *feature_vector_list2 = nullptr;
    ui::ReportList *feature_statistics_View = nullptr, *feature_statistics_View2 = nullptr;
    ui::ReportList* similarity_view = nullptr;
    ui::ReportList* similarity_batch_view = nullptr;
    ui::ReportList* comparison_view = nullptr;
    // "Save" of the pointer pages, of sound 2's statistics page and of the result pages.
    QPushButton *save_xml = nullptr, *BitBtn9 = nullptr, *save_stats2 = nullptr,
                *save_sim = nullptr, *save_comparison = nullptr, *save_batch = nullptr;
    // "Save" of the vector pages and of sound 1's statistics page, under a name of the user's.
    QPushButton *feature_vector_XML = nullptr, *BitBtn41 = nullptr, *save_stats = nullptr;
    // "Copy", "Cut", "Delete row" and "Delete All" of the three result lists.
    QPushButton *copy12 = nullptr, *cut12 = nullptr, *delete_sim_row = nullptr,
                *delete_similarity = nullptr;
    QPushButton *copy_comparison = nullptr, *cut_comparison = nullptr,
                *delete_row_comparison = nullptr, *delete_comparison = nullptr;
    QPushButton *batch_copy = nullptr, *batch_cut = nullptr, *batch_deleterow = nullptr,
                *batch_delete = nullptr;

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
    bool LoadSound(int n, const QString& path, int draw_windows, bool paged, int start);
    // LoadSound on a file its reader has opened already.
    bool LoadOpened(int n, CWavIterator& reader, const QString& path, int draw_windows,
                    bool paged, int start);
    bool AnalyzeSoundFile(int n, const QString& file, bool paged, int start);
    bool AnalyzeOpened(int n, CWavIterator& reader, const QString& file, bool paged, int start);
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

    // What a sound's picture shows, so that a re-segmentation draws again only the columns
    // whose syllable marks changed, and takes its threshold lines away again.
    struct DrawnImage {
        const CKX_FeatureImage* image = nullptr;
        float scale = 0;
        unsigned lines = 0;  // the overlay lines drawn, one bit each
        CKX_ImageSettings settings;
        std::vector<uint8_t> marks;  // per column: the syllable mark it was drawn with
        // The rows under the threshold lines, as they were before the lines were drawn.
        std::vector<std::pair<int, std::vector<uint32_t>>> under;
        bool valid = false;
        int slices() const { return static_cast<int>(marks.size()); }
    };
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
    // The statistics labels of one feature: mean, minimum, maximum and spread.
    struct StatLabels {
        NumLabel *avg = nullptr, *min = nullptr, *max = nullptr, *var = nullptr;
    };
    // The feature buttons of a sound page in the order of the Features menu (amplitude, pitch,
    // mean frequency, principal contour, goodness, FM, AM, entropy, continuity in time and in
    // frequency, DAS).
    static constexpr int kCurveButtons = 11;
    struct MeasureControls {
        // By feature: mean frequency, principal frequency, pitch, FM, DAS, AM, entropy,
        // amplitude, goodness, continuity in time, continuity in frequency.
        std::array<StatLabels, 11> stats{};
        NumLabel *begin = nullptr, *end = nullptr, *duration = nullptr;  // beginL, endL, durationL
        QLineEdit* comments = nullptr;         // comments (comments2)
        QPushButton* AddBt = nullptr;          // "Add rec"
        QPushButton* add_raw_features = nullptr;
        QPushButton* SaveB = nullptr;          // "Save Sonogram" (SaveB2)
        QCheckBox* autosave_image = nullptr;   // autosave_image (autosave_image2)
        ui::SpeedButton* group = nullptr;      // "Group features display"
        std::array<ui::SpeedButton*, kCurveButtons> curve{};
        ui::SpeedButton* mfa = nullptr;        // mfaB (mfaB2), hidden
        QSlider* contour_thresh = nullptr;
        NumLabel* contour_thresh_val = nullptr;
        NumLabel* contour_bias = nullptr;
        QPushButton* help = nullptr;           // the pointer page's help (help3, BitBtn34)
    };
    MeasureControls m1, m2;
    NumLabel* Pos_maxAmp1 = nullptr;
    NumLabel* Pos_maxFreq1 = nullptr;
    QCheckBox* adjust_pitch = nullptr;
    RadioGroup* sound_detection_terms = nullptr;
    QSlider* contour_biasTB = nullptr;
    QSlider* contour_biasTB2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* paste11 = nullptr;
    QPushButton* BitBtn17 = nullptr;
    std::vector<QPushButton*> help_buttons;

    // The statistics of the interval measured last on each sound.
    explore::IntervalStats interval1, interval2;
    bool interval_stats1 = false, interval_stats2 = false;
    // The statistics labels of each sound show a measurement (until it is forgotten), and the
    // sound whose measurement the peak positions show (0 none).
    bool stats_shown1 = false, stats_shown2 = false;
    int peak_positions_sound = 0;
    // The interval of sound 1 whose statistics the labels show: its frames and the analysis
    // (the count of `analyses`) they were measured on.
    struct MeasuredInterval {
        unsigned analysis = 0;
        int start = -1, end = -1;
    } measured1;
    // The serial number the next syllable record takes (both sounds).
    int record_serial = 0;
    bool save_image_sound2 = false;

    // Menus.
    QMenuBar* MainMenu1 = nullptr;
    QAction *Open1 = nullptr, *Play3 = nullptr, *SaveAs1 = nullptr, *Saverawfeatures1 = nullptr,
            *Save1 = nullptr, *Close1 = nullptr, *Exit1 = nullptr, *ou1 = nullptr,
            *Sound11 = nullptr, *Sound21 = nullptr, *Sounds121 = nullptr;
    std::array<QAction*, kCurveButtons> feature_menu{};  // Amplitude_m .. Continuityoverspace_m
    QMenu* save_features = nullptr;
    QAction *save_features_at_pointer = nullptr, *save_rawfeatures = nullptr,
            *save_mean_features = nullptr, *Playsound1 = nullptr, *gotoothersound1 = nullptr,
            *similarity2 = nullptr, *Goaway1 = nullptr;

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
    // The editing commands of the feature lists.
    QPushButton *features_to_clipboard = nullptr, *features_to_clipboard2 = nullptr,
                *cut = nullptr, *BitBtn8 = nullptr, *delete_feature_row = nullptr,
                *BitBtn11 = nullptr, *Clear_featurelist = nullptr, *BitBtn13 = nullptr,
                *clear_selection = nullptr, *BitBtn10 = nullptr;
    QPushButton *feature_vector_to_clipboard = nullptr, *feature_vector_to_clipboard2 = nullptr,
                *feature_vector_cut = nullptr, *feature_vector_cut2 = nullptr,
                *delete_featurevector_rows = nullptr, *delete_vector_row2 = nullptr,
                *delete_featurevector = nullptr, *delete_featurevector2 = nullptr;
    QPushButton *copy_stats = nullptr, *copy_stats2 = nullptr, *cut_featurestatview = nullptr,
                *BitBtn19 = nullptr, *delete_row_stats = nullptr, *BitBtn4 = nullptr,
                *Clear_featurestatview = nullptr, *Clear_featurestatview2 = nullptr;
    RadioGroup *switch_stats_diplay = nullptr, *RadioGroup1 = nullptr;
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


// Long work of a window (opening and analysing a sound, scoring, a period): the window is drawn
// again first, so that a dialog just closed leaves no trace, and the wait cursor shows until
// the work ends, however it ends.
class WaitWhile {
public:
    // `settle`: let the window system take the closed dialog away first (only outside runs
    // driven by the event loop, such as the similarity batch).
    explicit WaitWhile(QWidget* window, bool settle = false);
    ~WaitWhile();
    WaitWhile(const WaitWhile&) = delete;
    WaitWhile& operator=(const WaitWhile&) = delete;
};

// The exploration window the launcher made last.
extern TForm1* Form1;

// The milliseconds of one frame of a sound's run (the Options window's when no sound is
// analysed).
double FrameMs(const CKX_FeatureCalc& calc);
