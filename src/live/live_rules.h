#pragma once
// The rules of the eight-channel live window that need no window: save modes, the activity
// bins of the syllable tallies, the sampling of passed files, the output folders (one per day
// of age, or a new sibling folder when a size limit is reached), the names of a channel's
// tables, what a channel's settings row may hold, and where the recorder program is started
// from. The window (src/live/ui) shows and edits; these decide.
#include "engine/segmentationset.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <functional>

namespace live {

constexpr int kChannels = 8;
// The six kinds of syllables the tallies count, and the quarter hours of a day (bins 96 .. 99
// stay empty: the history keeps the 100 bins of its charts).
constexpr int kKinds = 6;
constexpr int kBins = 100;
constexpr int kDayBins = 96;
// The settings rows of the channels: channel ch (0 .. 7) is row ch + 3.
constexpr int kFirstRow = 3;
// A settings row keeps a folder of at most this many characters (its column is widened to hold
// a folder longer than the 50 a settings table is made with).
constexpr int kFolderChars = 255;
// The animal column (`bird_ID`) holds this many characters.
constexpr int kAnimalChars = 10;

// ---------------------------------------------------------------- save modes

// The items of a channel's save-mode list; -1 (no item chosen) files as "Save only sound".
enum SaveMode { kPause = 0, kSoundOnly = 1, kSyllables = 2, kRaw = 3, kAll = 4 };
const QStringList& SaveModeItems();
inline bool SavesRaw(int mode) { return mode == kRaw || mode == kAll; }
inline bool SavesSyllables(int mode) { return mode == kSyllables || mode == kAll; }
// A channel takes files in every mode but "Pause" (also with no item chosen).
inline bool Active(int mode) { return mode != kPause; }
// The save mode of an item of the save-mode group of the window with slave channels: 0 raw
// features and syllables, 1 syllables only, 2 raw features only, 3 nothing but sound, 4 pause.
int SalSaveMode(int item);

// ---------------------------------------------------------------- activity

// The kind (0 .. 5) and weight (1 or 2) of a saved syllable of a live channel: shorter than
// 100 ms, FM below 15 is kind 0, else pitch above 3000 Hz kind 1, else kind 2 (weight 1 each);
// 100 ms or longer, FM below 15 is kind 3, else pitch above 2000 Hz kind 4, else kind 5
// (weight 2 each).
struct TallyCount {
    int kind = 0;
    int weight = 1;
};
TallyCount TallyKind(double duration_ms, double mean_FM, double mean_pitch);

// The quarter hour of a time of day: 4 per hour, 0 .. 95.
int ActivityBin(int hour, int minute);

// The counts of each channel's syllables by kind in the quarter hours of the day. A file's
// counts go to the bin of its own time stamp; a bin that holds counts of an earlier day starts
// again at 0 for the later day's file, and counts of a day earlier than the one a bin holds
// are not added to it.
class ActivityHistory {
public:
    // Adds counts[0 .. 5] of channel ch to bin `bin` for the recording day `day` (days since
    // 30 December 1899). Answers whether they were added.
    bool Add(int ch, const std::array<int, kKinds>& counts, int bin, int day);
    int Count(int ch, int kind, int bin) const;
    // The day whose counts bin holds (0 while it holds none).
    int Day(int ch, int bin) const;
    // The sum of kind over every bin of channel ch.
    int Total(int ch, int kind) const;
    // Changes since the charts were last drawn.
    bool changed = false;

private:
    int counts_[kChannels][kKinds][kBins] = {};
    int days_[kChannels][kBins] = {};
};

// ---------------------------------------------------------------- sampling

// "Save 10% of "passed" sound files (drop the rest)": a passed file is kept when the random
// number r, uniform in 0 .. 99, is below 10.
inline bool SampleKeeps(int r) { return r >= 0 && r < 10; }

// ---------------------------------------------------------------- folders

// The megabytes a saved file of `bytes` bytes adds to the channel's count: whole kilobytes
// (1000 bytes) times 0.001.
double SavedMegabytes(qint64 bytes);

// The default folder of channel k ("c:\brx\in" + k + "\" or "c:\brx\out" + k + "\").
QString DefaultFolder(bool input_folder, int k);
// Whether a folder text names a folder that exists or can be made here (a Windows path that
// maps nowhere cannot).
bool FolderCanBeMade(const QString& folder);

// A channel's folder at start-up: a folder that cannot be made (a stored Windows folder that
// maps nowhere counts as one) is replaced by the channel's default, made when it can be.
// Answers the message for the user ("" when the folder stays).
QString ReplaceUnusableFolder(QString& folder, bool input_folder, int k);

// A folder text with its final separator ("\" for a Windows path, "/" otherwise, or the one
// the text uses already).
QString WithSeparator(const QString& folder);
// The daily output folder: the output folder, the age in days and a separator
// ("c:\brx\out0\" at age 49 is "c:\brx\out0\49\").
QString DailyFolder(const QString& output_folder, int age);
// The parent of an output folder, with its final separator, "/" or "\" alike ("c:\brx\out0\"
// gives "c:\brx\", "/data/out0" gives "/data/"); "" when the text names no parent.
QString QuotaFolderParent(const QString& output_folder);
// The name of the next folder under the size policy: animal, month, day, hour and minute of
// the file's time stamp joined by "_"; "" for an animal that cannot be part of a folder name
// (animaldates::AnimalPathProblem).
QString QuotaFolderName(const QString& animal, int month, int day, int hour, int minute);
// The next folder: parent + name + the parent's separator; "" when there is no parent or the
// name is not one folder name (empty, ".", "..", or holding "/", "\" or NUL).
QString QuotaFolder(const QString& output_folder, const QString& name);

// ---------------------------------------------------------------- tables

QString RawTableName(const QString& animal, int age);
QString FileTableName(const QString& animal);

// ---------------------------------------------------------------- settings rows

// Why an animal cannot be a channel's animal ("" when it can): letters, digits and "_", at
// most kAnimalChars of them.
QString AnimalProblem(const QString& animal);
// Why a folder text cannot be stored in a settings row ("" when it can): longer than
// kFolderChars characters (counted as the server counts them).
QString FolderTextProblem(const QString& folder);

// What one channel's settings row holds.
struct ChannelRow {
    QString bird_ID;
    QString input_folder;
    QString output_folder;
    int save = -1;
    int sound_folder_size = 0;
    QString syllable_table;
    QDate hatching_date;
    // The segmentation keys: slider positions and choices, the lambdas as the engine takes
    // them (hp_small from its position x 100, hp_big from its position by the segmentation
    // sets' helper).
    SegmentationSet segmentation;
    int syllable_duration_reject = 0;
    int bout_duration_reject = 0;
};

// The keys of a channel's row that the window reads as whole numbers.
const QStringList& ChannelIntegerKeys();

// Reads a channel's row (its columns by name). Every key that is missing or cannot be read
// adds "key: why" to problems; its field keeps its default.
ChannelRow ParseChannelRow(const QVariantMap& row, QStringList* problems);

// The problems of a channel's row that keep monitoring from starting: keys that could not be
// read, an animal that cannot name rows, a syllable table name that is no table name.
QStringList StartProblems(const ChannelRow& row, const QStringList& parse_problems, int save_mode);

// ---------------------------------------------------------------- the recorder

// The recorder program's command: the key `recorder` of the server settings file
// ($BRX_HOME/server.ini) or VIRELLE_RECORDER, else the first of the recorder's Windows paths
// that exists once mapped, else its bare name (for the system's search path).
struct RecorderCommand {
    QString program;
    QStringList arguments;
    QString source;  // where it came from, for the user
};
RecorderCommand FindRecorder(const QString& configured, const QString& environment);
// How a program is started detached (platform::StartDetached); tests give their own.
using DetachedStart = std::function<bool(const QString& program, const QStringList& arguments)>;
// Starts the recorder by its command (the key `recorder` of $BRX_HOME/server.ini, then
// VIRELLE_RECORDER, then its paths) through `start`; answers the text that says whether it
// started, and from where.
QString StartRecorder(const DetachedStart& start);
// The recorder's Windows paths, in the order they are tried, and its bare name.
const QStringList& RecorderPaths();
extern const QString kRecorderName;

// ---------------------------------------------------------------- slave channels

// The most slave channels analysed with a master file: the engine, the raw-feature rows and the
// brain tables hold five.
constexpr int kMaxAnalysedSlaves = 5;

// The key by which a slave channel's file is matched to its master file: the recording part of
// its bare name (no folder), that is what follows the channel prefix (the first field, up to the
// first "_" from the second character on, as the time-stamp reader skips it) and stands before
// the extension (the last "."). "R0_June_19_2007_1.wav", "S1_June_19_2007_1.wav" and
// "S10_June_19_2007_1.WAV" all have the key "June_19_2007_1", whatever their lengths. A name
// without a prefix ("S1~40123.456789.wav") is its own key without the extension. Before, the key
// was the 17 characters that start 20 from the end of the name, which for names of 21 or 22
// characters (recordings of the first seconds after midnight, short months and days) held
// the channel prefix, so master and slaves never matched.
QString FileKey(const QString& bare_name);

// The height (pixels from the top) of the secondary threshold's line over the derivative image
// of the window with slave channels for the slider position: position x 5 / 18 truncated, one
// less at the positions above 0 that are multiples of 18 (the product computed with the
// constant just below 5 / 18): 18 gives 4, 200 gives 55, 360 gives 99, 500 gives 138.
int EntropyLineY(int position);

}  // namespace live
