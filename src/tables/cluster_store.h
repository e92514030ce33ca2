#pragma once
// What the clustering window reads from and writes to the database, through the gateway: the
// syllables of an interval (scaled into a feature matrix), the cluster identifiers written in
// one transaction, the manual tab's statements, and the window's screen settings in the
// `screensetting` table of the main database.
#include "tables/clustering.h"
#include "platform/db.h"

#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <stdexcept>
#include <vector>

class TDataForm;
class Toption;

namespace clustering {

// A refusal with a message for the user (nothing was changed).
class Refused : public std::runtime_error {
public:
    explicit Refused(const QString& message)
        : std::runtime_error(message.toStdString()), text(message)
    {
    }
    QString text;
};

// The median and MAD of each matrix column (columns 9 and 11 are never scaled).
struct FeatureScale {
    std::array<double, kColumns> median{};
    std::array<double, kColumns> mad{};
};
FeatureScale ScaleOf(const Toption& option);

// The caption of check-list item i ("syllable duration", ...).
QString ItemCaption(int item);

// Which rows an interval asks for.
struct IntervalRequest {
    bool whole_table = false;
    int recnum_above = 0;
    int duration_above = 0;
    int duration_below = 0;
    int limit = 0;
};

// The request of the window's controls: normal mode from the time control, the duration limits
// and the interval size; whole-table mode from recnum 1 with no duration limits and at most
// 100000 of the table's rows.
IntervalRequest MakeRequest(bool whole_table, int location, int min_duration, int max_duration,
                            int interval_size, int record_count);

struct IntervalReading {
    bool enough = false;  // false: too few rows, the matrix is untouched
    int returned = 0;     // rows the statement returned
    int n = 0;            // syllables read into rows 1..n
    QString first_file, last_file;
    // One line per syllable (the "show data" memo), when asked for.
    QStringList lines;
};

// Reads the interval into rows 1..n of `matrix`: columns 0 to 5 always, the other columns of
// ticked items, the stored identifier in column 9 and recnum in column 11; the columns of
// unticked items 6 to 10 keep their contents. A ticked feature whose MAD is 0 is refused
// (Refused, naming it) before anything is read.
IntervalReading ReadInterval(TDataForm& gateway, const IntervalRequest& request,
                             const std::array<bool, kItems>& flags, const FeatureScale& scale,
                             CFeatureMatrix& matrix, bool show_data);

// Writes each value to the `cluster` column of its rows (by recnum) of `table`, one UPDATE per
// value, all in one transaction: all or nothing. Values outside the tinyint column are refused.
void WriteClusterValues(TDataForm& gateway, const QString& table,
                        const std::map<int, std::vector<int>>& recnums_by_value);

// The manual tab. The rows a condition selects in the Records table (one condition: a second
// statement is refused), and the rows of a free-style statement: one SELECT of the session's
// database without INTO, locks, variables or server functions (anything else is refused with a
// DbError saying why), run in a read-only transaction (it can read but never change anything).
// Each answers the selected rows' recnums (a statement without a recnum
// column answers its row count and no recnums).
struct Selection {
    int rows = 0;
    std::vector<int> recnums;
};
Selection SelectWhere(TDataForm& gateway, const QString& condition);
Selection SelectFreeStyle(TDataForm& gateway, const QString& statement);
// "cluster files": every syllable of the same recording (serial number as stored) as a selected
// row gets `value`; "cluster syllables": each selected row. One transaction each; answers the
// rows changed.
int ClusterSelectedFiles(TDataForm& gateway, const QString& table, const std::vector<int>& recnums,
                         int value);
int ClusterSelectedSyllables(TDataForm& gateway, const QString& table,
                             const std::vector<int>& recnums, int value);

// ---------------------------------------------------------------- screen settings
// The keys a window loads, in their order.
QStringList ScreenSettingKeys();

// The loaded settings: -1 (or an empty filter) means not stored; the getters give defaults.
class ClusterScreen {
public:
    ClusterScreen() { values_.fill(-1); }
    // Stores a key's value; unknown keys are ignored.
    void Set(const QString& key, int value);
    void SetFilter(const QString& filter) { filter_ = filter; }
    // The value, or the key's default when nothing was stored. cls_zoom has no default (-1).
    int Get(const QString& key) const;
    int Feature(int item) const { return Get(QStringLiteral("cls_feature") + QString::number(item)); }
    QString Filter() const;
    static int Default(const QString& key);
    static QString DefaultFilter() { return QStringLiteral("cluster<>-2"); }

private:
    std::array<int, 32> values_;
    QString filter_;
};

// A setting whose value its column cannot hold whole: nothing was stored, the message names
// the limit.
class SettingNotKept : public platform::db::DbError {
public:
    using platform::db::DbError::DbError;
};
// A value not stored because another program holds the table or its row.
class SettingHeld : public platform::db::DbError {
public:
    using platform::db::DbError::DbError;
};

// The `screensetting` table of the main database: created when missing, one row per key.
class ScreenSettingStore {
public:
    ScreenSettingStore(TDataForm& gateway, QString database);
    // Loads every stored key. Values that are no whole number are left out (their defaults
    // apply) and their keys listed in `bad`.
    ClusterScreen Load(QStringList* bad = nullptr);
    // Stores the key's value. A value longer than `settingValue` holds (its width read from
    // the table) is never stored cut: the key's stored value is removed (a filter typed key by
    // key would otherwise leave the text of a keystroke before) and SettingNotKept is thrown;
    // the next window takes the key's default. A write waits for another program's lock on the
    // table or the row as a settings write does, once: after a write refused so, the next ones
    // are tried without waiting until one is stored (a filter typed key by key under another
    // program's lock waits once, not at every key); a refused one throws SettingHeld, and the
    // value stored before stays.
    void Save(const QString& key, const QString& value);
    QString Table() const;

private:
    void Ensure();
    TDataForm& gateway_;
    QString database_;
    bool made_ = false;
    bool wait_spent_ = false;
};

}  // namespace clustering
