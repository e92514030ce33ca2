/*
 * Names and checks a batch's tables, and writes the text that reviews the batch's choices and
 * explains what happens to rejected files. It also finds which of a run's sound files the file
 * table holds already. FiledFiles is built once from the table's rows and the run's folder files.
 * It keys rows by FiledName's folder-free name and by the recording time its SerialOf function
 * gives. It then says, file by file, whether the file is filed, not filed or untold, and the text
 * functions turn those answers into messages and skip reasons.
 */
#include "processing/batch_tables.h"

#include "processing/sound_output.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "store/dataform.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace batchtables {

TableNames NamesForBatch(const QString& batch_name)
{
    // Each table name is the batch name behind a fixed prefix: "b1" gives file_table_b1, syll_b1
    // and raw_b1.
    return {QStringLiteral("file_table_") + batch_name, QStringLiteral("syll_") + batch_name,
            QStringLiteral("raw_") + batch_name};
}

QString BatchNameProblem(const QString& batch_name)
{
    if (batch_name.isEmpty())
        return QStringLiteral("Please name the batch or select animal with a name (do not use _ "
                              "symbols");
    for (const QChar c : batch_name) {
        // Only ASCII letters, digits and "_" pass, since the name becomes part of table names. Any
        // other character, such as a blank or "-", ends the check at once with a message.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                        || c == '_';
        if (!ok)
            return QStringLiteral("The batch name \"%1\" names the batch tables: it may hold only "
                                  "letters, digits and _.")
                .arg(batch_name);
    }
    // The name is the animal of every row the batch stores, whole.
    if (batch_name.size() > TDataForm::kAnimalChars)
        return QStringLiteral("The batch name \"%1\" names the animal of every row: it may hold "
                              "at most %2 characters.")
            .arg(batch_name)
            .arg(TDataForm::kAnimalChars);
    // A name passes only when it is not empty, every character passed, and it holds at most
    // kAnimalChars characters.
    return {};
}

QString DatedRawTableName(const QString& base, int month, int day, int year)
{
    // The numbers are not padded: month 3 and day 7 give "_3_7_", followed by the year.
    return base + QLatin1Char('_') + QString::number(month) + QLatin1Char('_')
           + QString::number(day) + QLatin1Char('_') + QString::number(year);
}

