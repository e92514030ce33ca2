#pragma once
// TDataForm, the database gateway: the program's only way to the database. It owns the one
// connection, the table, query and command components every module uses, the member functions
// that create tables, read and write settings rows, insert rows and scan tables, and the
// current names of the syllable, file and settings tables. The Data Management window shows
// this object's state; the gateway itself has no widgets.
#include "platform/raw_feature_row.h"
#include "platform/db.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SegmentationPanel;

// The rows of one sound file were refused: a name that does not fit its column whole, or rows
// the server did not load as written. Nothing of the file is kept (its transaction is undone)
// and the sound file stays where it was; a batch lists the file with the reason and goes on.
class RowsRefused : public platform::db::DbError {
public:
    using platform::db::DbError::DbError;
};

// Rows refused for a text with letters that its column's character set cannot hold (a table
// made latin1 by an older version or an older backup).
class LettersRefused : public RowsRefused {
public:
    using RowsRefused::RowsRefused;
};

// A settings value that was not stored, with the reason: a text its column cannot hold (longer
// than a settings table can hold, or with letters the column's character set cannot hold), a
// folder column that could not be widened now, or a row or table that another program held
// longer than a settings write waits. The row is left as it was.
class SettingRefused : public platform::db::DbError {
public:
    using platform::db::DbError::DbError;
};

// The values of the first-run login, and of db.properties.
struct LoginValues {
    // The private server's account of the OS user (root when the program runs as root).
    QString user = platform::db::osUserName();
    QString password;
    QString database = QStringLiteral("BRX");
    platform::db::ServerParams server;
};

// The grid binding of the data-table page: which dataset it shows and whether it is enabled.
struct DataSourceBinding {
    platform::db::RowSet* dataset = nullptr;
    bool enabled = false;
};

// What a file dialog of the gateway remembers: its default extension, the name it proposes
// (the last one chosen) and its filter.
struct FileDialogState {
    QString defaultExt;
    QString fileName;
    QString filter;
};

// One row of a similarity table: every column but `recnum`, at the table's defaults.
struct SimilarityScoreRow {
    QString song1, song2;
    float start1 = 0, end1 = 0, start2 = 0, end2 = 0;
    int score = 0;
    float similarity = 0, accuracy = 0, Kolmogorov_Smirnov = 0;
    int period = 0, random_period = 0;
    QString comments;
    float sequential_match = 0;
};

// One aligned section pair behind a similarity score.
struct SimilaritySectionRow {
    float start1 = 0, end1 = 0, start2 = 0, end2 = 0, accuracy = 0;
};

class TDataForm : public QObject {
    Q_OBJECT
public:
    // The rows of one statement, the caller's own: they stay as they are whatever the gateway
    // runs afterwards, positioned on the first row.
    using Rows = std::unique_ptr<platform::db::Query>;

    // Builds the components, connects (asking for the login on the first run and writing
    // db.properties), creates the default tables and sets the start-up state. Exceptions from
    // the connection or a statement leave the constructor.
    explicit TDataForm(QObject* owner = nullptr);
    // A gateway on a connection of its own with `login` (source: where the login came from, for
    // the message when the connection fails), for work beside the program's gateway on another
    // thread: it asks for nothing and makes no table. The thread that makes it uses it and
    // deletes it.
    TDataForm(const LoginValues& login, const QString& source, QObject* owner = nullptr);
    ~TDataForm() override;

