#pragma once
// Backup and restore of tables as SQL scripts, on the program's one connection.
//
// CSqlDumper writes the chosen tables (or every table and view of the current database) into a
// script: for each table a DROP, the server's own CREATE statement and its rows as INSERT
// statements, every value written exactly. The script is written to a temporary file that
// replaces the target only when the backup is complete, so a failed backup leaves no partial
// file and an older backup of that name intact.
//
// CSqlScriptSplitter cuts a script into statements: ";" ends a statement except inside quotes
// ('...', "...", `...`, with backslash escapes and doubled quotes) and comments ("-- ", "#" to
// the end of the line, "/* */"); comments are dropped, except "/*! */" which the server runs.
//
// CSqlRestorer runs a script statement by statement and stops at the first statement that
// fails, keeping it and the server's message. A backup of this program (its first line is
// kBackupHead) that does not end with kBackupEnd was cut short: it is refused before anything
// is run. A script of another kind (typed by hand, another tool's) runs as it is. Each
// statement waits at most kLockWaitSeconds for another program's lock on its table or rows.
// Both do their work in bounded steps, so a window can run them from the application's idle
// event and show their progress.
#include "platform/db.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class CTableReader;

// The first line of every backup this program writes begins so; its last line is kBackupEnd.
inline constexpr char kBackupHead[] = "-- Virelle SQL backup of the database ";
inline constexpr char kBackupEnd[] = "-- End of backup";

class CSqlScriptSplitter {
public:
    // Adds text; every statement completed by it is appended to out.
    void feed(QStringView text, QStringList& out);
    // The end of the script: a last statement without ";" is appended to out.
    void finish(QStringList& out);
    // Splits a whole script.
    static QStringList split(const QString& script);

private:
    enum class State { Code, Single, Double, Backtick, LineComment, BlockComment, KeepComment };
    void endStatement(QStringList& out);

    State state_ = State::Code;
    QString current_;
    QString carry_;       // characters held back until the next one is known
    bool atEnd_ = false;
    bool escape_ = false; // the last character inside quotes was a backslash
};

class CSqlDumper {
public:
    // tables: the tables to back up; empty: every table and view of the current database.
    CSqlDumper(platform::db::Connection& connection, const QStringList& tables,
               const QString& path);
    ~CSqlDumper();

    // One bounded piece of work; false when the backup has ended (done or failed).
    bool step();
    // Runs to the end; answers whether the backup succeeded.
    bool run();

    bool finished() const { return finished_; }
    bool failed() const { return !error_.isEmpty(); }
    QString error() const { return error_; }
    int percent() const;
    QString currentTable() const;
    int tableNumber() const { return index_ + 1; }
    int tableCount() const { return static_cast<int>(tables_.size()); }
    int tablesWritten() const { return tablesWritten_; }
    qint64 rowsWritten() const { return rowsWritten_; }
    const QString& path() const { return path_; }

    // The largest INSERT statement written, in characters (rows beyond it start a new one).
    static constexpr int kStatementLimit = 1 << 20;

private:
    void start();
    void beginTable();
    void writeRows();
    void endTable();
    void finish();
    void fail(const QString& message);
    void write(const QString& text);

    platform::db::Connection* conn_;
    QStringList requested_;
    QString path_;
    std::unique_ptr<QSaveFile> file_;
    struct Entry {
        QString name;
        bool view = false;
    };
    std::vector<Entry> tables_;
    int index_ = -1;
    std::unique_ptr<CTableReader> reader_;
    bool started_ = false;
    bool finished_ = false;
    QString error_;
    qint64 totalRows_ = 0;
    qint64 rowsWritten_ = 0;
    int tablesWritten_ = 0;
};

class CSqlRestorer {
public:
    CSqlRestorer(platform::db::Connection& connection, const QString& path);

    // The tables of the current database that the script would drop, create or write into and
    // that exist now (names as the server lists them). Reads the whole script once; progress is
    // told the percentage of the file read after each block, and 100 at the end.
    QStringList tablesReplaced(const std::function<void(int percent)>& progress = {});
    // Why the script must not be run ("" when it may): a backup of this program cut short,
    // named with where it ends. Reads the whole script the first time it is asked (or takes
    // what tablesReplaced read); a restore refuses such a script before its first statement.
    QString cutShort();

    // How long a statement of the script waits for another program's lock on a table or on
    // rows, in seconds; a statement that waited so long stops the restore and is told.
    static constexpr int kLockWaitSeconds = 1;

    // Runs statements for one bounded piece of work; false when the restore has ended.
    bool step();
    // Runs to the end; answers whether every statement succeeded.
    bool run();

    bool finished() const { return finished_; }
    bool failed() const { return failed_; }
    int percent() const;
    int statementsRun() const { return statementsRun_; }
    // The statement that failed (its number counts from 1) and the server's message.
    int failedNumber() const { return statementsRun_ + 1; }
    QString failedStatement() const { return failedStatement_; }
    QString serverMessage() const { return serverMessage_; }
    // An error before any statement ran (the file cannot be read, or it is a backup cut short).
    QString error() const { return error_; }
    // What a failed restore tells the user: where it stopped and how far it got, that the file
    // is no backup script when the statement holds bytes that are not text, the server's answer
    // and the statement's beginning. Both are short excerpts, their characters that are no text
    // shown as U+FFFD, their lines broken at kShownWidth characters, so a box shows them whole.
    QString failureText() const;
    static constexpr int kShownWidth = 56;

    // The tables that statements run so far dropped, made or wrote into, as the script names
    // them (without a database before them when it is the current one).
    const QStringList& tablesTouched() const { return touched_; }

    // The tables a statement drops, creates or writes into ("" when none).
    static QStringList tablesWritten(const QString& statement);
    // Why the rows a statement writes cannot be stored: a text with letters that its column's
    // character set cannot hold, in the words of platform::db::lettersProblem ("" when they
    // can, or when the statement writes no text beyond ASCII). The session's sql_mode would
    // store such a letter as "?", so such a statement is not run.
    QString lettersRefused(const QString& statement);

private:
    // Reads the whole script once: the tables it writes into, and whether it is a backup of
    // this program that lacks its end (cutShort_).
    void scan(const std::function<void(int percent)>& progress);
    bool open();
    bool readMore(QStringList& out);
    void end();

    platform::db::Connection* conn_;
    QString path_;
    QFile file_;
    std::optional<QStringDecoder> decoder_;
    CSqlScriptSplitter splitter_;
    QStringList queue_;
    qint64 size_ = 0;
    bool opened_ = false;
    bool eof_ = false;
    bool finished_ = false;
    bool failed_ = false;
    int statementsRun_ = 0;
    QString failedStatement_;
    QString serverMessage_;
    QString error_;
    QString refused_; // why the failed statement was not run ("": the server refused it)
    bool scanned_ = false;
    QStringList written_;  // the tables the script writes into, as it names them
    QString cutShort_;
    QStringList touched_;
    // The failed statement waited its whole time for another program's lock on this table.
    QString lockedTable_;
    bool lockHeldByOther_ = false;
};
