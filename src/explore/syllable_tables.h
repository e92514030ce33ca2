#pragma once
// What the exploration window's sound pages do with the current syllable table, without the
// widgets: the file table that goes with a raw-feature table, the last row deleted, a file's
// clusters read back and the colours and places they are drawn with.
#include <QString>
#include <cstdint>
#include <vector>

class TDataForm;

namespace explore {

// The file table of a raw-feature table: "raw_X" goes with "file_table_X"; a name without
// the prefix X goes with "file_table_X".
QString RawFileTableName(const QString& raw_table);

// Deletes the row with the highest recnum of a syllable table; answers whether one was deleted.
// Throws DbError (a table name that is not one, a dead server).
bool DeleteLastSyllableRow(TDataForm& gateway, const QString& table);

// One syllable row of a file with its cluster.
struct FileCluster {
    double start_on = 0;
    double duration = 0;
    int cluster = 0;
};
// The rows of a syllable table that belong to the file of exactly this name (its name as
// stored, compared whole and byte for byte: "Song_1.wav" is not "song_1.wav"), in recnum
// order.
std::vector<FileCluster> ReadFileClusters(TDataForm& gateway, const QString& table,
                                          const QString& file_name);

// The colour of a cluster's mark (0xRRGGBB): 1 red, 2 blue, 3 lime, 4 yellow, 5 black,
// 6 fuchsia, 7 olive, 8 white, 9 green, 10 aqua, 11..16 pale tones and dark grey; any other
// grey.
uint32_t ClusterColour(int cluster);

// The columns of a syllable's mark: first = trunc(start_on / ms per frame), length =
// trunc(duration / ms per frame); nothing (length -1) when the frame spacing is not positive.
struct ClusterMark {
    int first = 0;
    int length = -1;
};
ClusterMark ClusterMarkOf(double start_on, double duration, double ms_per_frame);

}  // namespace explore