    // ---------------------------------------------------------- components
    platform::db::Connection MyConnection1;
    platform::db::Table Records{MyConnection1, QStringLiteral("recs0")};
    platform::db::Table Records1{MyConnection1, QStringLiteral("recs1")};
    platform::db::Table settings{MyConnection1, QStringLiteral("settings")};
    platform::db::Table similarity{MyConnection1, QStringLiteral("similarity")};
    platform::db::Table birds{MyConnection1, QStringLiteral("animals")};
    platform::db::Table experiments{MyConnection1, QStringLiteral("animal_actions_log")};
    platform::db::Table actions{MyConnection1, QStringLiteral("action")};
    platform::db::Table Song1{MyConnection1, QStringLiteral("recs0")};
    DataSourceBinding DataSource1;
    FileDialogState SaveDialog1{QStringLiteral("sql"), QStringLiteral("backup"),
                                QStringLiteral("sql (*.sql)")};
    FileDialogState OpenDialog1{QStringLiteral("sql"), QString(),
                                QStringLiteral("sql talbles (*sql)")};

    // ---------------------------------------------------------- state
    bool data_table_shown = false;
    int export_step = 1000;
    platform::db::Table* current_table = &Records;
    int next_file_index[10] = {};
    int record_count = 0;
    QString file_table_name = QStringLiteral("file_table");
    QString settings_table_name;
    bool return_to_start = true;
    // The data-table page's labels: the table name and the row count last found.
    QString table_name;
    double recordsNum = 0;

    // ---------------------------------------------------------- hooks to the windows
    // Asks for the first-run login; false when the user cancels. Installed by start-up.
    static std::function<bool(LoginValues&)> loginPrompt;
    // Shows a fresh table dialog with the given table type (1 syllable, 2 raw-feature, 3 file,
    // 5 settings tables...) modally; answers the selected table, an empty text when OK was
    // pressed with nothing selected, and a null text on Cancel. Installed by the table dialog.
    std::function<QString(int showType)> tableChooser;

    // ---------------------------------------------------------- connection file
    // The full path of db.properties.
    static QString PropertiesPath();
    // The program's main database: the one the login names (db.properties), "BRX" by default.
    static QString MainDatabase();
    // Why a value cannot go into db.properties and be read back as typed ("" when it can).
    static QString PropertyValueProblem(const QString& value);
    // Writes the three lines into a new file readable by its owner only and renames it into
    // place; false when that cannot be done.
    static bool WriteProperties(const QString& path, const LoginValues& values);
    // Before the file is read: a symbolic link in its place is refused (DbError); a file that
    // others can read is made 0600, with a warning on the error stream.
    static void CheckPropertiesFile(const QString& path);
    // The command that starts the program's private database server.
    static QString PrivateServerCommand();
    // A refused or failed connection, told with what to do: the server's text, where the login
    // came from, the server tried, the command that starts the private server and how to be
    // asked for the login again.
    static platform::db::DbError ConnectFailure(const platform::db::DbError& e,
                                                const QString& source,
                                                const platform::db::ServerParams& server);

    // ---------------------------------------------------------- statements
    // Every operation runs its statement on its own; no caller depends on what another one ran.
    // A statement that returns rows: its rows, for the caller.
    Rows RunQuery(const QString& statement);
    // A statement that returns no rows: the rows it changed.
    int RunCommand(const QString& statement);
    // Runs the CREATE TABLE `statement` of the table `name` ("db.table" or a table of the
    // connection's database) so that the table holds every letter (platform::db::
    // everyLetterTable): utf8mb4 whatever its database's default.
    int MakeTable(const QString& name, const QString& statement);

