/*
 * Describes the five kinds of report list as tables and builds the texts and paths that go with
 * them. The fixed name tables feed ListColumnNames, and NameColumns and EmptyList write those
 * names into a platform::ReportTable from column 1 on. The cell functions shorten the general
 * number text of a value by dropping decimals. The file functions join a stem or a fixed name onto
 * the data folder. None of these functions keeps state between calls.
 */
#include "explore/feature_lists.h"

#include "platform/numfmt.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <charconv>
#include <cmath>

namespace explore {

namespace {

// Twelve names for columns 1 to 12 of a pointer list. The vector list adds one more name, and
// column 13 of a pointer list keeps its default name.
const char* const kPointerNames[12] = {
    "Time",     "Amplitude", "Pitch",  "Mean_frequency",  "Principal_contour", "Goodness_of_pitch",
    "FM",       "AM",        "Wiener_entropy", "Continuity_time", "Continuity_freq",
    "Duration_of_state"};

// The statistics blocks, twelve names each, start at columns 1, 13, 25 and 37. Column 50 has no
// entry here and keeps its default name.
const char* const kStatisticsNames[49] = {
    "Duration",  "Amplitude", "Pitch",     "Mean freq", "Contour",   "Goodness",
    "FM",        "AM",        "Entropy",   "Cont(t)",   "Cont(f)",   "comments",
    "start",     "Min(Amp)",  "Min(Pitch)", "Min(freq)", "Min(Cont)", "Min(Good)",
    "Min(FM)",   "Min(AM)",   "Min(Ent)",  "Min(Cont(t))", "Min(Cont(f))", "comments",
    "end",       "Max(Amp)",  "Max(Pitch)", "Max(freq)", "Max(Cont)", "Max(Good)",
    "Max(FM)",   "Max(AM)",   "Max(Ent)",  "Max(Cont(t))", "Max(Cont(f))", "comments",
    " ",         "STD(Amp)",  "STD(Pitch)", "STD(freq)", "STD(Cont)", "STD(Good)",
    "STD(FM)",   "STD(AM)",   "STD(Ent)",  "STD(Cont(t))", "STD(Cont(f))", "comments",
    "currStartLocation"};

const char* const kSimilarityNames[15] = {
    "Sound 1",    "Sound 2", "%Similarity",  "Accuracy",      "%Sequential",
    "Pitch diff", "FM diff", "Entropy diff", "Goodness diff", "AM diff",
    "From(1)",    "To(1)",   "From(2)",      "To(2)",         "Comments"};

const char* const kComparisonNames[15] = {
    "Sound 1",  "Sound 2", "Distribution score", "KS all",      "KS Amplitude",
    "KS pitch", "KS FM",   "KS entropy",         "KS goodness", "KS mean Fr.",
    "From(1)",  "To(1)",   "From(2)",            "To(2)",       "Comments"};

// Turns the first `n` entries of a C string table into a QStringList. `n` must not exceed the
// table's length.
QStringList Names(const char* const* names, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QLatin1String(names[i]);
    return out;
}

QString InDataFolder(const QString& file)
{
    return DataFolder() + QLatin1Char('/') + file;
}

}  // namespace

// The fallback after the switch is reached only by a value outside the enum.
int ListColumnCount(ListKind kind)
{
    switch (kind) {
        case ListKind::Pointer:
        case ListKind::Vector: return 13;
        case ListKind::Statistics: return 50;
        case ListKind::Similarity:
        case ListKind::Comparison: return 15;
    }
    return 1;
}

QStringList ListColumnNames(ListKind kind)
{
    switch (kind) {
        case ListKind::Pointer: return Names(kPointerNames, 12);
        case ListKind::Vector:
            return Names(kPointerNames, 12) << QStringLiteral("currStartLocation");
        case ListKind::Statistics: return Names(kStatisticsNames, 49);
        case ListKind::Similarity: return Names(kSimilarityNames, 15);
        case ListKind::Comparison: return Names(kComparisonNames, 15);
    }
    return {};
}

// The column count only ever grows here, so a wider table keeps its extra columns and their names.
// Names go to columns 1 .. size(), which shows that columns are numbered from 1.
void NameColumns(platform::ReportTable& table, ListKind kind)
{
    if (table.columnCount() < ListColumnCount(kind))
        table.setColumnCount(ListColumnCount(kind));
    const QStringList names = ListColumnNames(kind);
    for (int c = 0; c < names.size(); ++c)
        table.setColumnName(c + 1, names.at(c));
}

platform::ReportTable EmptyList(ListKind kind)
{
    platform::ReportTable t(ListColumnCount(kind));
    NameColumns(t, kind);
    // One row is the single empty row that every list ends with, so HoldsData is false for this
    // table.
    t.setRowCount(1);
    return t;
}

// ---------------------------------------------------------------- cells

QString CutNumberText(const QString& text, int length)
{
    // Text that already fits is returned unchanged, and so is text with no decimal point. For
    // example "543180" comes back whole even when `length` is smaller.
    if (text.size() <= length)
        return text;
    const qsizetype e = text.indexOf(QLatin1Char('E'), 0, Qt::CaseInsensitive);
    const QString exponent = e >= 0 ? text.mid(e) : QString();
    QString mantissa = e >= 0 ? text.left(e) : text;
    const qsizetype point = mantissa.indexOf(QLatin1Char('.'));
    if (point < 0)
        return text;
    // Decimals go from the end while the text is too long; the point goes with the last one.
    const qsizetype room = length - exponent.size();
    // Room is what remains of `length` once the exponent is kept. Example "1.23456E+10" at 6: the
    // exponent "E+10" leaves room 2. Room 2 is not above point+1 = 2, so the mantissa becomes "1"
    // and the result is "1E+10". Example "3.14159" at 5: room 5 > 2, so the mantissa is cut to
    // "3.141".
    if (room > point + 1)
        mantissa.truncate(std::min<qsizetype>(mantissa.size(), room));
    else
        mantissa.truncate(point);
    // Removes a point left with no digits after it, for example a mantissa that was already "12.".
    if (mantissa.endsWith(QLatin1Char('.')))
        mantissa.chop(1);
    return mantissa + exponent;
}

QString ListCellText(double value, int length)
{
    return CutNumberText(platform::formatReal(value), length);
}

QString ListCellText(float value, int length)
{
    // Infinity and NaN go straight to the double overload.
    if (!std::isfinite(value))
        return ListCellText(static_cast<double>(value), length);
    // The float's shortest text, read back as a double, prints as that text.
    char buf[32];
    // std::to_chars with no format gives the shortest text that reads back as the same float.
    // from_chars then picks the double nearest that text, so 0.1f becomes the double 0.1 and not
    // 0.100000001490116.
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    double shortest = static_cast<double>(value);
    std::from_chars(buf, res.ptr, shortest);
    return ListCellText(shortest, length);
}

// ---------------------------------------------------------------- files

QString ListStem(const QString& sound_name)
{
    // Example "bird12.wav" gives "bird12". Any four trailing characters are dropped, whether or
    // not they are an extension, and "a.wv" gives "".
    const QString name = platform::fileNameOf(sound_name);
    return name.size() > 4 ? name.left(name.size() - 4) : QString();
}

QString DataFolder()
{
    // The platform layer maps this fixed path, and every list file is placed below the folder it
    // returns.
    return platform::mapPath(QStringLiteral("c:\\brx\\data"));
}

QString PointerListFile(const QString& stem)
{
    return InDataFolder(stem + QStringLiteral("_pointer.xml"));
}

QString VectorListFile(const QString& stem)
{
    return InDataFolder(stem + QStringLiteral("_vector.xml"));
}

QString StatisticsListFile(const QString& stem)
{
    return InDataFolder(stem + QStringLiteral("_syll.xml"));
}

QString SimilarityListFile()
{
    return InDataFolder(QStringLiteral("similarity.xml"));
}

QString SimilarityBatchListFile()
{
    return InDataFolder(QStringLiteral("similarity_batch.xml"));
}

QString ComparisonListFile()
{
    return InDataFolder(QStringLiteral("comparison.xml"));
}

QString XmlFileName(const QString& chosen)
{
    const QFileInfo info(chosen);
    const QString suffix = info.suffix();
    QString base = chosen;
    // Only a suffix after a non-empty base is replaced. "song.wav" gives "song.xml", "a.b.c" gives
    // "a.b.xml", "song" gives "song.xml", and ".hidden" gives ".hidden.xml".
    if (!suffix.isEmpty() && !info.completeBaseName().isEmpty())
        base.chop(suffix.size() + 1);
    return base + QStringLiteral(".xml");
}

}  // namespace explore
