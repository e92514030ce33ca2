/*
 * Sets up the gateway's connection and holds its small statement helpers. The default constructor
 * checks db.properties, asks through loginPrompt for a login when the file is absent, connects,
 * and writes the file with WriteProperties. It then connects again with the values Config reads
 * back, creates the default tables and binds the grid. Connection failures pass through
 * ConnectFailure, which adds where the login came from, the server tried, the private-server
 * command and how to be asked again. RunQuery, RunCommand and FirstColumn each run one statement
 * on MyConnection1.
 */
#include "store/dataform.h"

#include "store/config.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

using platform::db::DbError;

TDataForm* DataForm = nullptr;
std::function<bool(LoginValues&)> TDataForm::loginPrompt;

QString TDataForm::PropertiesPath()
{
    return platform::mapPath(QStringLiteral("c:\\brx\\db.properties"));
}

QString TDataForm::MainDatabase()
{
    const QString path = PropertiesPath();
    if (QFileInfo::exists(path)) {
        const Config config(QFile::encodeName(path).toStdString());
        // HasValue is checked first because GetValue ends the process on a missing name. The value
        // is cut to 79 characters, and an empty "schema = " line falls back to "BRX".
        if (config.HasValue("schema")) {
            const QString schema = QString::fromLocal8Bit(config.GetValue("schema")).left(79);
            if (!schema.isEmpty())
                return schema;
        }
    }
    return QStringLiteral("BRX");
}

QString TDataForm::PropertyValueProblem(const QString& value)
{
    if (value.size() > 79)
        return QStringLiteral("is longer than 79 characters");
    if (value.contains(')'))
        return QStringLiteral("contains \")\"");
    if (value.contains('%'))
        return QStringLiteral("contains \"%\"");
    if (!value.isEmpty()) {
        const QChar first = value.front(), last = value.back();
        if (first == ' ' || first == '\t' || last == ' ' || last == '\t')
            return QStringLiteral("begins or ends with a blank");
        if (first == '"' || last == '"')
            return QStringLiteral("begins or ends with a double quote");
    }
    for (const QChar c : value)
        if (c == '\n' || c == '\r')
            return QStringLiteral("holds a line break");
    return {};
}