    // ---------------------------------------------------------- settings tables
    // Stores `value` under `key` in settings row `row`. A text its column cannot hold (longer than
    // the column, or with letters its character set cannot hold) is refused (SettingRefused,
    // naming the reason), never stored cut or as "?"; a folder (`input_folder`,
    // `output_folder_sound`, `sonogram_folder`) longer than the 50 characters a table is made
    // with first widens its column to kSettingFolderChars (WidenSettingFolder). The write waits
    // for another program's lock on the row or the table at most kSettingLockWaitSeconds, and
    // not at all once a settings write of the same action frame ran out of that time: then it
    // is refused (SettingRefused, naming the setting and who holds it as the server shows it).
    void WriteSettingValue(int row, const QString& key, const QString& value);
    // The same for a box that stores its text as it is typed, key after key: the keys of one
    // edit (the settings writes that follow one another from the same box) are one occasion,
    // so under another program's lock only the first waits.
    void WriteSettingFromBox(const QObject* box, int row, const QString& key,
                             const QString& value);
    // The same for a control's change handler, which runs whether the user or the program moved
    // the control (a key, a value read, a window following another): a refused write is told
    // in the error box, as an action that failed is told, and never thrown out of the handler.
    // Answers whether the value is stored.
    bool WriteSettingTold(int row, const QString& key, const QString& value);
    // Tells a refused settings write in the error box (a connection found dead, once an action).
    static void TellRefused(const platform::db::DbError& e);
    // While one lasts, the settings written are ones a Save of the window stores again (a live
    // window's "Save settings", and the writes of the boxes whose values it stores as they
    // change): a write refused under another program's lock advises "Save it again". Any other
    // refused write advises "Set it again", as its control sets it.
    class SaveStoresAgain {
    public:
        explicit SaveStoresAgain(TDataForm* gateway);
        ~SaveStoresAgain();
        SaveStoresAgain(const SaveStoresAgain&) = delete;
        SaveStoresAgain& operator=(const SaveStoresAgain&) = delete;

    private:
        TDataForm* gateway_;
        bool before_;
    };
    // A window's reading of its settings: while it lasts, the values the window reads are used
    // whatever becomes of writing them back (the change handlers of the controls the values are
    // put into write them back): a write-back the table refuses is not thrown but kept for
    // NotStoredText, and once one waited out its lock time the later ones do not wait.
    class SettingsReading {
    public:
        explicit SettingsReading(TDataForm* gateway);
        ~SettingsReading();
        SettingsReading(const SettingsReading&) = delete;
        SettingsReading& operator=(const SettingsReading&) = delete;
        // One short text naming the settings not written back, "" when every write-back was
        // stored.
        QString NotStoredText() const;

