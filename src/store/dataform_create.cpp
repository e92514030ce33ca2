// The CREATE statements of the syllable, file, similarity, sections, bouts and state tables.
#include "store/dataform.h"

using platform::db::quoteIdentifier;

namespace {

// Columns 2 to 37 of a syllable table (everything between `recnum` and `month`).
QString syllableFeatureColumns()
{
    // Columns 2 to 5; every piece ends with a comma, because more column definitions always follow
    // inside the same parentheses.
    QString s = QStringLiteral("`serial_number` double(20,9) unsigned default '0.000000000',"
                               "`bird_ID` char(10) default '',"
                               "`start_on` float default '0',"
                               "`duration` float default '0',");
    // Each of these 32 names becomes a float column with default '0' and a trailing comma, so the
    // 4 fixed columns plus these give the 36 columns numbered 2 to 37.
    for (const char* c :
         {"mean_pitch", "mean_principal_contour", "mean_FM", "mean_entropy",
          "mean_goodness_of_pitch", "mean_mean_frequency", "mean_am2", "mean_amplitude",
          "mean_continuity_f", "mean_continuity_t", "mean_slope", "min_pitch",
          "min_principal_contour", "min_FM", "min_entropy", "min_peakFr", "min_slope", "max_pitch",
          "max_principal_contour", "max_FM", "max_amplitude", "max_entropy", "max_peakFr",
          "max_slope", "max_continuity_f", "max_continuity_t", "var_pitch", "var_FM",
          "var_entropy", "var_goodness_of_pitch", "var_mean_frequency", "var_am"})
        s += QStringLiteral("`%1` float default '0',").arg(QLatin1String(c));
    // The result ends with a comma, so it is only valid when another column or the key is appended
    // after it.
    return s;
}

// Columns 38 to 45 and the key.
QString syllableTailColumns()
{
    // This must be the last piece: it declares the key on `recnum`, which the statement's head
    // defines, and it closes the column list's parenthesis.
    return QStringLiteral("`month` tinyint(4) default '0',"
                          "`day` tinyint(4) default '0',"
                          "`hour` tinyint(4) default '0',"
                          "`minute` tinyint(4) default '0',"
                          "`second` tinyint(4) default '0',"
                          "`cluster` tinyint(4) NOT NULL default '0',"
                          "`file_name` varchar(80) default '0',"
                          "`comments` varchar(80) default '0',"
                          "PRIMARY KEY  (`recnum`))");
}

}  // namespace

// With brain set, per-channel columns go between the features and the tail, so `month` and the
// following columns come after them.
QString SyllableTableStatement(const QString& name, bool brain)
{
    // IF NOT EXISTS leaves an existing table as it is, so a table made earlier without the brain
    // columns does not gain them here.
    QString s = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoteIdentifier(name)
                + QStringLiteral("(  `recnum` int(11) NOT NULL auto_increment, ")
                + syllableFeatureColumns();
    if (brain) {
        // There are 5 channels, each with 5 suffixes, giving 25 extra float columns; for example,
        // k=2 with "_entropy" gives `ch2_entropy`.
        for (int k = 1; k <= 5; ++k)
            for (const char* c :
                 {"_amplitude", "_entropy", "_peak_frequency", "_peak_frequency_power",
                  "_highpath_power"})
                s += QStringLiteral("`ch%1%2` float default '0',").arg(k).arg(QLatin1String(c));
    }
    // The tail is appended last whether or not brain columns were added, since it closes the
    // statement.
    return s + syllableTailColumns();
}

void TDataForm::CreateSyllableTable(const QString& name)
{
    // Syllable tables made through this method never get the per-channel brain columns.
    MakeTable(name, SyllableTableStatement(name, false));
}

bool TDataForm::CreateFileTable()
{
    // This table has no primary key, so nothing in its schema stops two rows from sharing a
    // file_index.
    MakeTable(file_table_name,
              QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoteIdentifier(file_table_name)
               + QStringLiteral(" (`bird_ID` char(10) NOT NULL default '0',"
                                "`file_index` int(11) NOT NULL default '0',"
                                "`file_name` char(60) NOT NULL default '',"
                                "`file_age` double NOT NULL default '0',"
                                "`bird_age` float(9,4) NOT NULL default '0');"));
    // The result is true whenever MakeTable returns.
    return true;
}

void TDataForm::CreateSimilarityTable(const QString& name)
{
    similarity.close();
    // `recnum` is auto-numbered and keyed; each row holds two song names with a start and end for
    // each, plus the comparison scores.
    MakeTable(name, QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoteIdentifier(name)
               + QStringLiteral(
                   " (`recnum` int(11) NOT NULL auto_increment,"
                   "`song1` varchar(100) NOT NULL default '', `song2` varchar(100) NOT NULL "
                   "default '',"
                   "`start1` float NOT NULL default '0', `end1` float NOT NULL default '0',"
                   "`start2` float NOT NULL default '0', `end2` float NOT NULL default '0',"
                   "`score` int(11) NOT NULL default '0', `similarity` float NOT NULL default "
                   "'0',"
                   "`accuracy` float NOT NULL default '0', `Kolmogorov_Smirnov` float NOT NULL "
                   "default '0',"
                   "`period` int(11) NOT NULL default '0',`random_period` int(11) NOT NULL "
                   "default '0',"
                   "`comments` varchar(15) NOT NULL default '',`sequential_match` float NOT "
                   "NULL default '0',"
                   "PRIMARY KEY(`recnum`));"));
}

void TDataForm::CreateSimilaritySectionsTable()
{
    // The name is fixed, and `recnum` is neither auto-numbered nor a key here, so several rows may
    // carry the same recnum.
    MakeTable(QStringLiteral("similarity_sections"),
              QStringLiteral("CREATE TABLE IF NOT EXISTS `similarity_sections` ("
                              "`recnum` int(11) NOT NULL default '0',"
                              "`start1` float NOT NULL default '0',"
                              "`end1` float NOT NULL default '0',"
                              "`start2` float NOT NULL default '0',"
                              "`end2` float NOT NULL default '0',"
                              "`accuracy` float NOT NULL default '0');"));
}

void TDataForm::CreateBoutsTable()
{
    // The name is fixed; rows are keyed by an auto-numbered `recnum`.
    MakeTable(QStringLiteral("bouts"), QStringLiteral("CREATE TABLE IF NOT EXISTS `bouts` ("
                              "`recnum` int(11) NOT NULL auto_increment,"
                              "`bird_name` char(10) NOT NULL default '',"
                              "`bout_duration` float NOT NULL default '0',"
                              "`file` char(100) NOT NULL default '', PRIMARY KEY  (`recnum`))"));
}

void TDataForm::CreateStateDurationTable()
{
    similarity.close();
    // A single unkeyed integer column; IF NOT EXISTS keeps whatever rows an existing table already
    // holds.
    MakeTable(QStringLiteral("state_duration"),
              QStringLiteral("CREATE TABLE IF NOT EXISTS `state_duration` (`duration` int(11) "
                             "NOT NULL default '0');"));
}
