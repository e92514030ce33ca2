// The live window's rules: save modes, activity bins, sampling, folders, table names, the
// settings rows of the channels and the recorder's command.
#include "live/live_rules.h"

#include "platform/db.h"
#include "platform/paths.h"
#include "store/animaldates.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace live {

// Index i of the list is save-mode item i as the user picks it; the list is built once and the
// same object is returned on every call.
const QStringList& SaveModeItems()
{
    static const QStringList items = {
        QStringLiteral("Pause"),
        QStringLiteral("Save only sound"),
        QStringLiteral("Save syllable tables"),
        QStringLiteral("Save raw tables"),
        QStringLiteral("Save all tables"),
    };
    return items;
}

// Maps a stored save number to a save mode. The numbers 0, 1, 2 and 4 each have their own case. 3
// and every other value, including -1 and anything above 4, fall through to sound only.
int SalSaveMode(int item)
{
    switch (item) {
        case 0:
            return kAll;
        case 1:
            return kSyllables;
        case 2:
            return kRaw;
        case 4:
            return kPause;
        default:
            return kSoundOnly;
    }
}

// ---------------------------------------------------------------- activity

TallyCount TallyKind(double duration_ms, double mean_FM, double mean_pitch)
{
    // Short syllables (under 100 ms) give a second value of 1 and long ones 2. Either way, FM
    // under 15 picks the first kind of its group, otherwise the pitch picks the kind. Exactly 100
    // ms counts as long, and an FM of exactly 15 goes to the pitch test. Example: 150 ms, FM 20,
    // pitch 2500 gives {4, 2}.
    if (duration_ms < 100) {
        if (mean_FM < 15)
            return {0, 1};
        return {mean_pitch > 3000 ? 1 : 2, 1};
    }
    if (mean_FM < 15)
        return {3, 2};
    return {mean_pitch > 2000 ? 4 : 5, 2};
}

int ActivityBin(int hour, int minute)
{
    // Gives four bins an hour. For example, 13:47 gives 47/15 = 3, plus 13*4 = 52, so bin 55.
    // Out-of-range times are clamped to the first or last bin instead of failing.
    const int bin = minute / 15 + hour * 4;
    return std::clamp(bin, 0, kDayBins - 1);
}

bool ActivityHistory::Add(int ch, const std::array<int, kKinds>& counts, int bin, int day)
{
    // A channel or bin outside the arrays is refused and nothing is counted.
    if (ch < 0 || ch >= kChannels || bin < 0 || bin >= kBins)
        return false;
    int& held = days_[ch][bin];
    // Counts from a day older than the one the bin holds are dropped, so a late file cannot mix
    // into a newer day's bin.
    if (day < held)
        return false;
    // A newer day empties that bin for every kind before adding. Each bin therefore only ever sums
    // a single day, the latest one seen.
    if (day > held) {
        for (int k = 0; k < kKinds; ++k)
            counts_[ch][k][bin] = 0;
        held = day;
    }
    for (int k = 0; k < kKinds; ++k)
        counts_[ch][k][bin] += counts[static_cast<size_t>(k)];
    // Set on every accepted add; nothing in this file clears it.
    changed = true;
    return true;
}

int ActivityHistory::Count(int ch, int kind, int bin) const
{
    // Any index out of range reads as 0 instead of touching the arrays.
    if (ch < 0 || ch >= kChannels || kind < 0 || kind >= kKinds || bin < 0 || bin >= kBins)
        return 0;
    return counts_[ch][kind][bin];
}

int ActivityHistory::Day(int ch, int bin) const
{
    if (ch < 0 || ch >= kChannels || bin < 0 || bin >= kBins)
        return 0;
    return days_[ch][bin];
}

// Sums Count over every bin of the channel; out-of-range channel or kind gives 0 through Count.
int ActivityHistory::Total(int ch, int kind) const
{
    int sum = 0;
    for (int b = 0; b < kBins; ++b)
        sum += Count(ch, kind, b);
    return sum;
}