    private:
        friend class TDataForm;
        TDataForm* gateway_;
        SettingsReading* outer_;
        QString table_;
        QStringList not_stored_;
        bool held_ = false;
        bool wait_spent_ = false;
    };
    // The characters a settings folder column is widened to when a longer folder is written.
    static constexpr int kSettingFolderChars = 255;
    // How long a column's widening is tried, in milliseconds. It never waits for the table: it
    // is tried without a wait again and again in that span, so no other program's statement ever
    // queues behind it, and the server's own moment on the table (its clean-up after rows were
    // updated) does not refuse it. A table another program holds is given up after that span;
    // one no other program holds (the server's own work, slower on a busy machine) is tried for
    // at most kServerWorkWaitMs.
    static constexpr int kWidenWaitMs = 400;
    static constexpr int kServerWorkWaitMs = 2000;
    // How long a settings write waits for another program's lock on its row or its table, in
    // seconds.
    static constexpr int kSettingLockWaitSeconds = 1;
    // Widens `column` of `table` to `definition` by an ALTER that keeps every row, never queued
    // behind another program that holds the table (WidenColumn's ALTER does not wait for its
    // lock): false when the table could not be had in time, nothing altered. A table another
    // program holds is tried for wait_ms (0: once), one the server's own work holds for up to
    // kServerWorkWaitMs.
    static bool WidenColumn(platform::db::Connection& connection, const QString& table,
                            const QString& column, const QString& definition,
                            int wait_ms = kWidenWaitMs);
    // Who the server shows holding `table` of the session's database besides this connection,
    // by the metadata locks of the other client connections (the server's metadata_lock_info).
    // None is shown when no other connection holds the table (the server's own work, or a
    // transaction no connection holds any longer) or when the server does not show its locks.
    enum class TableHolder {
        NoneShown,
        Unknown, // the server does not show its locks (no metadata_lock_info plugin)
        Rows,  // another connection uses the table: it may hold rows, and keeps an ALTER out
        Table, // another connection keeps every write out of the table (LOCK TABLES, an ALTER)
    };
    static TableHolder OtherHolder(platform::db::Connection& connection, const QString& table);
    // `statement` run so that it waits at most `seconds` for another program's lock on a table
    // (a metadata lock) or on rows, as a settings write does; one that waited so long fails
    // with the server's lock-wait error (IsLockWaitTimeout).
    static QString WithLockWait(const QString& statement, int seconds);
    static bool IsLockWaitTimeout(const platform::db::DbError& e);
    // Whether `holder` names another program (the server showed its lock).
    static bool Shown(TableHolder holder)
    {
        return holder == TableHolder::Rows || holder == TableHolder::Table;
    }
    // Whether `table` is a table of the settings layout, whatever its name.
    static bool IsSettingsLayout(const platform::db::Table& table);
    // Whether `column` of `table` is the folder column of a settings table.
    static bool IsSettingFolder(const platform::db::Table& table, const QString& column);
    // The widener of every table component of the gateway (Table::setTextWidener): a settings
    // folder longer than its column is given room by an ALTER that widens the column to
    // kSettingFolderChars, keeping every row and the column's default, and answers true. A
    // folder past kSettingFolderChars is refused (SettingRefused, naming the limit); so is one
    // whose column cannot be widened within kWidenWaitMs (another program holds the table, or
    // the server kept it busy). Other columns, and a write inside a transaction (the ALTER would
    // end it), answer false: the table refuses the text with the column's limit.
    bool WidenSettingFolder(platform::db::Table& table, const QString& column,
                            const QString& text);
    // The row writer of every table component of the gateway (Table::setRowWriter): a row of a
    // table of the settings layout waits for other programs' locks as WriteSettingValue does, and
    // one that is not written for them is refused (SettingRefused). Other tables' rows are
    // written as they are.
    void WriteSettingsRow(platform::db::Table& table, const platform::db::Table::RowWrite& write);
    QString ReadSettingText(int row, const QString& key);
    int ReadSettingInt(int row, const QString& key);
    int AgeInDays(int row);
    // The settings rows first .. first + count - 1 (fewer when the table holds fewer), each as
    // its columns by name, read from the server in one statement.
    std::vector<QVariantMap> ReadSettingRows(int first, int count);
    void CreateSettingsTable(const QString& name);
    void new_settingsClick();
    void open_settingsClick();
    // Segmentation sets by settings row (row 1 sound 1 and batch, row 2 sound 2, others the
    // active set); defined with the parameter block (src/engine/segmentation_settings.cpp).
    void LoadSegmentationSettings(int row);
    void ApplySegmentationSettings(SegmentationPanel* panel, int row);
    void SaveSegmentationSettings(SegmentationPanel* panel, int row);

    // ---------------------------------------------------------- whole texts
    // The longest texts the tables hold, in characters: an animal (`bird_ID` of the file,
    // syllable and settings tables, `bird_name` of the animals table) and a file name in a
    // file table and in a syllable table.
    static constexpr int kAnimalChars = 10;
    static constexpr int kFileTableNameChars = 60;
    static constexpr int kSyllableFileNameChars = 80;
    // A syllable row's comment; a notebook entry's file name and text (`file1`, `details`).
    static constexpr int kSyllableCommentChars = 80;
    static constexpr int kNotebookFileChars = 80;
    static constexpr int kNotebookDetailsChars = 80;
    // The path of a bout's sound file (`file` of the bouts table) in the table as it is made,
    // and the width the column is given when a longer path is stored (a live channel's output
    // folder holds up to kSettingFolderChars, its day folder and the file's name come after).
    static constexpr int kBoutFileChars = 100;
    static constexpr int kBoutWideFileChars = 1024;
    // The sound names of a similarity row (`song1` and `song2`) in a table made now; a table
    // made by an older version holds 30 in `song1` until a longer name widens it.
    static constexpr int kScoreSoundChars = 100;
    // Why `text`, the `what` of a row, cannot be stored whole in a column of `limit`
    // characters ("" when it can).
    static QString TooLongProblem(const QString& what, const QString& text, int limit);
    // Why one of the texts cannot be stored in its column of `table` ("db.table" or a table of
    // the connection's database) for letters the column's character set lacks ("" when every
    // one can): the words of platform::db::lettersProblem, "The file name \"...\" has letters
    // that its column's character set latin1 cannot hold: ...".
    QString LettersProblem(const QString& table,
                           const std::vector<platform::db::ColumnText>& texts);
    // The characters a text column holds, read from the table itself ("db.table" or a table of
    // the connection's database); 0 when there is no such column or it has no length.
    int ColumnChars(const QString& table, const QString& column);