// The review is built as lines in a fixed order. The format and save1 choices index text tables,
// and a value outside a table leaves the text after its caption empty.
QStringList ReviewSummary(const Choices& c)
{
    QStringList lines;
    lines << QStringLiteral("Batch name: ") + c.batch_name
                 + (c.batch_mode == 1
                        ? QStringLiteral(". This batch is for unidentified, or multiple subjects")
                        : QStringLiteral(".  This batch include a single subject/animal"));
    lines << QStringLiteral("Refernece time: ") + c.reference_date;
    // Only data_type 1 reads as a run over subfolders; every other value reads as a single folder.
    if (c.data_type == 1)
        lines << QStringLiteral("Folders included:")
                     + QStringLiteral("batch will process data across subfolders")
                     + (c.all_subfolders ? QString()
                                         : QStringLiteral(", but stop at the end of each."));
    else
        lines << QStringLiteral("Folders included:")
                     + QStringLiteral("All the batch data are located in a single folder");
    static const char* const stamps[] = {
        "No detection of data age (time=real batch time)", "File age",
        "File name used for accurate stamp (if possible, for BRX generated files)"};
    QString stamp = QStringLiteral("Time stamp: ")
                    + (c.format >= 0 && c.format <= 2 ? QLatin1String(stamps[c.format])
                                                      : QLatin1String(""));
    // From the file names "if possible": how many of the run's files that is, since every other
    // file takes its file age without a word.
    if (c.format == 2 && c.run_files > 0) {
        // Example: 8 of 10 files with a time in their names give ". Names that give a time: 8 of
        // the run's 10 files; the others take their file age."; 10 of 10 end with "." instead.
        stamp += QStringLiteral(". Names that give a time: %1 of the run's %2 files")
                     .arg(c.named_times)
                     .arg(c.run_files);
        stamp += c.named_times < c.run_files
                     ? QStringLiteral("; the others take their file age.")
                     : QStringLiteral(".");
    }
    lines << stamp;
    static const char* const outputs[] = {"save raw and syllable features",
                                          "save syllable table only", "save raw features only",
                                          "save nothing(dry-run)"};
    lines << QStringLiteral("Batch output: ")
                 + (c.save1 >= 0 && c.save1 <= 3 ? QLatin1String(outputs[c.save1])
                                                 : QLatin1String(""));
    // Segmentation is described only when syllables are saved, that is save1 0 or 1; raw-only and
    // dry runs say there is none.
    lines << (c.save1 == 0 || c.save1 == 1
                  ? SegmentationLine(c.segmentation)
                  : QStringLiteral("Segmentation: no segmentation to syllables"));
    lines << QString();
    lines << QStringLiteral("PROCESSING AND OUTPUT");
    lines << (c.wav_selection == 1
                  ? QStringLiteral("Data filtering: save features from selected files")
                  : QStringLiteral("Data filtering: save features from all processed files"));
    // Where each kind of file ends up.
    if (c.move_options == 1) {
        lines << QStringLiteral("REJECTED FILES WILL BE DELETED BY THIS BATCH");
        lines << QStringLiteral("Accepted sound files stay in their folders");
    } else if (c.move_options == 2) {
        lines << QStringLiteral("REJECTED WAVE FILES WILL BE MOVED TO OTHER FOLDERS");
        // The move folder is shown mapped when it maps to a local path, and otherwise in
        // unmappedPathText's words.
        lines << QStringLiteral("Rejected sound files go to: ")
                     + (platform::mapsToLocalPath(c.move_folder)
                            ? platform::mapPath(c.move_folder)
                            : platform::unmappedPathText(c.move_folder));
        lines << QStringLiteral("A rejected file whose name is taken there goes to: ")
                     + platform::mapPath(sound_output::kRescueFolder);
        lines << QStringLiteral("Accepted sound files stay in their folders");
    } else {
        lines << QStringLiteral("wave files and folders will not be altered by this batch");
    }
    lines << QString();
    lines << QStringLiteral("MySQL table output");
    lines << QStringLiteral("File table: ")
                 + (c.save_file_table == 1 ? c.file_table
                                           : QStringLiteral("no file table will be saved"));
    lines << QStringLiteral("Syllable table: ")
                 + (c.save1 == 2 || c.save1 == 3 ? QStringLiteral("no syllable-table will be saved")
                                                 : c.syllable_table);
    // The raw table is named only for save1 0 or 2, but the daily-tables note is added in every
    // case, so other outputs show the note alone.
    lines << QStringLiteral("Raw features table: ")
                 + (c.save1 == 0 || c.save1 == 2 ? c.raw_table : QString())
                 + (c.daily_raw_tables == 1 ? QStringLiteral(" + date, create daily tables")
                                            : QStringLiteral(" (no daily changing tables)"));
    return lines;
}

// Describes the primary test from set.Primary() and the secondary test from the set's own fields.
QString SegmentationLine(const SegmentationSet& set)
{
    // The features as a sentence names them, numbered as the segmentation set numbers them.
    static const char* const features[] = {
        "amplitude", "pitch", "mean frequency", "goodness of pitch", "FM", "AM",
        "Wiener entropy", "continuity (t)", "continuity (f)"};
    const auto feature = [](int index) {
        // An index outside 0 to 8 reads as the first feature, "amplitude", instead of reading past
        // the table.
        return QLatin1String(features[index >= 0 && index < 9 ? index : 0]);
    };
    const SegmentationSet::PrimaryTest test = set.Primary();
    const QString primary = feature(set.pri_segmented_feature);
    QString line = QStringLiteral("Segmentation: segment by ");
    line += test.adaptive ? QStringLiteral("adaptive ") : QStringLiteral("fixed ");
    // Example: adaptive, not smoothed, feature 1 and pri_lt set give "Segmentation: segment by
    // adaptive pitch threshold (sound below it)".
    line += test.smoothed ? QStringLiteral("threshold on the smoothed ") + primary
                          : primary + QStringLiteral(" threshold");
    if (set.pri_lt)
        line += QStringLiteral(" (sound below it)");
    if (set.sec_segmentation) {
        // A sec_logic of 0 joins the tests with "and" and any other value with "or"; the secondary
        // test is always called fixed.
        line += set.sec_logic == 0 ? QStringLiteral(" and by fixed ")
                                   : QStringLiteral(" or by fixed ");
        line += feature(set.sec_segmented_feature) + QStringLiteral(" threshold");
        if (set.sec_lt != 0)
            line += QStringLiteral(" (sound below it)");
    }
    return line;
}

