// Settings tables: one row of settings per analysis context, read and written by row number
// (position in `num` order) and column name.
#include "store/dataform.h"

#include "platform/action.h"
#include "platform/dialogs.h"

#include <QDate>
#include <QSqlQuery>

#include <algorithm>

using platform::db::DbError;
using platform::db::quoteIdentifier;

namespace {

const char* const kSettingsColumns =
    "`num` tinyint(4) NOT NULL auto_increment,"
    "`bird_ID` char(10) NOT NULL default '99',"
    "`hatching_date` date NOT NULL default '2010-01-01',"
    "`start_training` date NOT NULL default '2010-01-01',"
    "`stop_training` date NOT NULL default '2010-01-01',"
    "`training` tinyint(4) NOT NULL default '0',"
    "`pecks` smallint(6) NOT NULL default '0',"
    "`song_quota` smallint(6) NOT NULL default '10',"
    "`input_folder` varchar(50) NOT NULL default 'c:\\\\brx',"
    "`sound_folder_size` smallint(6) NOT NULL default '0',"
    "`output_folder_sound` varchar(50) NOT NULL default 'c:\\\\brx\\\\out1',"
    "`output_folder_features` varchar(50) NOT NULL default 'recs0_features',"
    "`syllable_table` varchar(50) NOT NULL default 'syll_R0',"
    "`entropy_thresh` smallint(6) NOT NULL default '282',"
    "`deriv_thresh` smallint(6) NOT NULL default '100',"
    "`contrast_thresh` smallint(6) NOT NULL default '300',"
    "`syllable_duration_reject` smallint(6) NOT NULL default '300',"
    "`bout_duration_reject` smallint(6) NOT NULL default '0',"
    "`number_of_syllables_reject` smallint(3) unsigned NOT NULL default '255',"
    "`display_contrast` smallint(3) unsigned NOT NULL default '4500',"
    "`fine_segmentation` tinyint(4) NOT NULL default '0',"
    "`hp_small` smallint(6) NOT NULL default '50',"
    "`hp_big` smallint(6) NOT NULL default '500',"
    "`select_list1` tinyint(4) NOT NULL default '1',"
    "`quota` tinyint(4) NOT NULL default '1',"
    "`select_list2` tinyint(4) NOT NULL default '1',"
    "`passive_playbacks` tinyint(4) NOT NULL default '0',"
    "`passive_odds` float NOT NULL default '0',"
    "`passive_quota` smallint(6) NOT NULL default '10',"
    "`passive_quota_check` tinyint(4) NOT NULL default '0',"
    "`bio_feedback` tinyint(4) NOT NULL default '0',"
    "`update` tinyint(4) NOT NULL default '0',"
    "`save` tinyint(4) NOT NULL default '0',"
    "`slave_output` tinyint(4) NOT NULL default '1',"
    "`advance_window` smallint(6) NOT NULL default '44',"
    "`FFT_window` smallint(6) NOT NULL default '441',"
    "`frequency_range` smallint(6) NOT NULL default '2',"
    "`active_or_slave` tinyint(4) NOT NULL default '0',"
    "`pri_segmented_feature` tinyint(4) NOT NULL default '0',"
    "`adapt_thresh` tinyint(4) NOT NULL default '0',"
    "`smooth_feature` tinyint(4) NOT NULL default '0',"
    "`pri_lt` tinyint(4) NOT NULL default '0',"
    "`sec_segmentation` tinyint(4) NOT NULL default '0',"
    "`sec_segmented_feature` tinyint(4) NOT NULL default '0',"
    "`sec_lt` tinyint(4) NOT NULL default '0',"
    "`sec_logic` tinyint(4) NOT NULL default '0',"
    "`stop_duration_thresh` smallint(6) NOT NULL default '7',"
    "`bout_duration_thresh` smallint(6) NOT NULL default '100',"
    "`sonogram_folder` varchar(50) NOT NULL default 'c:\\\\brx',"
    "`pagination_thresh` smallint(6) NOT NULL default '7',"
    "`tabs` smallint(6) NOT NULL default '0',"
    "`tabs2` smallint(6) NOT NULL default '0',"
    "`pagination` tinyint(6) NOT NULL default '0',";

// The settings columns that hold a folder, with their defaults as a table is made.
struct FolderColumn {
    const char* name;
    const char* default_value;
};
constexpr FolderColumn kFolderColumns[] = {
    {"input_folder", "c:\\brx"},
    {"output_folder_sound", "c:\\brx\\out1"},
    {"sonogram_folder", "c:\\brx"},
};

}  // namespace

void TDataForm::RequireSettingsOpen()
{
    // The windows open the settings table before they use it; a window that is opened first
    // (the Options window) finds it open too.
    if (!settings.active())
        settings.open();
}

void TDataForm::MoveSettingsTo(int row)
{
    // A row the table does not have is refused: moving to the nearest row instead would read
    // or overwrite another context's settings.
    RequireSettingsOpen();
    if (row < 1 || row > settings.recordCount()) {
        settings.refresh();
        if (row < 1 || row > settings.recordCount())
            throw DbError(QStringLiteral("The settings table %1 has no row %2.")
                              .arg(settings.tableName())
                              .arg(row));
    }
    settings.setRecNo(row);
}