// ---------------------------------------------------------------- folders

double SavedMegabytes(qint64 bytes)
{
    // Truncates to whole kilobytes before scaling. For example, 1,234,567 bytes gives 1234, which
    // is 1.234 MB. Anything under 1000 bytes counts as 0.
    return static_cast<double>(bytes / 1000) * 0.001;
}

namespace {

// The separator a folder text uses: its last "\" or "/", else "\" for a Windows path and "/"
// for any other.
QChar SeparatorOf(const QString& folder)
{
    // Scans from the end so that the last separator wins. For example, "d:\data/x" gives '/'.
    for (int i = folder.size() - 1; i >= 0; --i)
        if (folder[i] == QLatin1Char('\\') || folder[i] == QLatin1Char('/'))
            return folder[i];
    // A folder text without any separator is judged by platform::isWindowsPath.
    return platform::isWindowsPath(folder) ? QLatin1Char('\\') : QLatin1Char('/');
}

bool EndsWithSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'));
}

}  // namespace

QString DefaultFolder(bool input_folder, int k)
{
    // Example: input folder of channel 3 gives "c:\brx\in3\", always with a trailing backslash.
    return (input_folder ? QStringLiteral("c:\\brx\\in") : QStringLiteral("c:\\brx\\out"))
           + QString::number(k) + QStringLiteral("\\");
}

bool FolderCanBeMade(const QString& folder)
{
    // Short-circuits in order: empty text, a path that does not map locally, and only then
    // platform::ensureFolder on the mapped path.
    return !folder.isEmpty() && platform::mapsToLocalPath(folder)
           && platform::ensureFolder(platform::mapPath(folder));
}

QString ReplaceUnusableFolder(QString& folder, bool input_folder, int k)
{
    // A usable folder is left untouched and the empty answer means nothing to report.
    if (FolderCanBeMade(folder))
        return QString();
    // The folder is replaced by the default even when the default is also unusable. The returned
    // message tells which of the two happened.
    folder = DefaultFolder(input_folder, k);
    const QString kind = input_folder ? QStringLiteral("input") : QStringLiteral("output");
    const QString stem = input_folder ? QStringLiteral("in") : QStringLiteral("out");
    const QString number = QString::number(k);
    if (FolderCanBeMade(folder))
        return QStringLiteral("The ") + kind + QStringLiteral(" folder for chan") + number
               + QStringLiteral(" is not accessible, VL+ has succeeded to revert to the defauld "
                                "channel c:\\brx\\")
               + stem + number;
    return QStringLiteral("VL+ failed to access or create ") + kind
           + QStringLiteral(" folder c:\\brx\\") + stem + number
           + QStringLiteral(". Please type an alterative folder name for the ") + kind
           + QStringLiteral(" of chan") + number;
}

QString WithSeparator(const QString& folder)
{
    // Empty text stays empty, and a text already ending in "\" or "/" is returned as is.
    if (folder.isEmpty() || EndsWithSeparator(folder))
        return folder;
    return folder + SeparatorOf(folder);
}

QString DailyFolder(const QString& output_folder, int age)
{
    // Example: "d:\out" at age 45 gives "d:\out\45\", reusing the folder's own separator style.
    const QString base = WithSeparator(output_folder);
    return base + QString::number(age) + SeparatorOf(base);
}

QString QuotaFolderParent(const QString& output_folder)
{
    QString text = output_folder;
    // Trailing separators are chopped first so the parent is the folder's own parent. For example,
    // "c:\brx\out3\" gives "c:\brx\". A text with no separator left gives "".
    while (EndsWithSeparator(text))
        text.chop(1);
    for (int i = text.size() - 1; i >= 0; --i)
        if (text[i] == QLatin1Char('\\') || text[i] == QLatin1Char('/'))
            return text.left(i + 1);
    return QString();
}