// chosen picks the caption marked "(chosen)"; a value outside 0 to 2 marks none of them.
QString RejectedFilesHelp(int chosen)
{
    const QString rescue = platform::mapPath(sound_output::kRescueFolder);
    const struct {
        const char* caption;
        QString does;
    } choices[] = {
        {"Do not alter files/folders",
         QStringLiteral("every sound file stays where it is, under its own name.")},
        {"Delete rejected sound files",
         QStringLiteral("each file the batch rejects is deleted. A rejected file that cannot be "
                        "deleted stays where it is.")},
        {"Move rejected sound file",
         QStringLiteral("each file the batch rejects is moved, under its own name, into the "
                        "folder you select. A rejected file that cannot be moved there (its "
                        "name is taken there, or the folder cannot be made) is moved into the "
                        "rescue folder %1 instead; one that cannot be moved at all stays where "
                        "it is. Where the Options window does not allow overwriting sound "
                        "files, a name taken in the folder stops the batch instead.")
             .arg(rescue)},
    };
    QStringList lines;
    lines << QStringLiteral("What the batch does with the sound files it rejects (files that "
                            "do not meet the saving criteria):");
    for (int i = 0; i < 3; ++i) {
        lines << QString();
        lines << QLatin1String(choices[i].caption)
                     + (i == chosen ? QStringLiteral(" (chosen): ") : QStringLiteral(": "))
                     + choices[i].does;
    }
    lines << QString();
    lines << QStringLiteral("Accepted files always stay where they are, under their own names. "
                            "When the batch ends it lists every file that is not where it was "
                            "to go, and where it is. A dry run (\"do not save anything\") "
                            "alters no file.");
    return lines.join('\n');
}

// ---------------------------------------------------------------- files filed already

QString FiledName(const QString& path)
{
    // The filer names a file by the mapped path's name; a CHAR column gives it back without
    // its trailing blanks.
    QString name = platform::fileNameOf(platform::mapPath(path));
    // A file whose own name ends in blanks is thus named as its row gives it back: "a.wav "
    // becomes "a.wav".
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    return name;
}

QVector<FiledRow> ReadFiledRows(TDataForm& gateway, const QString& file_table)
{
    QVector<FiledRow> rows;
    // Only each row's name and serial are kept, in the order the gateway gives them.
    for (const TDataForm::FiledFileRow& r : gateway.FiledFileRows(file_table))
        rows.push_back({r.name, r.serial});
    return rows;
}

namespace {

// A serial as the file_age column holds it (15 significant digits).
QString SerialKey(double serial)
{
    // Serials are compared as this text, not as doubles, so two serials that format alike count as
    // one recording time.
    return platform::formatReal(serial);
}

}  // namespace

// rows_ ends up counting rows by name and then by time. shared_ keeps only the names that more
// than one folder file has and that the file table holds, together with those files.
FiledFiles::FiledFiles(const QVector<FiledRow>& rows, const QStringList& folder_files,
                       SerialOf serial_of)
    : serial_of_(std::move(serial_of))
{
    // Rows with an empty name are dropped, and repeated rows of one name and time add up. Example:
    // rows (a.wav, s), (a.wav, s), (b.wav, t) give a.wav with s: 2, and b.wav with t: 1.
    for (const FiledRow& r : rows)
        if (!r.name.isEmpty())
            rows_[r.name][SerialKey(r.serial)] += 1;
    QHash<QString, QStringList> by_name;
    for (const QString& path : folder_files)
        by_name[FiledName(path)] << path;
    // With folder files x/a.wav, y/a.wav and z/b.wav, a.wav is shared only if the table holds it;
    // a name no row holds never needs telling apart.
    for (auto it = by_name.cbegin(); it != by_name.cend(); ++it)
        if (it.value().size() > 1 && rows_.contains(it.key()))
            shared_.insert(it.key(), it.value());
}