    // ---------------------------------------------------------- syllable tables
    void CreateSyllableTable(const QString& name);
    void CreateBrainTable(const QString& name);
    bool HasBrainColumns(const QString& name);
    void InsertSyllableRow(const QString& table, double serial_number, const QString& bird_ID,
                           const float reals[34], int month, int day, int hour, int minute,
                           int second, const QString& file_name, const QString& comments);
    // One syllable row's values, as InsertSyllableRow takes them.
    struct SyllableRow {
        double serial_number = 0;
        QString bird_ID;
        float reals[34] = {};
        int month = 0, day = 0, hour = 0, minute = 0, second = 0;
        QString file_name, comments;
    };
    // Where the rows of InsertSyllableRows went: the recnum of the first row, and of the first
    // row of the last statement with the number of rows it inserted.
    struct SyllableRecnums {
        qint64 first = 0;
        qint64 last_statement_first = 0;
        int last_statement_rows = 0;
    };
    // Inserts the rows in their order, many rows per statement (each statement well below the
    // server's packet limit); every row is checked before any is sent. Rows that do not fit
    // their columns refuse them all (RowsRefused).
    SyllableRecnums InsertSyllableRows(const QString& table, const std::vector<SyllableRow>& rows);
    // The recnum of the last row that InsertSyllableRows inserted.
    qint64 LastSyllableRecnum(const SyllableRecnums& recnums);
    // The rows first_recnum .. last_recnum of a syllable table that name the file `from` name
    // `to` instead (the file was stored under another name).
    void RenameSyllableRowsFile(const QString& table, int first_recnum, int last_recnum,
                                const QString& from, const QString& to);
    // After a COMMIT whose answer was lost: whether syllable row `recnum` naming `file_name` is
    // in `table` (a locking read, which waits for a transaction that still holds the row).
    bool SyllableRowStored(const QString& table, qint64 recnum, const QString& file_name);
    void AddCommentsColumn(const QString& name);
    Rows SelectSyllableRange(int which, int recnum_above, int duration_above, int duration_below,
                             int limit);
    Rows SelectRowsWhere(const QString& condition);
    void UpdateRowField(const QString& table, const QString& field, const QString& value,
                        int recnum);
    // Each answers whether a table was made the current one (false: cancelled or refused).
    bool new_tableClick();
    bool new_brain_tableClick();

    // ---------------------------------------------------------- raw-feature tables
    // The most slave channels a raw-feature line holds.
    static constexpr int kMaxRawSlaves = 5;
    QString CreateRawFeaturesTable(const QString& name, int slaves);
    int CountSlaveChannels(const QString& name, int slaves);
    void OpenRawScan(const QString& database, const QString& table);
    // The next `count` rows of the scan of `table` (fewer at its end, none after it). A table
    // without the 14 columns of a raw-feature row is refused (DbError).
    std::vector<RawFeatureRow> ReadRawScanNext(const QString& table, int count);
    // Writes raw-feature lines (tab-separated text, one line per frame, `slave_count` slave
    // channels) into a new scratch file, loads them into the columns of `table` they belong to
    // and removes the file, whatever happens. Answers the statement that ran. Every line must
    // go in as written: when the server loaded fewer rows (a duplicate key) or warned about a
    // value, RowsRefused carries its warning (the caller's transaction undoes what went in).
    // Throws DbError from the server and std::runtime_error when the scratch file cannot be
    // written.
    QString LoadRawFeatureRows(const std::string& text, const QString& table, int slave_count);
    // The same for lines made a block at a time: next_block(block) appends the next block of
    // whole lines to the empty `block` and answers false when there are no more; each block
    // goes to the scratch file before the next is made, so the lines are never held whole.
    QString LoadRawFeatureRows(const std::function<bool(std::string& block)>& next_block,
                               const QString& table, int slave_count);