void TDataForm::GuardSettingsWrites()
{
    for (platform::db::Table* t :
         {&Records, &Records1, &settings, &similarity, &birds, &experiments, &actions, &Song1}) {
        t->setTextWidener([this](platform::db::Table& table, const QString& column,
                                 const QString& text) {
            return WidenSettingFolder(table, column, text);
        });
        t->setRowWriter([this](platform::db::Table& table,
                               const platform::db::Table::RowWrite& write) {
            WriteSettingsRow(table, write);
        });
    }
    GuardSettingsReads();
}

namespace {

const FolderColumn* FolderColumnNamed(const QString& column)
{
    for (const FolderColumn& c : kFolderColumns)
        if (column.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

}  // namespace

bool TDataForm::IsSettingsLayout(const platform::db::Table& table)
{
    if (!table.active())
        return false;
    for (const FolderColumn& c : kFolderColumns)
        if (!table.hasField(QLatin1String(c.name)))
            return false;
    return true;
}

bool TDataForm::IsSettingFolder(const platform::db::Table& table, const QString& column)
{
    return FolderColumnNamed(column) && IsSettingsLayout(table);
}

bool TDataForm::WidenSettingFolder(platform::db::Table& table, const QString& column,
                                   const QString& text)
{
    const FolderColumn* folder = FolderColumnNamed(column);
    if (!folder || !IsSettingFolder(table, column))
        return false;
    const QString name = QLatin1String(folder->name);
    const int width = ColumnChars(table.tableName(), name);
    if (width <= 0)
        return false;
    const qsizetype chars = text.toUcs4().size();
    if (chars <= width)
        return true;
    const QString what = QStringLiteral("The ") + name;
    // A folder past the limit is refused alike whether or not its column was widened before; a
    // column as wide already (or wider, made so by hand) keeps its own limit.
    const int limit = std::max(width, kSettingFolderChars);
    if (chars > limit)
        throw SettingRefused(TooLongProblem(what, text, limit));
    // The statement ends any transaction, so inside one the row's own check refuses the value.
    platform::db::Connection& connection = table.connection();
    if (connection.scalar(QStringLiteral("SELECT @@in_transaction")).toInt() != 0)
        return false;
    // A researcher's folders are often longer than 50 characters: the column takes them whole.
    // Once a widening or a write of an occasion (an action, the edit of a box key after key) was
    // given up because the table is held, the later ones of that occasion (a save of many long
    // folders, the next keys) are tried once.
    if (WidenColumn(connection, table.tableName(), name,
                    QStringLiteral("varchar(%1) NOT NULL default ").arg(kSettingFolderChars)
                        + platform::db::quoteText(QString::fromLatin1(folder->default_value)),
                    LockWaitSpent() ? 0 : kWidenWaitMs))
        return true;
    // Another program is named only when the server shows one holding the table. A server that
    // does not show its locks may hide one: the occasion waits no more there either.
    const TableHolder holder = OtherHolder(connection, table.tableName());
    const bool held = Shown(holder);
    SpendLockWait();
    const QString text_form =
        held
            ? QStringLiteral("%1 \"%2\" is not saved: another program is using the settings "
                             "table %3, so its column cannot be widened now from %4 characters "
                             "to hold the folder's %5. %6 when that program is done with the "
                             "table.")
            : QStringLiteral("%1 \"%2\" is not saved: the settings table %3 was busy on the "
                             "server, so its column cannot be widened now from %4 characters to "
                             "hold the folder's %5. %6.");
    throw SettingRefused(text_form.arg(what, text, table.tableName())
                             .arg(width)
                             .arg(chars)
                             .arg(AgainAdvice()));
}

void TDataForm::WriteSettingValue(int row, const QString& key, const QString& value)
{
    // A write that comes from no box ends the edit of a box under way.
    if (!in_edit_)
        edit_box_ = nullptr;
    try {
        WriteSettingRow(row, key, value);
    } catch (const SettingRefused& e) {
        // A window reading its settings uses what it read: a write-back the row refused is
        // told once the reading is done, with the others.
        if (!reading_)
            throw;
        KeepNotWrittenBack(row, key, e);
    }
}

void TDataForm::WriteSettingRow(int row, const QString& key, const QString& value)
{
    MoveSettingsTo(row);
    settings.edit();
    try {
        // A folder longer than its column widens it first (WidenSettingFolder); the width is
        // the column's as the server holds it at the write.
        settings.setField(key, value);
        settings.post();
    } catch (const platform::db::TextRefused& e) {
        // A text the column cannot hold is a setting the row cannot keep.
        settings.cancel();
        throw SettingRefused(e.message(), e.code(), e.statement());
    } catch (...) {
        settings.cancel();
        throw;
    }
}

QString TDataForm::ReadSettingText(int row, const QString& key)
{
    MoveSettingsTo(row);
    settings.refresh();
    return settings.fieldByName(key).asString();
}

int TDataForm::ReadSettingInt(int row, const QString& key)
{
    MoveSettingsTo(row);
    settings.refresh();
    return settings.fieldByName(key).asInteger();
}

int TDataForm::AgeInDays(int row)
{
    // The stored date is read as a date value, whatever the locale writes dates like; the age
    // is the difference of the calendar dates.
    MoveSettingsTo(row);
    settings.refresh();
    const platform::db::Value stored = settings.fieldByName(QStringLiteral("hatching_date"));
    const QDate hatched = stored.asDate();
    if (!hatched.isValid())
        throw DbError(QStringLiteral("The hatching date of settings row %1 (\"%2\") is not a "
                                     "valid date.")
                          .arg(row)
                          .arg(stored.asString()));
    return static_cast<int>(hatched.daysTo(QDate::currentDate()));
}

void TDataForm::CreateSettingsTable(const QString& name)
{
    const QString previous = settings.tableName();
    const bool wasOpen = settings.active();
    settings.close();
    try {
        MakeTable(name, QStringLiteral("CREATE TABLE ") + quoteIdentifier(name)
                            + QStringLiteral(" ( ") + QString::fromLatin1(kSettingsColumns)
                            + QStringLiteral("PRIMARY KEY  (`num`))"));
    } catch (...) {
        settings.setTableName(previous);
        if (wasOpen)
            settings.open();
        throw;
    }
    settings.setTableName(name);
    settings.open();
    settings.refresh();
    settings.first();
    for (int r = 1; r <= 13; ++r) {
        settings.append();
        settings.post();
    }
    settings.first();
    for (int r = 1; r <= 13; ++r) {
        settings.setRecNo(r);
        settings.edit();
        settings.setField(QStringLiteral("bird_ID"), QString::number(r - 1));
        settings.setField(QStringLiteral("hatching_date"), QStringLiteral("2010-01-02"));
        settings.setField(QStringLiteral("start_training"), QStringLiteral("2010-02-02"));
        settings.setField(QStringLiteral("stop_training"), QStringLiteral("2010-03-02"));
        settings.setField(QStringLiteral("quota"), QStringLiteral("10"));
        temp_text = QStringLiteral("c:\\brx\\in") + QString::number(std::max(r - 2, 0));
        if (r > 1)
            settings.setField(QStringLiteral("input_folder"), temp_text);
        temp_text = QStringLiteral("c:\\brx\\out") + QString::number(std::max(r - 2, 0));
        settings.setField(QStringLiteral("output_folder_sound"), temp_text);
        settings.post();
    }
    WriteSettingValue(1, QStringLiteral("FFT_window"), QStringLiteral("441"));
    WriteSettingValue(2, QStringLiteral("FFT_window"), QStringLiteral("441"));
    WriteSettingValue(1, QStringLiteral("advance_window"), QStringLiteral("44"));
    WriteSettingValue(2, QStringLiteral("advance_window"), QStringLiteral("44"));
    WriteSettingValue(1, QStringLiteral("frequency_range"), QStringLiteral("2"));
    WriteSettingValue(1, QStringLiteral("hp_big"), QStringLiteral("500"));
    WriteSettingValue(1, QStringLiteral("hp_small"), QStringLiteral("50"));
}

void TDataForm::EnsureDefaultSettingsTable()
{
    const QString name = QStringLiteral("settings");
    // The wait is bounded: a program that holds the lock for long (a frozen one) does not keep
    // another from starting; the table is then made or taken as it is found.
    QSqlQuery claim = MyConnection1.run(
        QStringLiteral("SELECT GET_LOCK(n, 30), n FROM (SELECT LOWER(CONCAT('virelle_create.', "
                       "DATABASE(), '.settings')) AS n) AS t"));
    const QString lock =
        claim.next() && claim.value(0).toInt() == 1 ? claim.value(1).toString() : QString();
    struct Release {
        TDataForm& gateway;
        QString lock;
        ~Release()
        {
            if (!lock.isEmpty())
                gateway.ReleaseClaim(lock);
        }
    } release{*this, lock};
    if (HasTable(name))
        return;
    try {
        CreateSettingsTable(name);
    } catch (const DbError& e) {
        // Made by another program in the meantime: it writes the rows.
        constexpr int kTableExists = 1050;
        if (e.code() != kTableExists)
            throw;
    }
}

void TDataForm::new_settingsClick()
{
    QString name;
    if (!ui::inputQuery(QStringLiteral("New Table"),
                        QStringLiteral("Please type new settings table name"), name)
        || name.isEmpty())
        return;
    if (!platform::db::isValidIdentifier(name) && !CheckTypedTableName(name))
        return;
    CreateSettingsTable(name);
    settings_table_name = name;
    table_name = name;
    emit stateChanged();
}

void TDataForm::open_settingsClick()
{
    const QString chosen = tableChooser ? tableChooser(5) : QString();
    if (chosen.isEmpty())
        return;
    OpenTableOn(settings, chosen);
    settings_table_name = chosen;
    table_name = chosen;
    emit stateChanged();
}
