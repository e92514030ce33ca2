#pragma once
// "Table manipulations": the modal dialog in which the user picks a table of the server,
// optionally switching to another database on the way, and in which tables and databases are
// created and deleted. The gateway shows a fresh one whenever a table of a given kind must be
// chosen (see TDataForm::tableChooser).
#include <QButtonGroup>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

class TtableDialog : public QDialog {
    Q_OBJECT
public:
    explicit TtableDialog(QWidget* parent = nullptr);
    ~TtableDialog() override;

    QLabel* databases_caption;
    QListWidget* databases;
    QLabel* tables_caption;
    QListWidget* tables;
    QGroupBox* show_type;
    QButtonGroup* show_type_items;
    QLabel* name_caption;
    QLineEdit* nameLb;
    QLabel* records_caption;
    QLabel* count_recs;
    QPushButton* new_db;
    QPushButton* delete_db;
    QPushButton* new_tbl;
    QPushButton* Delete_tbl;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // The item index of the radio group `show_type`: 0 all tables, 1 syllable, 2 raw features,
    // 3 file, 4 similarity, 5 settings tables. Setting it runs show_typeClick when it changes.
    int ShowType() const;
    void SetShowType(int index);
    // The name prefix of a show_type item ("" for all tables).
    static QString TypePrefix(int index);
    // The line of `tables` at its item index; empty when none is chosen.
    QString SelectedTable() const;

    void databasesClick();
    void tablesClick();
    void tablesDblClick();
    void show_typeClick();
    void Delete_tblClick();
    void new_tblClick();
    void new_dbClick();
    void delete_dbClick();

    // Shows a fresh dialog (it becomes the global `tableDialog`) for one kind of table,
    // modally. Answers the chosen table; an empty text after OK with nothing selected; a null
    // text after Cancel.
    static QString Choose(int showType);
    // Lets the gateway show the dialog: installs Choose as DataForm's table chooser.
    static void InstallChooser();

    // The database whose tables the dialog shows. The program's database changes to it only
    // on OK (or New Table, which makes its table there).
    QString ShownDatabase() const { return shown_; }
    // Makes the shown database the program's; run by OK.
    void CommitDatabase();
    // The server's own databases (mysql, information_schema, performance_schema, sys): shown,
    // but neither they nor their tables are offered for deletion.
    static bool IsServerDatabase(const QString& name);

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;

private:
    // Lists the databases and selects the shown one, then the first line of `tables`.
    void FillDatabases();
    // Lists the tables of the shown database whose names begin with the prefix of the
    // show_type item (every table for item 0).
    void ListTables(int type);
    // Enables the buttons that change the server by what is shown.
    void UpdateButtons();
    QString SelectedDatabase() const;

    QString shown_;
};

extern TtableDialog* tableDialog;