    // ---------------------------------------------------------- file tables
    bool CreateFileTable();
    // Starts the transaction that writes one file's rows. It reads what other writers have
    // written and not yet committed (READ UNCOMMITTED), so that InsertFileRow in it holds the
    // file table's claim only while it takes an index, not until the rows are committed.
    void StartFileTransaction();
    // The file's index is claimed under server locks on the file table and on raw_table (when
    // named), the tables the index keys: the next index is above every index of both tables,
    // not below next_file_index[channel], and none another writer of raw_table holds, so two
    // writers never share one, whatever file tables they write. In a file transaction
    // (StartFileTransaction) the claim sees the file rows other writers have not committed yet
    // and ends once the file row is written; the index itself stays claimed in both tables (a
    // lock of its own in each) until the transaction ends (ReleaseFileIndexClaim). In any other
    // transaction the claim is held until it ends; outside a transaction it ends at once.
    int InsertFileRow(const QString& bird_ID, const QString& path, double file_age, int bird_age,
                      int channel, const QString& raw_table = QString());
    // The same in the file table `file_table` (not file_table_name).
    int InsertFileRowInto(const QString& file_table, const QString& bird_ID, const QString& path,
                          double file_age, int bird_age, int channel,
                          const QString& raw_table = QString());
    // Ends the claim of InsertFileRow; the caller's transaction has been committed or undone.
    void ReleaseFileIndexClaim();
    // After a COMMIT whose answer was lost: whether the file row of `index` naming `name` is in
    // `file_table`. It waits (at most 30 s) for the claim of the index, which the committing
    // session holds until the server has ended it. Throws DbError when it cannot be told.
    bool FileRowStored(const QString& file_table, int index, const QString& name);
    // The file row of `index` names `name` (the file was stored under another name).
    void RenameFileRow(int index, const QString& name);
    void RenameFileRowIn(const QString& file_table, int index, const QString& name);
    int MaxFileIndex(int channel);
    QString FileNameByIndex(const QString& table, int index);
    double FileAgeByIndex(const QString& table, int index);
    // The file_name and file_age (the recording time's serial number) of every row of the file
    // table `file_table`, as the server gives them back (none when there is no such table).
    struct FiledFileRow {
        QString name;
        double serial = 0;
    };
    QVector<FiledFileRow> FiledFileRows(const QString& file_table);
    void new_file_tableBClick();
    void open_FILE_tableClick();

