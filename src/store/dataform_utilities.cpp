// Table and database utilities: listing, existence tests, counting, dropping, opening a table
// through the table dialog, databases, and the animal that a table or file name belongs to.
#include "store/dataform.h"

#include "platform/dialogs.h"

using platform::db::quoteIdentifier;
using platform::db::quoteText;

QStringList TDataForm::ListDatabases()
{
    return FirstColumn(QStringLiteral("SHOW DATABASES;"));
}

QStringList TDataForm::ListAllTables()
{
    return FirstColumn(QStringLiteral("SHOW TABLES;"));
}

QStringList TDataForm::ListTablesIn(const QString& database)
{
    return FirstColumn(QStringLiteral("SHOW TABLES FROM ") + quoteIdentifier(database));
}

bool TDataForm::HasTable(const QString& name)
{
    // The name is lowered before the exact match against the list, so Syll_A is looked for as
    // syll_a.
    return ListAllTables().contains(name.toLower());
}

bool TDataForm::HasDatabase(const QString& name)
{
    // The match is exact and case-sensitive.
    return ListDatabases().contains(name);
}

void TDataForm::UseDatabase(const QString& name)
{
    MyConnection1.setDatabase(name);
}

void TDataForm::CreateDatabase(const QString& name)
{
    RunCommand(QStringLiteral("CREATE DATABASE ") + quoteIdentifier(name)
               + platform::db::everyLetterDatabase(MyConnection1));
}

int TDataForm::MakeTable(const QString& name, const QString& statement)
{
    // The CREATE statement is passed through everyLetterTable before it runs, and the result of
    // RunCommand is returned.
    return RunCommand(platform::db::everyLetterTable(MyConnection1, name, statement));
}

void TDataForm::DropTable(const QString& name)
{
    RunCommand(QStringLiteral("DROP TABLE ") + quoteIdentifier(name));
}

int TDataForm::CountRecords(const QString& name)
{
    // A missing table returns 0 and leaves the shown record count as it was. An existing table
    // also updates that count.
    if (!HasTable(name))
        return 0;
    const int n = MyConnection1.scalar(QStringLiteral("SELECT COUNT(*) FROM ")
                                       + quoteIdentifier(name)).toInt();
    SetRecordsCount(n);
    return n;
}

int TDataForm::CountRecordsIn(const QString& database, const QString& name)
{
    // An empty database name, or the current database in any letter case, goes through
    // CountRecords and its existence test. Any other database is counted directly, with no
    // existence test.
    if (database.isEmpty()
        || database.compare(MyConnection1.database(), Qt::CaseInsensitive) == 0)
        return CountRecords(name);
    const int n = MyConnection1.scalar(QStringLiteral("SELECT COUNT(*) FROM ")
                                       + quoteIdentifier(database + '.' + name)).toInt();
    SetRecordsCount(n);
    return n;
}

int TDataForm::CountTableRecords(platform::db::Table& table)
{
    // A missing table gives -1, which keeps it apart from an empty table's 0. The shown count is
    // not touched.
    if (!HasTable(table.tableName()))
        return -1;
    return MyConnection1.scalar(QStringLiteral("SELECT COUNT(*) FROM ")
                                + quoteIdentifier(table.tableName())).toInt();
}

void TDataForm::CountRecsClick()
{
    // When the current table is missing, the table dialog is shown first, and the count then uses
    // whatever table current_table holds afterwards.
    if (!HasTable(current_table->tableName()))
        openTableClick();
    SetRecordsCount(MyConnection1.scalar(QStringLiteral("SELECT COUNT(*) FROM ")
                                         + quoteIdentifier(current_table->tableName())).toInt());
}

bool TDataForm::openTableClick()
{
    // With no chooser set, or with the dialog cancelled, the result is empty and nothing changes.
    const QString chosen = tableChooser ? tableChooser(1) : QString();
    if (chosen.isEmpty())
        return false;
    OpenTableOn(*current_table, chosen);
    CountRecords(chosen);
    // MyQuery1 is closed before the data source is rebound to the newly opened table.
    MyQuery1.close();
    BindDataSource(current_table);
    table_name = chosen;
    Song1.setTableName(Records.tableName());
    emit stateChanged();
    return true;
}

QString TDataForm::PickRawTable()
{
    // Argument 2 asks the chooser for a raw table, where opening a table asks with 1.
    return tableChooser ? tableChooser(2) : QString();
}

bool TDataForm::FindAnimalForName(const QString& name)
{
    // True when at least one animals row was found for the name.
    return !AnimalForName(name)->isEmpty();
}

