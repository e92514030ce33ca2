#pragma once
// TclusterIt, the clustering window: sorts the syllables of a syllable table into types, one
// interval of the table at a time, shows the largest clusters in colours, traces a chosen type
// back through the table interval by interval, and writes cluster identifiers into the table's
// `cluster` column. Its settings live in the `screensetting` table.
//
// The computation is CSyllableClusters and CClusterTracer (tables/clustering.h); reading and
// writing go through tables/cluster_store.h. The handlers are split by feature: construction
// and lifecycle (clusterit.cpp), the settings (clusterit_settings.cpp), analysis, drawing and
// tracing (clusterit_analyze.cpp), and the other controls (clusterit_controls.cpp).
#include "frame/ui/modulewindow.h"
#include "tables/cluster_store.h"
#include "tables/clustering.h"

#include <QString>
#include <array>
#include <map>
#include <memory>
#include <vector>

class NumLabel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QTabWidget;
class QTimer;
class QToolButton;
class RadioGroup;
class TMarkChart;

class TclusterIt : public TModuleWindow {
    Q_OBJECT
public:
    explicit TclusterIt(QWidget* owner = nullptr);
    ~TclusterIt() override;

    // ================================================================= computation and state
    CSyllableClusters clusters;
    CClusterTracer tracer;
    clustering::ClusterScreen ClusterScreen;
    int rank_base = 0;
    bool movie_on = false;
    int marker_style = 0;
    // Windows colour values (0x00BBGGRR), entries 1 to 18.
    std::array<uint32_t, 19> colour_table{};
    // Counts of the label slots of the last drawing (0..14 clust1..clust15, 15 left_over).
    std::array<int, clustering::kSlots> label_counts{};
    // Syllables shown in slots at the last drawing.
    int shown_count = 0;
    // The rows the manual tab selected last.
    clustering::Selection manual_selection;

    // ================================================================= controls
    QTabWidget* PageControl1;
    QTabWidget* PageControl2;
    TMarkChart* chart2;  // shown clusters
    TMarkChart* chart;   // residuals
    TMarkChart* chart3;  // all data
    RadioGroup* ChosenCluster;
    QLineEdit* clusterName;
    QCheckBox* warnings;
    QSlider* showClust;
    QLabel* clust_num;
    std::array<QLabel*, 15> clust{};  // clust1 .. clust15
    std::array<QLabel*, 15> Shape{};  // the legend circles beside them
    QLabel* left_over;
    QLabel* counter;
    QLabel* residuals;
    QLabel* development;
    QPushButton *help5, *help6, *help7, *help1, *help4, *BitBtn16;
    RadioGroup* size;
    QPushButton* movie;
    QSlider* slide;
    QSlider* speed;
    QPushButton* Button2;
    QLineEdit* select_it;
    QLineEdit* cluster_name;
    QPushButton *select_quarry, *BitBtn3, *cluster_it, *BitBtn8;
    QLabel* recs1;
    QLabel* done1;
    QPlainTextEdit* Memo1;
    QCheckBox* showData;
    NumLabel* intervalN;
    QListWidget* features;
    RadioGroup* RadioGroup1;
    QSlider* intervalSize;
    QPushButton* BitBtn10;  // "Delete all clusters"
    RadioGroup* dot_size;
    QPushButton* saveClusters;
    QPushButton* backupTable;
    QSlider *thresh, *TrackBar21, *TrackBar1, *TrackBar18, *TrackBar20, *TrackBar19, *TrackBar3,
        *TrackBar2, *toleranceTb;
    NumLabel *durationTresh, *maxDurationThresh, *durThresh, *pitchThresh, *entropyThresh,
        *fmThresh, *meanFrThresh, *GoodnessThresh, *tolerance;
    QLineEdit* quary;
    // Shown while the filter typed is used but cannot be kept for the next window.
    QLabel* filter_kept;
    QPushButton *BitBtn15, *noFilter, *BitBtn2;
    QLabel* wait;
    QPlainTextEdit* Memo2;
    QToolButton* repeat;
    QPushButton *Start, *open_table, *ClearAll, *backwards, *forward, *restart, *reset, *redo,
        *BitBtn1;
    QSlider* Location;
    QProgressBar* prog;
    QProgressBar* prog2;
    RadioGroup* featureX;
    RadioGroup* featureY;
    QLabel* Stage;
    QLabel* toStage;
    RadioGroup* zoom1;
    QCheckBox* writePremit;
    QCheckBox* overwriteClusters;
    QLabel* table_name;
    QLabel* RecordsNum;
    QCheckBox* analyze_all;
    NumLabel* TreshDist;
    NumLabel* maxClust;
    QLabel* vectorSize;
    QPushButton* move_back;
    QPushButton* all_data_included;
    QSlider* Iterations;
    QSlider* EuclideanTB;
    QTimer* Timer1;
    QPushButton *clear_graph, *BitBtn5, *BitBtn6, *save_graph, *saveGraph, *BitBtn14;

