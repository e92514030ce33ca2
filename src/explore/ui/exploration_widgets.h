#pragma once
// The controls of the exploration window (TForm1), page by page. The window derives from
// ExplorationWidgets, so that its handlers name each control as a member of the window.
#include "platform/ui/namelabel.h"

#include <array>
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

struct ExplorationWidgets {
    // ================================================================= the window and its pages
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

    // ================================================================= sound pages
    // ---- paging, preview strips and the pointer readout (exploration_paging.cpp)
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
        // A press on the strip's cursor: where the pointer took it, and whether the cursor has
        // moved since (a drag) or not (a click).
        int cursor_grab = 0;
        bool cursor_dragging = false;
        bool cursor_moved = false;
    };
    PagingControls paging1, paging2;
    // ---- analysis-setting controls and settings templates (exploration_settings.cpp)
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
    // ---- interval statistics, syllable records, feature rows and curves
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
    // ---- menus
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
    // ---- the editing commands of the feature lists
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

    // ================================================================= result and feature lists
    // The three feature lists of each sound (features at pointer, feature vectors, feature
    // statistics) and the three result lists; rows and columns count from 1 and every list ends
    // in the one empty row where its next entry goes. Their counters are pointer_row1 ..
    // comparison_row (ExplorationState).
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

    // ================================================================= similarity scoring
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

    // ================================================================= syllable tables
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

    // ================================================================= similarity batch
    // The similarity batch page.
    ui::DriveComboBox* DriveComboBox1 = nullptr;
    ui::FileListBox* soundList = nullptr;
    // Beside "Add" and "All": the files of the folder soundList does not offer, and why.
    QLabel* unlisted_files = nullptr;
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
};