bool TDataForm::WriteProperties(const QString& path, const LoginValues& values)
{
    // The file holds the password: it is made beside its place, readable by its owner only
    // from its first byte on, and then renamed into place (a link there is replaced, never
    // followed).
    const QByteArray text = "schema = " + values.database.left(79).toLocal8Bit() + "\r\n"
                            + "username = " + values.user.left(79).toLocal8Bit() + "\r\n"
                            + "password = " + values.password.left(79).toLocal8Bit() + "\r\n";
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp;
    int fd = -1;
    // Up to 100 random names are tried. O_EXCL fails with EEXIST on a name already taken, so
    // another is drawn; any other error gives up at once. O_NOFOLLOW refuses a link standing at
    // the scratch name.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    // fchmod sets exactly 0600 whatever the umask removed from the creation mode.
    bool ok = ::fchmod(fd, 0600) == 0;
    // Short writes continue from `done`. EINTR retries the same write, and a zero or failed write
    // stops with ok false.
    for (qsizetype done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    // fsync comes before rename so the renamed file already holds its bytes. close is evaluated
    // before `ok` so the descriptor is closed even after a failure.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.constData(), target.constData()) == 0;
    // On any failure the scratch file is removed, so no partial copy of the password stays beside
    // the target.
    if (!ok)
        ::unlink(temp.constData());
    return ok;
}

void TDataForm::CheckPropertiesFile(const QString& path)
{
    struct stat st {};
    // lstat reports a link itself rather than its target. A missing file returns quietly and is
    // left to the constructor's first-run path.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return;
    if (S_ISLNK(st.st_mode))
        throw DbError(QStringLiteral("%1 is a symbolic link. The login is read only from a "
                                     "plain file of its own: put the file itself there, or "
                                     "remove the link to be asked for the login again.")
                          .arg(path));
    // Only a regular file with any group or other permission bit (077) is narrowed; other file
    // kinds are left as they are.
    if (S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
        const bool fixed = ::chmod(QFile::encodeName(path).constData(), 0600) == 0;
        std::cerr << "Warning: " << QFile::encodeName(path).constData()
                  << (fixed ? " could be read by other users; it is now readable by its owner "
                              "only."
                            : " can be read by other users and could not be made private: "
                              "it holds the database password.")
                  << std::endl;
    }
}

QString TDataForm::PrivateServerCommand()
{
    QString script = QStringLiteral(VIRELLE_DB_SCRIPT);
    QString home = platform::brxHome();
    // A word with a blank or a quote is wrapped in single quotes, and each inner quote becomes
    // '\''. For example, a home of "it's" becomes 'it'\''s', while "/brx" stays bare.
    for (QString* word : {&script, &home})
        if (word->contains(' ') || word->contains('\''))
            *word = '\'' + word->replace('\'', QLatin1String("'\\''")) + '\'';
    return script + QStringLiteral(" start ") + home;
}

DbError TDataForm::ConnectFailure(const DbError& e, const QString& source,
                                  const platform::db::ServerParams& server)
{
    const QString text =
        e.message() + QStringLiteral("\n\nThe login was %1; the program tried %2.\n")
                          .arg(source, platform::db::describeServer(server))
        + QStringLiteral("The program's private database server is started with:\n    %1\n")
              .arg(PrivateServerCommand())
        + QStringLiteral("To be asked for the login again, delete %1.").arg(PropertiesPath());
    // The server's error code and statement are carried over unchanged; only the text is extended.
    return DbError(text, e.code(), e.statement());
}

void TDataForm::Connect(const LoginValues& values, const QString& source)
{
    try {
        MyConnection1.open(values.user, values.password, values.database, values.server);
    } catch (const DbError& e) {
        throw ConnectFailure(e, source, values.server);
    }
}

TDataForm::TDataForm(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DataForm"));
    // This is installed before any table component opens, so every component gets the settings
    // widener and row writer.
    GuardSettingsWrites();
    Records.setLimit(60000);
    Records1.setLimit(200);
    settings.setOrderBy(QStringLiteral("num"));
    settings.setLimit(1000);
    similarity.setLimit(60000);

    const QString path = PropertiesPath();
    const platform::db::ServerParams server = platform::db::serverParamsFromSettings();
    bool fromFile = true;
    LoginValues login;
    login.server = server;

    // A link in the file's place is refused; a file others can read is made private.
    CheckPropertiesFile(path);

    // First run: ask for the login and keep it in db.properties.
    if (!QFileInfo(path).isSymLink() && !QFileInfo::exists(path)) {
        // An unset loginPrompt is treated as a cancel.
        if (!loginPrompt || !loginPrompt(login))
            throw DbError(QStringLiteral("Login cancelled: no connection to the database server."));
        // Connecting before writing means a login the server refuses never reaches the file.
        Connect(login, QStringLiteral("the one typed at this first start"));
        // The folder results are not checked here; a folder that could not be made shows up as
        // WriteProperties failing.
        if (QFileInfo(path).absolutePath() == platform::brxHome())
            platform::ensureDataRoot();
        else
            QDir().mkpath(QFileInfo(path).absolutePath());
        if (!WriteProperties(path, login)) {
            ui::messageBox(QStringLiteral("Cannot create the connection file %1. The login "
                                          "is used for this run only; it will be asked for "
                                          "again at the next start.")
                               .arg(path),
                           QStringLiteral("db.properties"), ui::btnOk, ui::Icon::Warning);
            // This run keeps the connection made just above with the typed login, and the file is
            // not read back.
            fromFile = false;
        }
    }

    // Every run: connect with the values of db.properties.
    if (fromFile) {
        // Config ends the process when the file cannot be opened (exit 2) or a name is missing
        // (exit 4), so a file lacking any of the three names stops the program here.
        const Config config(QFile::encodeName(path).toStdString());
        LoginValues stored;
        stored.database = QString::fromLocal8Bit(config.GetValue("schema")).left(79);
        stored.user = QString::fromLocal8Bit(config.GetValue("username")).left(79);
        stored.password = QString::fromLocal8Bit(config.GetValue("password")).left(79);
        // A first-run login that named another server works on that server for this run.
        stored.server = login.server;
        Connect(stored, QStringLiteral("read from %1").arg(path));
    }

    EnsureDefaultSettingsTable();
    CreateSyllableTable(QStringLiteral("recs0"));
    // The per-channel file-index floors (ten entries) start at zero on each gateway start.
    for (int& i : next_file_index)
        i = 0;
    CreateSimilarityTable(QStringLiteral("similarity"));
    CreateSimilaritySectionsTable();
    file_table_name = QStringLiteral("file_table");
    CreateFileTable();
    CreateAnimalsTable();
    CreateActionLogTable();
    CreateActionTable();
    CreateStateDurationTable();
    birds.open();
    experiments.open();
    actions.open();
    return_to_start = true;
    export_step = 1000;
    // The syllable component starts as the current table, and the grid is bound to settings until
    // a table is opened.
    current_table = &Records;
    // The data-table page's grid shows the settings table until a table is opened.
    DataSource1.dataset = &settings;
    DataSource1.enabled = true;
}

TDataForm::TDataForm(const LoginValues& login, const QString& source, QObject* owner)
    : QObject(owner)
{
    setObjectName(QStringLiteral("DataForm"));
    // The widener and row writer are installed here too, but no limits, tables or grid binding are
    // set.
    GuardSettingsWrites();
    Connect(login, source);
}

TDataForm::~TDataForm()
{
    // The global pointer is cleared only when it names this gateway, so deleting a worker gateway
    // leaves the program's own in place.
    if (DataForm == this)
        DataForm = nullptr;
}

TDataForm::Rows TDataForm::RunQuery(const QString& statement)
{
    // Each call makes its own Query, so rows handed out earlier stay as they were. MyQuery1 only
    // keeps the SQL text for Button1Click.
    auto rows = std::make_unique<platform::db::Query>(MyConnection1);
    rows->open(statement);
    // Remembered, not run: the hidden grid button shows these rows again.
    MyQuery1.setSql(statement);
    return rows;
}

int TDataForm::RunCommand(const QString& statement)
{
    platform::db::Command command(MyConnection1);
    command.execute(statement);
    return command.rowsAffected();
}

QStringList TDataForm::FirstColumn(const QString& statement)
{
    QStringList values;
    // Each first-column value is turned into text in row order.
    QSqlQuery rows = MyConnection1.run(statement);
    while (rows.next())
        values << rows.value(0).toString();
    return values;
}

void TDataForm::SetRecordsCount(int count)
{
    // Both the integer count and the page label's double are set before listeners are told.
    record_count = count;
    recordsNum = count;
    emit stateChanged();
}

void TDataForm::BindDataSource(platform::db::RowSet* table)
{
    // While the data-table page is hidden, the grid is disabled but keeps its former dataset.
    if (data_table_shown) {
        DataSource1.dataset = table;
        DataSource1.enabled = true;
    } else {
        DataSource1.enabled = false;
    }
    emit stateChanged();
}

void TDataForm::OpenTableOn(platform::db::Table& table, const QString& name)
{
    // The former name and open state are kept so a failed open can be undone.
    const QString previous = table.tableName();
    const bool wasOpen = table.active();
    table.close();
    table.setTableName(name);
    try {
        table.open();
    } catch (...) {
        table.setTableName(previous);
        if (wasOpen) {
            try {
                table.open();
            } catch (...) {
                // The former table is gone too; the component stays closed on its name.
            }
        }
        // The open's own error is rethrown, not any error from reopening the former table.
        throw;
    }
}

bool CheckTypedTableName(const QString& name, const QString& prefix)
{
    // A leading digit gets its own short message before the general identifier check.
    if (!name.isEmpty() && name[0] >= '0' && name[0] <= '9') {
        ui::messageBox(QStringLiteral("Error: table name must start with a letter."),
                       QStringLiteral("Warning"), ui::btnOk, ui::Icon::Warning);
        return false;
    }
    // The length counts with the prefix. Before, a name that fit alone but not with its prefix
    // passed here and was refused later for its letters, and the limit was named nowhere.
    if (!platform::db::isValidIdentifier(name) || name.size() + prefix.size() > kMaxTableName) {
        const QString typed =
            prefix.isEmpty() ? QString()
                             : QStringLiteral(" (%1 after the prefix %2)")
                                   .arg(kMaxTableName - prefix.size())
                                   .arg(prefix);
        ui::messageBox(QStringLiteral("Error: table name must start with a letter, hold only "
                                      "letters, digits and _, and have at most %1 characters%2.")
                           .arg(kMaxTableName)
                           .arg(typed),
                       QStringLiteral("Warning"), ui::btnOk, ui::Icon::Warning);
        return false;
    }
    return true;
}