    // ================================================================= analysis (clusterit_analyze.cpp)
    // "Analyze": one whole analysis of the current interval; false when it stopped.
    bool StartClick();
    // Reads the interval into `matrix` (a copy of the window's) comparing `flags`; answers the
    // syllables read, 0 when the table gave too few rows (the matrix is untouched). Throws
    // clustering::Refused and the database's errors.
    int ReadInterval(CFeatureMatrix& matrix, const std::array<bool, clustering::kItems>& flags);
    void ClusterPairs();
    void ShowClusters(bool write);
    void PlotAllData();
    double PlotValue(int syllable, int axis) const;
    void redoClick();
    // Tracing.
    void ChosenClusterClick();
    void restartClick();
    void resetClick();
    // One trace step (Trace back, or the idle handler while "Repeat tracing" is down).
    void TraceStep();
    void MyIdleHandler(bool& done);
    void Timer1Timer();

    // ================================================================= controls (clusterit_controls.cpp)
    void open_tableClick();
    void TableOpened();
    void intervalSizeChange();
    void threshChange();
    void TrackBar21Change();
    void EuclideanTBChange();
    void IterationsChange();
    void TrackBarLimitChange(QSlider* bar);
    void showClustChange();
    void toleranceTbChange();
    void move_backClick();
    void all_data_includedClick();
    void RadioGroup1Click();
    void analyze_allClick();
    void featureYClick();
    void dot_sizeClick();
    void zoomClick();
    void ClearAllClick();
    void SaveChart(TMarkChart* which);
    void sizeClick();
    void backwardsClick();
    void forwardClick();
    void LocationChange();
    void movieClick();
    void speedChange();
    void Button2Click();
    void BitBtn15Click();
    void noFilterClick();
    void quaryChange();
    void saveClustersClick();
    void BitBtn2Click();
    void BitBtn10Click();
    void select_quarryClick();
    void BitBtn3Click();
    void cluster_itClick();
    void BitBtn8Click();
    // Saves a setting of the window's screen (errors are shown, not thrown).
    void SaveSetting(const QString& key, const QString& value);
    void SaveSetting(const QString& key, int value) { SaveSetting(key, QString::number(value)); }

    // ================================================================= settings (clusterit_settings.cpp)
    void clusterNameChange();
    void writePremitClick();
    void overwriteClustersClick();
    void featuresClick();
    void DefaultSettings();

    // The merge limits of the "constrains" tab.
    MergeLimits Limits() const;
    // The current syllable table.
    QString CurrentTable() const;
    // A cluster identifier's colour (identifiers above 18 wrap around the table).
    uint32_t IdentifierColour(int id) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildLeft(QWidget* body);
    void BuildRight(QWidget* body);
    void BuildClustersPage();
    void BuildChartPages();
    void BuildManualPage();
    void Connect();
    void LoadSettings();
    void StepBar(QProgressBar* bar);
    // The failure path of a trace step, after the drawing that found it has ended.
    void FinishFailedStep();
    bool Identifier(int& value);

    std::unique_ptr<clustering::ScreenSettingStore> store_;
    int idle_id_ = 0;
    bool table_open_ = false;
    bool small_table_ = false;
    bool step_failed_ = false;
    bool shown_once_ = false;
    bool in_failure_ = false;
};

// The newest clustering window.
extern TclusterIt* clusterIt;
