#pragma once
// TDVD_map, the feature-map window: plays a syllable table as a movie of 2-D and 3-D scatter
// plots and a cumulative dot map that advance through the recording days, a raw-feature table
// as a scatter of two raw frame features, and builds daily (or per-count) feature histograms.
//
// The computation is maps/featuremap.h and maps/maphistogram.h; the window owns the values
// they keep (the gap of the last syllable, the development colour, the line, the blink and
// the rotation) and makes them anew for each table it opens. Construction and layout are in
// dvdmap.cpp, the time control, the movie and the histograms in dvdmap_movie.cpp.
#include "frame/ui/modulewindow.h"
#include "maps/featuremap.h"
#include "maps/maphistogram.h"
#include "platform/raw_feature_row.h"

#include <QImage>
#include <QRandomGenerator>
#include <QString>
#include <vector>

class NumLabel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QTimer;
class RadioGroup;
class SelectionTrackBar;
namespace ui {
class SpeedButton;
}
class SurfacePlot3D;
class TMarkChart;
class TScatter3D;

class TDVD_map : public TModuleWindow {
    Q_OBJECT
public:
    explicit TDVD_map(QWidget* owner = nullptr);
    ~TDVD_map() override;

    // ================================================================= state
    bool raw_mode = false;
    bool selection_ready = true;
    QString work_text;
    int rows_per_step = 500;
    int keep_items = 3500;
    int chart_items = 0;
    int current_day = 0, current_hour = 0, current_minute = 0;
    double hatch_date = 0;  // day count of the animal's hatching
    int jitter_amount = 0;
    int marker_kind = 1;
    int hist_columns = 50;
    QString x_column = QStringLiteral("duration"), y_column = QStringLiteral("mean_FM"), z_column;
    maps::Rgb user_color = maps::kRed;
    maps::Rgb raw_color = maps::kRed;
    // What a movie keeps between rows and frames; new for every table opened.
    struct Kept {
        maps::FeatureReader reader;
        maps::DotColorer colors;
        maps::LineRule line;
        maps::MorningBlink blink;
        maps::Rotation rotation;
    };
    Kept kept;
    maps::ClusterStats stats;
    // The rows the last move of the time control read.
    std::vector<maps::SyllableRow> rows;
    std::vector<RawFeatureRow> raw_rows;
    QImage bitmap;

    // ================================================================= controls
    QTabWidget* display;
    QWidget *TabSheet1, *graph, *bitmap_page, *syll_3D, *raw_features_2D, *TabSheet2;
    SelectionTrackBar* Location;
    QSlider *interval, *slide, *speed, *min_duration, *max_duration;
    NumLabel *interval_val, *slide_val, *speed_val, *durationTresh, *max_durationT;
    ui::SpeedButton *forword, *backword, *cluster_mode, *syntax_mode, *synsong;
    QCheckBox *clear, *jitter, *line, *morning_blink, *sound, *calc_daily, *rotate, *auto_scale,
        *bound_box, *dailyhist, *trim_edges, *showGrid, *histdata;
    QPushButton *open_table, *play, *stop, *previous_hour, *next_hour, *next_morning,
        *previous_evening, *options, *new_bird, *BitBtn2, *BitBtn39, *BitBtn1, *BitBtn3, *help5,
        *BitBtn5, *change_color, *save_bitmap, *clear_map, *BitBtn4, *do_histogram, *save_histo,
        *save_chart, *save_3d, *save_raw;
    QTimer* Timer1;
    QLabel *table_name, *bird_name, *model, *training, *current_age, *date, *filename,
        *recordsNum;
    RadioGroup *featureX, *featureY, *featureZ, *rawFeatureX, *rawFeatureY, *color_scheme,
        *dot_size, *zoom, *zoom_raw, *autoscale, *zoom1;
    NumLabel* time_cut;
    QSlider *time_progress, *bout_termination_dur, *bout_count, *line_width, *xScale, *yScale,
        *xOffset, *yOffset, *histInt, *colors, *colorMin, *contrast3D;
    NumLabel *bout_termination_dur_val, *bout_count_val, *line_val, *histIntVal;
    QLabel* intervTxt;
    QLineEdit *min_val, *max_val;
    QLabel *min_valT, *max_valT;
    TMarkChart* chart;
    TMarkChart* raw_features_chart;
    TScatter3D* chart3D;
    QLabel* Image1;
    SurfacePlot3D* dur_hist;
    QPlainTextEdit* Memo1;

    // ================================================================= handlers
    void open_tableClick();
    // Opens a table chosen elsewhere (the dialog's answer); the steps after the choice.
    void TableChosen(const QString& table);
    void LocationChange();
    void LocationKeyDown(int key);
    void LocationKeyUp(int key);
    void Timer1Timer();
    void speedChange();
    void intervalChange();
    void playClick();
    void stopClick();
    void next_hourClick();
    void previous_hourClick();
    void next_morningClick();
    void previous_eveningClick();
    void new_birdClick();
    void color_schemeClick();
    void select_colorClick();
    void cluster_modeClick();
    void featureClick(int axis);
    void displayChange();
    void rawFeatureClick(bool x_axis);
    void clear_mapClick();
    void do_histogramClick();
    void save_histoClick();
    void SaveChart(QWidget* chart_widget);

    // ================================================================= drawing
    void DrawSyllableFrame(bool three_d);
    void DrawBitmapStep();
    void DrawRawFrame();
    double RawFeature(const RawFeatureRow& row, int item);
    maps::Rgb DotColor(const maps::SyllableRow& row);
    maps::ColorChoice ColorChoiceNow() const;
    void ShowBitmap();
    // The time control as the jumps and the histogram move it.
    class Cursor;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildLayout();
    void Connect();
    void SetMovieEnabled(bool on);
    // The rows of the time control's position; throws what the database throws.
    void ReadPosition();
    double pen_x_ = 0, pen_y_ = 0;  // where the 2-D chart's line stands
    bool stepping_ = false;  // a timer step, a jump or a histogram moves the control
    int read_limit_ = 0;     // how many rows the last read of a position asked for
    QString read_error_;
    QRandomGenerator random_;
};

extern TDVD_map* DVD_map;