    // ---------------------------------------------------------- similarity, bouts, notes
    void CreateSimilarityTable(const QString& name);
    void CreateSimilaritySectionsTable();
    void CreateBoutsTable();
    void CreateStateDurationTable();
    void InsertSimilaritySections(int recnum, float start1, float end1, float start2, float end2,
                                  float accuracy);
    // Appends a score row to the table of `similarity` and its sections to similarity_sections,
    // keyed by the recnum the row really got; all or nothing. Answers that recnum.
    int SaveSimilarityScore(const SimilarityScoreRow& row,
                            const std::vector<SimilaritySectionRow>& sections);
    // Appends score rows without sections to the table of `similarity`, in order, in one
    // transaction: all of them or none. The shown component then stands on the last. Throws
    // DbError when they were not stored; a commit whose answer was lost is checked against the
    // rows' keys, so a stored group is never reported as lost.
    void SaveSimilarityScores(const std::vector<SimilarityScoreRow>& rows);
    // Readies the table of `similarity` for `rows`: a `song1` narrower than a row's name (a
    // table made by an older version) is widened to kScoreSoundChars, keeping every row; a
    // name or comment its column cannot hold whole refuses them all (RowsRefused, naming the
    // limit), before anything is stored; so does a `song1` that cannot be widened now (another
    // program holds the table, or the server kept it busy: WidenColumn).
    void FitScoreRows(const std::vector<SimilarityScoreRow>& rows);
    // The open `similarity` component read again, standing on row `recnum`.
    void ShowSimilarityRow(int recnum);
    // Deletes every row of the table of `similarity`, which is closed meanwhile and open
    // afterwards. Throws DbError.
    void EmptySimilarityTable();
    // One row of `bouts`. A path longer than `file` holds widens the column to
    // kBoutWideFileChars first (WidenColumn); an animal name longer than 10 characters, a path
    // past kBoutWideFileChars, or a column that cannot be widened now refuses the row
    // (RowsRefused, with the reason).
    void InsertBout(const QString& bird_name, int bout_duration, const QString& file);
    // The notebook entry of a sound file, found by its name byte for byte ("Song_1.wav" and
    // "song_1.wav" are two files). A text its column cannot hold whole is refused
    // (RowsRefused, naming the limit) and nothing is stored.
    void LogNotebookEntry(const QString& bird_name, const QString& file1, const QString& details);
    QString ReadNotebookDetails(const QString& file1);

    // ---------------------------------------------------------- table and database utilities
    QStringList ListDatabases();
    QStringList ListAllTables();
    // The tables of a database that need not be the connection's ("SHOW TABLES FROM").
    QStringList ListTablesIn(const QString& database);
    bool HasTable(const QString& name);
    bool HasDatabase(const QString& name);
    void UseDatabase(const QString& name);
    void CreateDatabase(const QString& name);
    void DropTable(const QString& name);
    int CountRecords(const QString& name);
    // CountRecords for a table of a database that need not be the connection's.
    int CountRecordsIn(const QString& database, const QString& name);
    int CountTableRecords(platform::db::Table& table);
    void CountRecsClick();
    // Whether a table was chosen (false: the dialog was cancelled).
    bool openTableClick();
    QString PickRawTable();
    // The `animals` row (of the main database) that a table or file name belongs to; no row
    // when none does.
    Rows AnimalForName(const QString& name);
    bool FindAnimalForName(const QString& name);

    // ---------------------------------------------------------- animal, action, notebook tables
    void CreateAnimalsTable();
    void CreateActionLogTable();
    void CreateActionTable();