std::optional<QString> FiledFiles::TimeOf(const QString& path) const
{
    // With no SerialOf function, or one that gives no serial, the time is unknown.
    const std::optional<double> serial = serial_of_ ? serial_of_(path) : std::nullopt;
    if (!serial)
        return std::nullopt;
    return SerialKey(*serial);
}

QStringList FiledFiles::Alike(const QString& path) const
{
    // A name that one folder file holds, or that the table does not hold, stands for that file
    // alone.
    const auto shared = shared_.constFind(FiledName(path));
    if (shared == shared_.constEnd())
        return {path};
    // The clock gives no time before the run: then every file of the name is alike.
    const std::optional<QString> time = TimeOf(path);
    QStringList alike;
    // Empty optionals compare equal, which is how unknown times all match. The kept files follow
    // the order of the folder files.
    for (const QString& p : *shared)
        if (TimeOf(p) == time)
            alike << p;
    // A path that is not among the folder files is still put first, so the list always holds it.
    if (!alike.contains(path))
        alike.prepend(path);
    return alike;
}

int FiledFiles::RowsLike(const QString& path) const
{
    const QString name = FiledName(path);
    const auto stored = rows_.constFind(name);
    if (stored == rows_.constEnd())
        return 0;
    // For a shared name with a known time, only rows of that time count, giving 0 when there are
    // none. A shared name with no time, or a name only one file has, counts every row of the name.
    if (shared_.contains(name)) {
        const std::optional<QString> time = TimeOf(path);
        if (time)
            return stored->value(*time, 0);
    }
    int rows = 0;
    for (const int n : *stored)
        rows += n;
    return rows;
}

FiledFiles::Record FiledFiles::Of(const QString& path) const
{
    const int rows = RowsLike(path);
    if (rows == 0)
        return Record::None;
    // Example for a shared name: x/a.wav and y/a.wav have one time and one row holds it, giving 1
    // < 2, so the file is untold; with two rows it is filed.
    if (!shared_.contains(FiledName(path)))
        return Record::Filed;
    // The name stands for several recordings: the rows of this one's recording time stand for
    // it when there are as many of them as recordings of this name and time. Fewer rows stand
    // for some of those recordings, and nothing says which.
    return rows >= Alike(path).size() ? Record::Filed : Record::Untold;
}

QStringList FiledFiles::Among(const QStringList& paths) const
{
    QStringList filed;
    for (const QString& p : paths)
        if (Of(p) == Record::Filed)
            filed << p;
    return filed;
}

QStringList FiledFiles::UntoldAmong(const QStringList& paths) const
{
    QStringList untold;
    for (const QString& p : paths)
        if (Of(p) == Record::Untold)
            untold << p;
    return untold;
}

// Groups paths by folder-free name alone, without the file table. The QMap orders the names, and
// only names of more than one path are kept.
QMap<QString, QStringList> SharedNames(const QStringList& paths)
{
    QMap<QString, QStringList> by_name;
    for (const QString& p : paths)
        by_name[FiledName(p)] << p;
    QMap<QString, QStringList> shared;
    for (auto it = by_name.cbegin(); it != by_name.cend(); ++it)
        if (it.value().size() > 1)
            shared.insert(it.key(), it.value());
    return shared;
}

namespace {

// The folders of `paths`, as the user reads them.
QString FoldersOf(const QStringList& paths)
{
    // Each path gives its own folder, so two files in one folder name that folder twice.
    QStringList folders;
    for (const QString& p : paths)
        folders << QDir::toNativeSeparators(QFileInfo(platform::mapPath(p)).absolutePath());
    return folders.join(QStringLiteral(", "));
}

}  // namespace