QString QuotaFolderName(const QString& animal, int month, int day, int hour, int minute)
{
    // The animal's name is one folder name here: "a/b" would nest, "../x" would leave the
    // parent.
    if (!animaldates::AnimalPathProblem(animal).isEmpty())
        return QString();
    // Numbers are not zero-padded. For example, "b12", 3, 7, 14, 5 gives "b12_3_7_14_5".
    return animal + QLatin1Char('_') + QString::number(month) + QLatin1Char('_')
           + QString::number(day) + QLatin1Char('_') + QString::number(hour) + QLatin1Char('_')
           + QString::number(minute);
}

QString QuotaFolder(const QString& output_folder, const QString& name)
{
    const QString parent = QuotaFolderParent(output_folder);
    // An empty parent or a name that is empty, "." or "..", or holds a separator or NUL gives "".
    // This also guarantees that parent.back() below has a character to read.
    if (parent.isEmpty() || name.isEmpty() || name == QLatin1String(".")
        || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return QString();
    // The parent always ends with its separator, which is reused to close the new folder. For
    // example, "c:\brx\" with "b12_3_7_14_5" gives "c:\brx\b12_3_7_14_5\".
    return parent + name + parent.back();
}

// ---------------------------------------------------------------- tables

QString RawTableName(const QString& animal, int age)
{
    // Example: animal "b12" at age 45 gives "raw_b12_45". The text is used as given, with no check
    // here.
    return QStringLiteral("raw_") + animal + QLatin1Char('_') + QString::number(age);
}

QString FileTableName(const QString& animal)
{
    return QStringLiteral("file_table_") + animal;
}

// ---------------------------------------------------------------- settings rows

QString AnimalProblem(const QString& animal)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_]+$"));
    // Checks run in order: empty, length, characters. Only the first failing check is reported.
    if (animal.isEmpty())
        return QStringLiteral("no animal is named");
    if (animal.size() > kAnimalChars)
        return QStringLiteral("the animal \"%1\" has %2 characters; at most %3 can be stored")
            .arg(animal)
            .arg(animal.size())
            .arg(kAnimalChars);
    if (!allowed.match(animal).hasMatch())
        return QStringLiteral("the animal \"%1\" may hold only letters, digits and \"_\"")
            .arg(animal);
    return QString();
}

QString FolderTextProblem(const QString& folder)
{
    // Counts code points with toUcs4, so a character outside the basic plane counts once. Only the
    // length is checked.
    const qsizetype n = folder.toUcs4().size();
    if (n > kFolderChars)
        return QStringLiteral("The folder \"%1\" has %2 characters, more than the %3 its "
                              "column holds.")
            .arg(folder)
            .arg(n)
            .arg(kFolderChars);
    return QString();
}

const QStringList& ChannelIntegerKeys()
{
    // These are the same sixteen columns ParseChannelRow reads as whole numbers.
    static const QStringList keys = {
        QStringLiteral("save"),
        QStringLiteral("sound_folder_size"),
        QStringLiteral("entropy_thresh"),
        QStringLiteral("deriv_thresh"),
        QStringLiteral("pri_segmented_feature"),
        QStringLiteral("sec_segmented_feature"),
        QStringLiteral("pri_lt"),
        QStringLiteral("sec_lt"),
        QStringLiteral("smooth_feature"),
        QStringLiteral("adapt_thresh"),
        QStringLiteral("sec_segmentation"),
        QStringLiteral("sec_logic"),
        QStringLiteral("hp_small"),
        QStringLiteral("hp_big"),
        QStringLiteral("syllable_duration_reject"),
        QStringLiteral("bout_duration_reject"),
    };
    return keys;
}

