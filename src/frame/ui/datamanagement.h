#pragma once
// "Data Management": the visible side of the database gateway. Its pages manage animals,
// actions and the lab notebook, show, create, empty and delete tables and databases, back up
// and restore, export a syllable table to Excel, and sort sound files into daily folders.
// Created hidden at start-up and only shown and hidden afterwards; it shows the gateway's state
// (DataForm emits stateChanged when its labels or the grid's binding change).
#include "frame/ui/modulewindow.h"
#include "platform/ui/datacontrols.h"
#include "platform/ui/filelists.h"
#include "platform/ui/pickers.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <array>
#include <memory>

class CSqlDumper;
class CSqlRestorer;

class TDataManagement : public TModuleWindow {
    Q_OBJECT
public:
    explicit TDataManagement(QWidget* owner = nullptr);
    ~TDataManagement() override;

    // Page indexes of datapages.
    enum Page {
        MainPage = 0,
        AnimalsPage = 1,
        ActionsPage = 2,
        TablesPage = 3,
        NotebookPage = 4,
        MatlabPage = 5,
        WavePage = 6,
        ExportPage = 7
    };

    // Shows the window for the exploration window: on a page (TablesPage or AnimalsPage), and
    // closing it does not show the launcher.
    void ShowFromExploration(Page page);

    QTabWidget* datapages;
    QWidget* TabSheet1;
    QWidget* animals_table;
    QWidget* action_table;
    QWidget* data_table;
    QWidget* notebook;
    QWidget* matlab;
    QWidget* wave;
    QWidget* Export;
    QTimer* Timer1;

    // ---------------------------------------------------------- Main
    QPushButton* animals;
    QPushButton* view_data_btn;
    QPushButton* export_btn;
    QPushButton* backup_btn;
    QPushButton* create_table_btn;

    // ---------------------------------------------------------- Manage animals
    ui::DBGrid* animals_grid;
    ui::NumLabel* age;
    ui::NumLabel* training;
    QToolButton* allow_changes;
    QGroupBox* edit_box;
    ui::DateTimePicker* hatched;
    ui::DateTimePicker* trained;
    ui::DateTimePicker* train_time;
    QLineEdit* name;
    QLineEdit* weight;
    QLineEdit* song;
    QLineEdit* audio;
    QLineEdit* cage;
    QLineEdit* song_quota;
    QLineEdit* photoperiod;
    QLineEdit* attributes;
    QLineEdit* bird_comments;
    QComboBox* gender;
    // Procedures 1 to 3 (controls procedure1 ..., panels Panel5 to Panel7).
    std::array<QWidget*, 3> Panel{};
    std::array<QLineEdit*, 3> procedure{};
    std::array<ui::DateTimePicker*, 3> procedure_schedule{};
    std::array<ui::DateTimePicker*, 3> procedure_time{};
    std::array<ui::NumLabel*, 3> procedure_age{};
    // "Now" buttons set_time1 to set_time5.
    std::array<QPushButton*, 5> set_time{};
    QPushButton* update_table;

    // ---------------------------------------------------------- Actions
    ui::DBGrid* actions_grid;
    ui::DBNavigator* DBNavigator5;
    QToolButton* allow_action_changes;
    QLineEdit* action_type;
    std::array<QLineEdit*, 4> attribute_name{}; // attribute1_name ...
    std::array<QLineEdit*, 4> attribute_val{};  // attribute1_val ...
    QLineEdit* action_comments;
    QPushButton* add_action;
    QPushButton* update_action;

    // ---------------------------------------------------------- Lab notebook
    QLabel* date_Label;
    QGroupBox* animal_pannel;
    // Data labels of the current animal: bird_name, sex, hatched, model, location, training.
    std::array<ui::DBText*, 6> animal_fields{};
    QLabel* age_lb;
    ui::DBNavigator* DBNavigator1;
    QGroupBox* action_pannel;
    ui::DBText* action_typeLb;
    // The action's attributes in the panel: named attribute1_name, attribute1_value ... (the
    // Actions page's edits attribute1_name, attribute1_val ... are other controls).
    std::array<ui::DBText*, 3> panel_attribute_name{};
    std::array<ui::DBText*, 3> panel_attribute_value{};
    ui::DBText* action_ID;
    ui::DBNavigator* DBNavigator3;
    QLineEdit* comments;
    QLineEdit* resource_location;
    QLineEdit* file1;
    QLineEdit* file2;
    QToolButton* allow_action_animal_changes;
    QPushButton* Add_experiment_record;
    QPushButton* update_experiment_record;
    ui::DBGrid* action_animal_grid;
    ui::DBNavigator* DBNavigator4;
    QPushButton* notebook_help;
    QPushButton* notebook_apply_filter;
    QPushButton* notebook_clear_filters;

    // ---------------------------------------------------------- Manage tables
    ui::NumLabel* recordsNum;
    QLabel* table_name;
    QPushButton* CountRecs;
    ui::DBGrid* CRDBGrid1;
    QPushButton* BitBtn32;
    QPushButton* update_display;
    QTabWidget* manage_tables;
    QWidget* backup;
    QWidget* view_tables;
    QWidget* create_tables;
    QPushButton* openTable;
    QPushButton* open_raw;
    QPushButton* open_FILE_table;
    QPushButton* open_Similarity;
    QPushButton* open_settings;
    QPushButton* new_table;
    QPushButton* BitBtn9;
    QPushButton* new_file_tableB;
    QPushButton* new_settings;
    QPushButton* empty_table;
    QPushButton* delTable;
    QPushButton* BitBtn5;
    QPushButton* BitBtn4;
    QPushButton* backup_table;
    QPushButton* restore_table;
    QPushButton* backup_all;
    QPushButton* restore_all;
    QProgressBar* backup_progress;
    QProgressBar* restore_progress;
    QLabel* backup_error;
    QLabel* StaticText21;