    // ---------------------------------------------------------- data management commands
    void open_SimilarityClick();
    void open_rawClick();
    void update_displayClick();
    void empty_tableClick();
    void delTableClick();
    void BitBtn4Click(); // Change Database
    void BitBtn5Click(); // Create Database
    // slaves: the text of the slave-channel count.
    void New_table_rawClick(const QString& slaves);
    // rowDone runs after each row numbered.
    void Add_daysClick(const std::function<void()>& rowDone = {});
    // The grid shows the rows of the statement last run for rows (RunQuery).
    void Button1Click();
    // Exports the syllable table of Song1 to an Excel workbook, opens it and says where it was
    // written (and when no program opened it). progress is told how far the writing has got
    // (see CXlsxExport::Export), so a window can show it; workEnded is told that the writing is
    // over, whichever way it ended (done, failed, refused), before any box says how it went, so
    // the window can give the user's input back first.
    void ToExelClick(const std::function<void(int percent)>& progress = {},
                     const std::function<void()>& workEnded = {});
    // Shows a file dialog with its remembered settings; answers the chosen path ("" on Cancel)
    // and remembers it.
    QString ExecuteSaveDialog(FileDialogState& dialog, const QString& caption);
    QString ExecuteOpenDialog(FileDialogState& dialog, const QString& caption);
    // Opens a written document with the desktop's program for it: set by the program's start-up
    // (the store knows no desktop); none opens nothing. Answers false when no program could be
    // started for it. Tests replace it.
    static std::function<bool(const QString& path)> openDocument;

signals:
    // The labels, the settings table name or the grid binding changed.
    void stateChanged();

private:
    // source: where the login came from, for the message when the connection fails.
    void Connect(const LoginValues& values, const QString& source);
    void SetRecordsCount(int count);
    void BindDataSource(platform::db::RowSet* table);
    void RequireSettingsOpen();
    // Gives every table component the settings folders' widener and the settings rows' writer.
    void GuardSettingsWrites();
    // Whether a lock wait of the settings table already ran out in the occasion the running code
    // belongs to: the action frame (platform::ActionEnds), the edit of a box key after key
    // (WriteSettingFromBox), or a window's reading of its settings (SettingsReading). Then the
    // later writes, widenings and reads of that occasion are tried without a wait.
    bool LockWaitSpent() const;
    // Bounds the reads of the settings component as its writes are (kSettingLockWaitSeconds,
    // once in an occasion).
    void GuardSettingsReads();
    // A write-back of a reading that the table refused.
    // WriteSettingValue's write itself.
    void WriteSettingRow(int row, const QString& key, const QString& value);
    void KeepNotWrittenBack(int row, const QString& key, const SettingRefused& e);
    // A lock wait ran out: the occasions the running code belongs to wait no more.
    void SpendLockWait();
    quint64 wait_spent_in_frame_ = 0;
    // The box whose edit is under way (the last settings write came from it), whether a wait
    // ran out in that edit, and whether the running write comes from it.
    const QObject* edit_box_ = nullptr;
    bool edit_wait_spent_ = false;
    bool in_edit_ = false;
    // A SaveStoresAgain is under way.
    bool save_stores_again_ = false;
    // What a settings write refused now advises: "Save it again" under a SaveStoresAgain, else
    // "Set it again".
    QString AgainAdvice() const;
    // The innermost reading of settings under way (null: none).
    class SettingsReading* reading_ = nullptr;
    // The default settings table, made with its rows when missing. Two programs started at once
    // on a new database do this one after the other (a server lock), so the second finds the
    // table whole; a table made meanwhile by another program is taken as it is.
    void EnsureDefaultSettingsTable();
    void MoveSettingsTo(int row);
    // Closes a table component, names it and opens it; when that fails, the component gets
    // its former name back (and is opened again when it was open) before the error goes on.
    void OpenTableOn(platform::db::Table& table, const QString& name);

    // The first column of every row of a statement.
    QStringList FirstColumn(const QString& statement);

    // The rows that the hidden grid button shows: the statement last run for rows.
    platform::db::Query MyQuery1{MyConnection1};
    QString sql_text;
    QString temp_text;
    // The server locks of claimed file indexes, held until ReleaseFileIndexClaim.
    QStringList file_index_locks;
    // A file transaction is open (StartFileTransaction, until ReleaseFileIndexClaim).
    bool file_transaction = false;
    // Lets go of one of them, where the connection still holds it.
    void ReleaseClaim(const QString& lock);
};

// The CREATE statement of a syllable table (brain: with the 25 extra-channel columns).
QString SyllableTableStatement(const QString& name, bool brain);

// The columns of a raw-feature table with `slaves` slave channels, in table order.
QStringList RawFeatureColumns(int slaves);

// The one gateway of the program.
extern TDataForm* DataForm;

// "Error: table name must start with a letter." when a typed name begins with a digit.
// Answers whether the name may be used as a table name (shows the program's messages). prefix:
// what the command puts before the typed name ("syll_"): the whole name must keep to the
// server's limit of kMaxTableName characters, and the message says how many may be typed.
bool CheckTypedTableName(const QString& name, const QString& prefix = {});
// The server's limit on a table name.
constexpr int kMaxTableName = 64;