ChannelRow ParseChannelRow(const QVariantMap& row, QStringList* problems)
{
    ChannelRow r;
    // Problems may be null, and then the row is parsed with its fallbacks and nothing is
    // collected.
    auto problem = [problems](const QString& key, const QString& why) {
        if (problems)
            *problems << key + QStringLiteral(": ") + why;
    };
    // A missing text column gives "" and a problem note.
    auto text = [&](const char* key) {
        const QString k = QLatin1String(key);
        if (!row.contains(k)) {
            problem(k, QStringLiteral("the settings table has no such column"));
            return QString();
        }
        return row.value(k).toString();
    };
    // A missing column or a value that is not a base-10 integer after trimming gives the fallback
    // and a note. " 42 " reads as 42, but "4.5" falls back.
    auto number = [&](const QString& key, int fallback) {
        if (!row.contains(key)) {
            problem(key, QStringLiteral("the settings table has no such column"));
            return fallback;
        }
        const QString t = row.value(key).toString();
        bool ok = false;
        const int v = t.trimmed().toInt(&ok, 10);
        if (!ok) {
            problem(key, QStringLiteral("\"%1\" is not a whole number").arg(t));
            return fallback;
        }
        return v;
    };
    r.bird_ID = text("bird_ID");
    r.input_folder = text("input_folder");
    r.output_folder = text("output_folder_sound");
    r.syllable_table = text("syllable_table");
    // -1 lies outside the save items 0 to 4.
    r.save = number(QStringLiteral("save"), -1);
    r.sound_folder_size = number(QStringLiteral("sound_folder_size"), 0);

    SegmentationSet& s = r.segmentation;
    s.deriv_thresh = static_cast<float>(number(QStringLiteral("deriv_thresh"), 60));
    s.entropy_thresh = static_cast<float>(number(QStringLiteral("entropy_thresh"), 125));
    s.pri_segmented_feature = number(QStringLiteral("pri_segmented_feature"), 0);
    s.sec_segmented_feature = number(QStringLiteral("sec_segmented_feature"), 0);
    // Only the flag columns are turned into bools, with any non-zero value meaning true. sec_lt
    // and sec_logic stay numbers.
    s.pri_lt = number(QStringLiteral("pri_lt"), 0) != 0;
    s.sec_lt = number(QStringLiteral("sec_lt"), 0);
    s.smooth_feature = number(QStringLiteral("smooth_feature"), 0) != 0;
    s.adapt_thresh = number(QStringLiteral("adapt_thresh"), 0) != 0;
    s.sec_segmentation = number(QStringLiteral("sec_segmentation"), 0) != 0;
    s.sec_logic = number(QStringLiteral("sec_logic"), 0);
    // The stored values are slider positions, which SegmentationSet converts. Their fallbacks are
    // positions 50 and 500.
    s.hp_small = SegmentationSet::HpSmallFromPosition(number(QStringLiteral("hp_small"), 50));
    s.hp_big = SegmentationSet::HpBigFromPosition(number(QStringLiteral("hp_big"), 500));
    r.syllable_duration_reject = number(QStringLiteral("syllable_duration_reject"), 0);
    r.bout_duration_reject = number(QStringLiteral("bout_duration_reject"), 0);

    const QString hatch = QStringLiteral("hatching_date");
    if (!row.contains(hatch)) {
        problem(hatch, QStringLiteral("the settings table has no such column"));
    } else {
        // A bad date is reported but stays invalid in the row, not replaced.
        const platform::db::Value v(row.value(hatch));
        r.hatching_date = v.asDate();
        if (!r.hatching_date.isValid())
            problem(hatch, QStringLiteral("\"%1\" is not a date").arg(v.asString()));
    }
    // A row is returned even with problems, so the caller decides whether they block a start.
    return r;
}

QStringList StartProblems(const ChannelRow& row, const QStringList& parse_problems, int save_mode)
{
    // Parse problems come first, then the animal name. The syllable table is checked only for save
    // modes that file syllables.
    QStringList problems = parse_problems;
    if (const QString why = AnimalProblem(row.bird_ID); !why.isEmpty())
        problems << QStringLiteral("bird_ID: ") + why;
    if (SavesSyllables(save_mode) && !platform::db::isValidIdentifier(row.syllable_table))
        problems << QStringLiteral("syllable_table: \"%1\" is no table name (a letter first, "
                                   "then letters, digits and \"_\")")
                        .arg(row.syllable_table);
    return problems;
}