    // ---------------------------------------------------------- Export data
    QPushButton* ToExel;
    // How far the running export has got.
    QProgressBar* excel_progress;
    QPushButton* SimToExcel;
    QPushButton* export_data;
    QPushButton* new_brain_table;
    QPushButton* Button1;

    // ---------------------------------------------------------- Export data (older utility)
    QPushButton* open_table;
    QListWidget* CheckListBox1;
    QPushButton* BitBtn2;
    QSlider* startTb;
    QLabel* start;
    QPushButton* forward;
    QGroupBox* steps;
    QButtonGroup* steps_items;
    QSlider* dataCountTb;
    QLabel* dataCount;
    QPushButton* convert;
    QPlainTextEdit* Memo2;
    QProgressBar* ProgressBar1;
    QPushButton* Button2;
    // The remembered field ticks of the utility.
    std::array<bool, 31> export_field_flags{};

    // ---------------------------------------------------------- Sort wave files
    ui::DriveComboBox* DriveComboBox1;
    ui::DirectoryListBox* DirectoryListBox1;
    ui::FileListBox* FileListBox1;
    QLineEdit* Edit1;
    ui::FileListBox* FileListBox2;
    ui::DirectoryListBox* DirectoryListBox2;
    ui::DriveComboBox* DriveComboBox2;
    QPushButton* dailyfolders;
    QPushButton* New_table_raw;
    QLineEdit* slaves;
    QPushButton* Add_days;
    ui::NumLabel* progress;

    // ---------------------------------------------------------- handlers of the frame
    void animalsClick();
    void view_data_btnClick();
    void export_btnClick();
    void backup_btnClick();
    void create_table_btnClick();
    void export_dataClick();
    void data_tableEnter();
    void data_tableExit();
    void FormShow();
    void FormClose();
    void BitBtn32Click();
    void Timer1Timer();
    // Shows the gateway's labels and the grid's binding.
    void ShowGatewayState();

    // ---------------------------------------------------------- Manage animals
    void ShowAnimalRecord();
    void update_tableClick();
    void allow_changesClick();
    void hatchedClick();
    void trainedClick();
    void procedure_scheduleChange(int n); // n = 0, 1, 2
    void procedure_timeChange(int n);
    void train_timeChange();
    void set_time1Click();
    void set_time2Click();
    void set_procedure_timeClick(int n); // set_time3 .. set_time5
    void animals_gridCellClick();
    void animals_gridDrawColumnCell();

    // ---------------------------------------------------------- Actions and lab notebook
    void ShowActionRecord();
    void actions_gridCellClick();
    void actions_gridDrawColumnCell();
    void allow_action_changesClick();
    void add_actionClick();
    void update_actionClick();
    void ShowNotebookRecord();
    void action_animal_gridCellClick();
    void action_animal_gridDrawColumnCell();
    void allow_action_animal_changesClick();
    void Add_experiment_recordClick();
    void update_experiment_recordClick();
    void DBNavigator1Click();

    // ---------------------------------------------------------- Manage tables, backup
    void backup_tableClick();
    void backup_allClick();
    void restore_tableClick();
    void restore_allClick();
    // Whether a backup or restore is running (they advance on the idle event).
    bool DumpRunning() const { return dumper_ != nullptr || restorer_ != nullptr; }
    // Runs one step of the running backup or restore; false when none runs any more.
    bool DumpStep();

    // ---------------------------------------------------------- Export pages
    void ToExelClick();
    void Button1Click();
    void open_tableClick();
    void BitBtn2Click();
    void dataCountTbChange();
    void startTbChange();
    void forwardClick();
    void stepsClick();

    // ---------------------------------------------------------- Sort wave files
    void DirectoryListBox1Change();
    void FileListBox1Click();
    void FileListBox1Change();
    void dailyfoldersClick();
    void New_table_rawClick();
    void Add_daysClick();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildMainPage();
    void BuildAnimalsPage();
    void BuildActionsPage();
    void BuildNotebookPage();
    void BuildTablesPage();
    void BuildExportPage();
    void BuildMatlabPage();
    void BuildWavePage();
    void ShowDataTablePage(QWidget* inner);
    void OnFocusChanged(QWidget* now);
    // Moves a table component to the row whose field equals value exactly (stays otherwise).
    static bool LocateRow(platform::db::RowSet& set, const QString& field, const QString& value);
    void StartDump(std::unique_ptr<CSqlDumper> dumper);
    void DumpFinished();
    void RestoreFinished();
    void SetDumpButtonsEnabled(bool on);
    void SelectSubFolder(int row);

    // Three beeps and the box that says the panel is not of the row under the cursor.
    static void TellPanelNotOfRow();
    // The edit panel's values by column of `animals`, in the order a commit sets them.
    std::vector<std::pair<QString, QVariant>> AnimalPanelValues() const;
    // What the edit panel showed of an animal when it was read (ShowAnimalRecord) or last
    // committed, and its name: a commit writes only the columns whose value the user changed.
    std::vector<std::pair<QString, QVariant>> animalShown_;
    QString animalShownName_;
    bool animalShownValid_ = false;

    // The server's row count of a table shown in the grid.
    double ServerRowCount(const platform::db::Table& table);
    QString countedKey_;
    double countedRows_ = 0;

    bool focusInDataTable_ = false;
    bool shownBefore_ = false;
    std::unique_ptr<CSqlDumper> dumper_;
    std::unique_ptr<CSqlRestorer> restorer_;
    int dumpIdle_ = 0;
};

extern TDataManagement* DataManagement;
