/*
 * Builds the database gateway. The constructor gets the login values (from a prompt on the first
 * run, from db.properties on every run), connects, creates its tables and opens birds, experiments
 * and actions. RunQuery and RunCommand store each statement in sql_text before running it on the
 * shared MyQuery1 and MyCommand1. OpenTableOn moves a table component to another table and puts
 * the former one back when that fails. BindDataSource points the data-table grid's source at a row
 * set only while that page is shown.
 */
#include "frame/dataform.h"

#include "frame/config.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using platform::db::DbError;

TDataForm* DataForm = nullptr;
std::function<bool(LoginValues&)> TDataForm::loginPrompt;

QString TDataForm::PropertiesPath()
{
    return platform::mapPath(QStringLiteral("c:\\brx\\db.properties"));
}

// Returns an empty string when the value may be written to db.properties as is; otherwise it
// returns a phrase naming the first problem met, in the order of the checks. An empty value passes
// every check.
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

// Returns false when the file cannot be opened or fully written. A failed file is removed, so the
// next start finds none and asks for the login again.
bool TDataForm::WriteProperties(const QString& path, const LoginValues& values)
{
    // The file holds the password, so it is readable by its owner only.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Each value is cut to 79 characters and written in the local 8-bit encoding, one CRLF-ended
    // line per key.
    const QByteArray text = "schema = " + values.database.left(79).toLocal8Bit() + "\r\n"
                            + "username = " + values.user.left(79).toLocal8Bit() + "\r\n"
                            + "password = " + values.password.left(79).toLocal8Bit() + "\r\n";
    const bool ok = f.write(text) == text.size() && f.flush();
    f.close();
    if (!ok)
        f.remove();
    return ok;
}

void TDataForm::Connect(const LoginValues& values)
{
    MyConnection1.open(values.user, values.password, values.database, values.server);
}

TDataForm::TDataForm(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DataForm"));
    Records.setLimit(60000);
    Records1.setLimit(200);
    settings.setOrderBy(QStringLiteral("num"));
    settings.setLimit(1000);
    similarity.setLimit(60000);

    const QString path = PropertiesPath();
    const platform::db::ServerParams server = platform::db::serverParamsFromSettings();
    // Stays true unless the first-run file could not be written; in that case the connection made
    // from the prompt serves this run.
    bool fromFile = true;
    LoginValues login;
    login.server = server;

    // First run: ask for the login and keep it in db.properties.
    if (!QFileInfo::exists(path)) {
        // With no prompt installed, or when the prompt returns false, the constructor throws and
        // no gateway is built.
        if (!loginPrompt || !loginPrompt(login))
            throw DbError(QStringLiteral("Login cancelled: no connection to the database server."));
        Connect(login);
        // The file is written only after Connect returns, in a folder created as needed.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!WriteProperties(path, login)) {
            ui::messageBox(QStringLiteral("Cannot create the connection file %1. The login "
                                          "is used for this run only; it will be asked for "
                                          "again at the next start.")
                               .arg(path),
                           QStringLiteral("db.properties"), ui::btnOk, ui::Icon::Warning);
            fromFile = false;
        }
    }

    // Every run: connect with the values of db.properties.
    if (fromFile) {
        const Config config(QFile::encodeName(path).toStdString());
        LoginValues stored;
        stored.database = QString::fromLocal8Bit(config.GetValue("schema")).left(79);
        stored.user = QString::fromLocal8Bit(config.GetValue("username")).left(79);
        stored.password = QString::fromLocal8Bit(config.GetValue("password")).left(79);
        // A first-run login that named another server works on that server for this run.
        stored.server = login.server;
        // On a first run this connects again, now with the values read back from the file.
        Connect(stored);
    }

    // Only the settings table is looked up first; the other create calls run on every start.
    if (!HasTable(QStringLiteral("settings")))
        CreateSettingsTable(QStringLiteral("settings"));
    CreateSyllableTable(QStringLiteral("recs0"));
    // Every channel's next file index starts at 0; MaxFileIndex later moves a channel past the
    // highest index in the file table.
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
    current_table = &Records;
    // The data-table page's grid shows the settings table until a table is opened.
    DataSource1.dataset = &settings;
    DataSource1.enabled = true;
}

TDataForm::~TDataForm()
{
    if (DataForm == this)
        DataForm = nullptr;
}

void TDataForm::RunQuery(const QString& statement)
{
    // sql_text is set before running, so it holds the statement even when running it throws.
    sql_text = statement;
    MyQuery1.close();
    MyQuery1.open(sql_text);
}

void TDataForm::RunCommand(const QString& statement)
{
    sql_text = statement;
    MyCommand1.execute(sql_text);
}

void TDataForm::SetRecordsCount(int count)
{
    record_count = count;
    recordsNum = count;
    emit stateChanged();
}

void TDataForm::BindDataSource(platform::db::RowSet* table)
{
    // With the data-table page hidden, the source is only disabled and keeps its former row set.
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
    // On failure the former name is restored and, when the table was open, opened again; the first
    // error is rethrown either way.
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
        throw;
    }
}

bool CheckTypedTableName(const QString& name)
{
    // A leading digit gets its own message; an empty name passes this test and is judged by
    // isValidIdentifier.
    if (!name.isEmpty() && name[0] >= '0' && name[0] <= '9') {
        ui::messageBox(QStringLiteral("Error: table name must start with a letter."),
                       QStringLiteral("Warning"), ui::btnOk, ui::Icon::Warning);
        return false;
    }
    if (!platform::db::isValidIdentifier(name)) {
        ui::messageBox(QStringLiteral("Error: table name must start with a letter and hold only "
                                      "letters, digits and _."),
                       QStringLiteral("Warning"), ui::btnOk, ui::Icon::Warning);
        return false;
    }
    return true;
}