// ---------------------------------------------------------------- the recorder

const QString kRecorderName = QStringLiteral("Tolvan2011.exe");

const QStringList& RecorderPaths()
{
    static const QStringList paths = {
        QStringLiteral("C:\\Program Files (x86)\\BRX2011\\Tolvan2011.exe"),
        QStringLiteral("C:\\Program Files\\BRX2011\\Tolvan2011.exe"),
    };
    return paths;
}

RecorderCommand FindRecorder(const QString& configured, const QString& environment)
{
    RecorderCommand c;
    // QProcess::splitCommand honours quotes, so a program path with spaces can be quoted. A
    // command that splits to nothing returns false and the next source is tried.
    auto split = [&c](const QString& command, const QString& source) {
        const QStringList parts = QProcess::splitCommand(command);
        if (parts.isEmpty())
            return false;
        c.program = parts.front();
        c.arguments = parts.mid(1);
        c.source = source;
        return true;
    };
    // The environment variable takes precedence over the ini key, then the fixed install paths,
    // then the bare program name.
    if (!environment.trimmed().isEmpty() && split(environment, QStringLiteral("VIRELLE_RECORDER")))
        return c;
    if (!configured.trimmed().isEmpty()
        && split(configured, QStringLiteral("the key recorder of server.ini")))
        return c;
    for (const QString& path : RecorderPaths()) {
        const QString real = platform::mapPath(path);
        // The mapped path is tested and run, while the source keeps the unmapped text for the
        // message.
        if (QFileInfo(real).isFile()) {
            c.program = real;
            c.source = path;
            return c;
        }
    }
    // Nothing found: the bare name is left for the system's search path to resolve at start.
    c.program = kRecorderName;
    c.source = QStringLiteral("the system's search path");
    return c;
}

QString StartRecorder(const DetachedStart& start)
{
    QString configured;
    const QString ini = platform::brxHome() + QStringLiteral("/server.ini");
    // The recorder key is read only when server.ini exists; otherwise the configured text stays
    // empty.
    if (QFileInfo::exists(ini))
        configured = QSettings(ini, QSettings::IniFormat).value(QStringLiteral("recorder")).toString();
    const RecorderCommand command = FindRecorder(configured, qEnvironmentVariable("VIRELLE_RECORDER"));
    // An empty start function counts as not started. Either way the answer names the program and
    // where it came from.
    const bool started = start && start(command.program, command.arguments);
    return started ? QStringLiteral("The recorder %1 was started (from %2).")
                         .arg(command.program, command.source)
                   : QStringLiteral("The recorder %1 (from %2) could not be started.")
                         .arg(command.program, command.source);
}

// ---------------------------------------------------------------- slave channels

QString FileKey(const QString& bare_name)
{
    // The search starts at index 1, so a leading "_" is not taken as the end of a prefix. Example:
    // "m_b12_7.wav" gives from 2 and to 7, so "b12_7".
    const qsizetype prefix_end = bare_name.indexOf(QLatin1Char('_'), 1);
    const qsizetype from = prefix_end < 0 ? 0 : prefix_end + 1;
    qsizetype to = bare_name.lastIndexOf(QLatin1Char('.'));
    // With no dot after the prefix the key runs to the end. For example, "x.y_z" gives "z".
    if (to < from)
        to = bare_name.size();
    return bare_name.mid(from, to - from);
}

int EntropyLineY(int position)
{
    // Integer scaling by 5/18, with non-zero multiples of 18 pulled down one. For example, 17 and
    // 18 both give 4, and 36 gives 9.
    const int y = position * 5 / 18;
    return position > 0 && position % 18 == 0 ? y - 1 : y;
}

}  // namespace live
