// Recording time stamps: the date, time and serial number of a sound file, from the clock, the
// file's age or the names that the recorder gives its files.
#include "processing/option.h"

#include "platform/numfmt.h"
#include "platform/paths.h"

#include <QFileInfo>
#include <optional>
#include <stdexcept>

namespace {

const QDate kDayZero(1899, 12, 30);
constexpr int kMsPerDay = 86400000;

int MonthFromName(const QString& name)
{
    static const char* const names[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
    for (int i = 0; i < 12; ++i)
        if (name == QLatin1String(names[i]))
            return i + 1;
    return 0;
}

// A field as a whole decimal number (C locale); 0 for anything else.
int FieldNumber(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

// The text of a field up to its first ".".
QString BeforePoint(const QString& field)
{
    const qsizetype p = field.indexOf('.');
    return p < 0 ? field : field.left(p);
}

// Everything ExtractTimeStamp sets, built completely before any member changes.
struct Stamp {
    QDate date;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    int ms_of_day = 0;
    double file_datetime = 0.0;
    QString serial_text;
    double serial_number = 0.0;
};

// Date and time parts, checked; the time of day in milliseconds is ms (0 .. one day).
std::optional<Stamp> MakeStamp(const QDate& date, int ms)
{
    if (!date.isValid() || ms < 0 || ms >= kMsPerDay)
        return std::nullopt;
    Stamp s;
    s.date = date;
    s.ms_of_day = ms;
    s.hour = ms / 3600000;
    s.minute = (ms / 60000) % 60;
    s.second = (ms / 1000) % 60;
    s.millisecond = ms % 1000;
    s.file_datetime = Toption::EncodeDateTime(date, QTime::fromMSecsSinceStartOfDay(ms));
    s.serial_text = Toption::SerialText(kDayZero.daysTo(date), ms);
    s.serial_number = platform::parseReal(s.serial_text);
    return s;
}

std::optional<Stamp> MakeStamp(int year, int month, int day, int hour, int minute, int second)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    return MakeStamp(QDate(year, month, day), hour * 3600000 + minute * 60000 + second * 1000);
}

Stamp StampOf(const QDateTime& t)
{
    return *MakeStamp(t.date(), t.time().msecsSinceStartOfDay());
}

QDateTime FileAge(const QString& path)
{
    const QFileInfo info(platform::mapPath(path));
    const QDateTime t = info.exists() ? info.lastModified() : QDateTime();
    if (!t.isValid())
        throw std::runtime_error(
            QStringLiteral("Cannot read the date of the sound file %1.").arg(path).toStdString());
    return t;
}

// The stamp a file's name gives, in the forms the recorders name their files; none for every
// other name, and for a name whose date or time does not exist.
std::optional<Stamp> NameStamp(const QString& path)
{
    const QString name = platform::fileNameOf(path);
    const int underscores = static_cast<int>(name.count('_'));
    const int points = static_cast<int>(name.count('.'));
    // The extension is not part of the last field.
    QString stem = name;
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0 && name.indexOf('_', dot) < 0)
        stem = name.left(dot);
    const QStringList f = stem.split('_');
    auto field = [&f](int i) { return i < f.size() ? f[i] : QString(); };

    if (underscores == 4) {
        // prefix_Month_day_year_ms
        const int month_n = MonthFromName(field(1));
        const int day_n = FieldNumber(field(2));
        const int year_n = FieldNumber(field(3));
        const int ms = FieldNumber(BeforePoint(field(4)));
        if (year_n != 0 && ms != 0)
            return MakeStamp(QDate(year_n, month_n, day_n), ms);
    } else if (underscores >= 6 && points == 2) {
        // prefix_daycount.ms_...
        const QString both = field(1);
        const qsizetype p = both.indexOf('.');
        bool ok_days = false, ok_ms = false;
        const int days = p < 0 ? 0 : both.left(p).toInt(&ok_days, 10);
        const int ms = p < 0 ? 0 : both.mid(p + 1).toInt(&ok_ms, 10);
        if (ok_days && ok_ms && days >= 0)
            return MakeStamp(kDayZero.addDays(days), ms);
    } else if (underscores >= 6 && field(2).startsWith(QLatin1String("on"))) {
        // prefix_field_on..._Month_day_hour_minute_second: the year comes from the file age
        const QDate age = FileAge(path).date();
        return MakeStamp(age.year(), MonthFromName(BeforePoint(field(3))),
                         FieldNumber(BeforePoint(field(4))), FieldNumber(BeforePoint(field(5))),
                         FieldNumber(BeforePoint(field(6))), FieldNumber(BeforePoint(field(7))));
    } else if (underscores >= 6) {
        // prefix_Month_day_year_hour_minute_second
        const int year_n = FieldNumber(field(3));
        if (year_n != 0)
            return MakeStamp(year_n, MonthFromName(field(1)), FieldNumber(field(2)),
                             FieldNumber(field(4)), FieldNumber(field(5)), FieldNumber(field(6)));
    }
    return std::nullopt;
}

}  // namespace

bool Toption::NameGivesTime(const QString& path)
{
    try {
        return NameStamp(path).has_value();
    } catch (const std::runtime_error&) {
        // A name that takes its year from the file's age, of a file whose age cannot be read.
        return false;
    }
}

double Toption::EncodeDateTime(const QDate& date, const QTime& time)
{
    return static_cast<double>(kDayZero.daysTo(date))
           + static_cast<double>(time.msecsSinceStartOfDay()) / kMsPerDay;
}

QDateTime Toption::DecodeDateTime(double value)
{
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    const int ms = std::min(kMsPerDay - 1, static_cast<int>(std::llround(fraction * kMsPerDay)));
    return QDateTime(kDayZero.addDays(static_cast<qint64>(whole)),
                     QTime::fromMSecsSinceStartOfDay(ms));
}

QString Toption::SerialText(qint64 day_count, int ms_of_day)
{
    return QString::number(day_count) + QLatin1Char('.') + QString::number(ms_of_day);
}

int Toption::MonthNumber(const QString& name)
{
    month = MonthFromName(name);
    return month;
}

namespace {

// The stamp of a sound file from the clock (source 0), its age (1) or its name (2).
Stamp StampFor(const QString& path, int source)
{
    if (source == 0)
        return StampOf(QDateTime::currentDateTime());
    if (source == 1)
        return StampOf(FileAge(path));
    // Every other name, and a name whose date or time does not exist: the file age.
    if (std::optional<Stamp> named = NameStamp(path))
        return *named;
    return StampOf(FileAge(path));
}

}  // namespace

std::optional<double> Toption::RecordingSerial(const QString& path, int source)
{
    if (source != 1 && source != 2)
        return std::nullopt;
    try {
        return StampFor(path, source).serial_number;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

void Toption::ExtractTimeStamp(const QString& path)
{
    const int source = format.itemIndex();
    if (source < 0 || source > 2)
        return;

    const std::optional<Stamp> stamp = StampFor(path, source);

    file_datetime = stamp->file_datetime;
    year = stamp->date.year();
    month = stamp->date.month();
    day = stamp->date.day();
    hour = stamp->hour;
    minute = stamp->minute;
    second = stamp->second;
    millisecond = stamp->millisecond;
    ms_of_day = stamp->ms_of_day;
    serial_text = stamp->serial_text;
    serial_number = stamp->serial_number;
}