TDataForm::Rows TDataForm::AnimalForName(const QString& name)
{
    const QString remembered = MyConnection1.database();
    // The comparison with brx is exact, so any other current database, including BRX in capitals,
    // is switched to BRX for the lookup.
    const bool switched = remembered != QLatin1String("brx");
    if (switched)
        MyConnection1.setDatabase(QStringLiteral("BRX"));

    Rows row;
    try {
        QString n = name;
        // For syl and raw names, everything up to the first underscore is removed. For example,
        // syll_b109_2 becomes b109_2.
        if (n.startsWith(QLatin1String("syl")) || n.startsWith(QLatin1String("raw"))) {
            const qsizetype cut = n.indexOf('_');
            if (cut >= 0)
                n = n.mid(cut + 1);
        }
        const QString head = QStringLiteral("select * from animals where bird_name");
        row = RunQuery(head + QStringLiteral("=") + quoteText(n) + QStringLiteral(" limit 1"));
        if (row->isEmpty()) {
            // When the exact name fails, the digits before the first underscore are tried with
            // three LIKE patterns, and the first that finds a row wins. For b109_2 the digits are
            // 109 and the patterns are _109, %109 and %109%. In LIKE, _ matches any one character,
            // so _109 finds a four-character name such as b109.
            QString digits;
            const qsizetype underscore = n.indexOf('_');
            const QString part = underscore >= 0 ? n.left(underscore) : n;
            for (const QChar c : part)
                if (c >= '0' && c <= '9')
                    digits += c;
            if (!digits.isEmpty()) {
                for (const QString& pattern :
                     {QStringLiteral("_") + digits, QStringLiteral("%") + digits,
                      QStringLiteral("%") + digits + QStringLiteral("%")}) {
                    row = RunQuery(head + QStringLiteral(" like ") + quoteText(pattern)
                                   + QStringLiteral(" limit 1"));
                    if (!row->isEmpty())
                        break;
                }
            }
        }
    } catch (...) {
        // On any exception the previous database is restored before the exception is passed on.
        if (switched && !remembered.isEmpty())
            MyConnection1.setDatabase(remembered);
        throw;
    }
    // The rows found are the caller's: switching back leaves them as they are.
    if (switched && !remembered.isEmpty())
        MyConnection1.setDatabase(remembered);
    return row;
}

// ---------------------------------------------------------------- animal tables

void TDataForm::CreateAnimalsTable()
{
    // IF NOT EXISTS keeps an existing animals table with its rows. bird_name is the key that
    // AnimalForName searches.
    MakeTable(QStringLiteral("animals"), QStringLiteral(
        "CREATE TABLE IF NOT EXISTS `animals` ("
        "`bird_name` char(10) NOT NULL default '',"
        "`sex` char(1) NOT NULL default 'M',"
        "`hatched` date NOT NULL default '0000-00-00',"
        "`weight` float NOT NULL default '0',"
        "`location` smallint(6) NOT NULL default '0',"
        "`procedure1` char(12) NOT NULL default 'isolation',"
        "`proc1_date` datetime NOT NULL default '0000-00-00 00:00:00',"
        "`procedure2` char(12) NOT NULL default 'surgery',"
        "`proc2_date` datetime NOT NULL default '0000-00-00 00:00:00',"
        "`procedure3` char(12) NOT NULL default 'finish',"
        "`proc3_date` datetime NOT NULL default '0000-00-00 00:00:00',"
        "`training` datetime NOT NULL default '0000-00-00 00:00:00',"
        "`model` char(12) NOT NULL default '',"
        "`quota` smallint(6) NOT NULL default '0',"
        "`audio` char(16) NOT NULL default '',"
        "`attributes` char(12) NOT NULL default '',"
        "`photoperiod` char(12) NOT NULL default '',"
        "`details` char(80) NOT NULL default '',"
        "PRIMARY KEY  (`bird_name`))"));
}

void TDataForm::CreateActionLogTable()
{
    // session_ID numbers each log entry automatically.
    MakeTable(QStringLiteral("animal_actions_log"), QStringLiteral(
        "CREATE TABLE IF NOT EXISTS `animal_actions_log` ("
        "`session_ID` int(11) NOT NULL auto_increment,"
        "`date` date NOT NULL default '2000-02-02',"
        "`time` time NOT NULL default '00:00:00',"
        "`bird_name` char(10) NOT NULL default '',"
        "`action_ID` int(11) NOT NULL default '0',"
        "`action_Type` char(20) NOT NULL default '',"
        "`resource_location` char(20) NOT NULL default '',"
        "`file1` char(80) NOT NULL default '',"
        "`file2` char(80) NOT NULL default '',"
        "`details` char(80) NOT NULL default '',"
        "PRIMARY KEY  (`session_ID`))"));
}

void TDataForm::CreateActionTable()
{
    QString s = QStringLiteral("CREATE TABLE IF NOT EXISTS `action` ("
                               "`action_ID` int(11) NOT NULL auto_increment,"
                               "`type` char(20) NOT NULL default '',");
    // %1 appears twice in the pattern and both take i, giving attribute1_name and attribute1_value
    // through attribute4_name and attribute4_value.
    for (int i = 1; i <= 4; ++i)
        s += QStringLiteral("`attribute%1_name` char(20) NOT NULL default '',"
                            "`attribute%1_value` char(20) NOT NULL default '',")
                 .arg(i);
    s += QStringLiteral("`details` char(80) NOT NULL default '',PRIMARY KEY  (`action_ID`))");
    MakeTable(QStringLiteral("action"), s);
}
