/*
 * Helpers behind the exploration window's syllable-table pages: they map a raw-feature table name
 * to its file table, delete and read syllable rows through the TDataForm gateway, and turn a
 * cluster into a mark colour and frame columns. Each function stands alone.
 */
#include "explore/syllable_tables.h"

#include "store/dataform.h"
#include "platform/db.h"

#include <cmath>
#include <limits>

namespace explore {

using platform::db::quoteIdentifier;
using platform::db::quoteText;

QString RawFileTableName(const QString& raw_table)
{
    static const QString prefix = QStringLiteral("raw_");
    // The prefix test ignores case, so "RAW_songs" gives "file_table_songs".
    const QString stem = raw_table.startsWith(prefix, Qt::CaseInsensitive)
                             ? raw_table.mid(prefix.size())
                             : raw_table;
    return QStringLiteral("file_table_") + stem;
}

bool DeleteLastSyllableRow(TDataForm& gateway, const QString& table)
{
    // Any result above zero counts as a deleted row.
    return gateway.RunCommand(QStringLiteral("DELETE FROM ") + quoteIdentifier(table)
                              + QStringLiteral(" ORDER BY recnum DESC LIMIT 1"))
           > 0;
}

std::vector<FileCluster> ReadFileClusters(TDataForm& gateway, const QString& table,
                                          const QString& file_name)
{
    const TDataForm::Rows rows = gateway.RunQuery(
        QStringLiteral("select start_on, duration, cluster from ") + quoteIdentifier(table)
        + QStringLiteral(" where ") + platform::db::sameText(QStringLiteral("file_name"), file_name)
        + QStringLiteral(" order by recnum;"));
    std::vector<FileCluster> out;
    for (rows->first(); !rows->eof(); rows->next())
        out.push_back({rows->field(0).asFloat(), rows->field(1).asFloat(),
                       rows->field(2).asInteger()});
    return out;
}

uint32_t ClusterColour(int cluster)
{
    static const uint32_t colours[17] = {
        0x808080, 0xFF0000, 0x0000FF, 0x00FF00, 0xFFFF00, 0x000000, 0xFF00FF, 0x808000, 0xFFFFFF,
        0x008000, 0x00FFFF, 0xB4FAFA, 0xFAB4FA, 0xFAFAB4, 0xB4B4FA, 0xB4FAB4, 0x646464};
    // Entry 0 is the fallback, so cluster 0, negatives and anything above 16 share it.
    return cluster >= 1 && cluster <= 16 ? colours[cluster] : colours[0];
}

ClusterMark ClusterMarkOf(double start_on, double duration, double ms_per_frame)
{
    // The negated test also sends a NaN spacing to the empty mark.
    if (!(ms_per_frame > 0))
        return {};
    auto frames = [ms_per_frame](double ms) {
        const double v = ms / ms_per_frame;
        // Non-finite or out-of-int-range quotients become 0 rather than being cast; for example,
        // 25 ms at 10 ms per frame truncates to 2.
        if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<int>::max())
            return 0;
        return static_cast<int>(v);
    };
    return {frames(start_on), frames(duration)};
}

}  // namespace explore