QString SharedNamesText(const QMap<QString, QStringList>& shared, bool with_file_table,
                        bool pass_over)
{
    if (shared.isEmpty())
        return {};
    QStringList each;
    for (auto it = shared.cbegin(); it != shared.cend(); ++it)
        each << QStringLiteral("%1 (in %2)").arg(it.key(), FoldersOf(it.value()));
    QString text =
        QStringLiteral("Files of one name stand in different folders: %1. Their rows carry the "
                       "same file name, without the folder, so they cannot be told apart by "
                       "it.")
            .arg(each.join(QStringLiteral("; ")));
    // The sentence on the file table is added only when one is saved; pass_over then picks whether
    // such files are skipped or filed anyway.
    if (with_file_table)
        text += pass_over
                    ? QStringLiteral(" Such a file is passed over when a row of the file table "
                                     "holds its name and its recording time, also when such rows "
                                     "stand for fewer of the files that have that name and time "
                                     "and so cannot tell which of them were filed; otherwise it "
                                     "is filed.")
                    : QStringLiteral(" Such a file is filed whether a row of the file table "
                                     "holds its name and its recording time or not.");
    return text;
}

QString AlreadyFiledText(int filed, int taken, const QString& file_table)
{
    // Example: 1 filed of 20 taken reads "1 of the 20 sound files this run takes is already filed
    // in the file table …"; any other count takes "are".
    return QStringLiteral("%1 of the %2 sound files this run takes %3 already filed in the file "
                          "table %4: a file filed again gets a second file row, with its "
                          "syllables and raw features stored twice.")
        .arg(filed)
        .arg(taken)
        .arg(filed == 1 ? QStringLiteral("is") : QStringLiteral("are"))
        .arg(file_table);
}

QString PassedOverReason(const QString& file_table)
{
    return QStringLiteral("already filed in the file table %1, so passed over").arg(file_table);
}

QString UntoldText(const FiledFiles& filed, const QStringList& untold, int taken,
                   const QString& file_table, bool pass_over)
{
    // Each name and time once, with the files of the run's folders that have them.
    QStringList each;
    QSet<QString> told;
    // Untold files of one name and time share one Alike list, so its joined paths serve as the key
    // that lists them once.
    for (const QString& path : untold) {
        const QStringList alike = filed.Alike(path);
        const QString key = alike.join(QLatin1Char('\n'));
        if (told.contains(key))
            continue;
        told.insert(key);
        // Example entry: "a.wav: 1 row for 2 files, in " followed by both folders. The row count
        // is RowsLike's, taken at this file's time.
        const int rows = filed.RowsLike(path);
        each << QStringLiteral("%1: %2 for %3 files, in %4")
                    .arg(FiledName(path),
                         rows == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(rows))
                    .arg(alike.size())
                    .arg(FoldersOf(alike));
    }
    return QStringLiteral("%1 of the %2 sound files this run takes cannot be told apart from "
                          "other files of the run's folders: the file table %3 holds rows of "
                          "their name and recording time for fewer files than have them (%4), "
                          "so which of them were filed cannot be told. ")
               .arg(untold.size())
               .arg(taken)
               .arg(file_table, each.join(QStringLiteral("; ")))
           + (pass_over
                  ? QStringLiteral("As chosen below, the run passes over them: none of them is "
                                   "filed a second time, and one that was never filed stays "
                                   "unfiled.")
                  : QStringLiteral("As chosen below, the run files them: one that was filed "
                                   "already gets a second file row, with its syllables and raw "
                                   "features stored twice."));
}

QString UntoldReason(const FiledFiles& filed, const QString& path, const QString& file_table)
{
    // The others are the files with the same name and time, shown mapped and with native
    // separators; the file itself is taken out of the list.
    QStringList others = filed.Alike(path);
    others.removeAll(path);
    QStringList shown;
    for (const QString& p : others)
        shown << QDir::toNativeSeparators(platform::mapPath(p));
    return QStringLiteral("the file table %1 holds its name and recording time for fewer of the "
                          "files that have them (%2 too), so whether it was filed cannot be "
                          "told: passed over")
        .arg(file_table, shown.join(QStringLiteral(", ")));
}

}  // namespace batchtables
