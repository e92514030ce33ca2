/*
 * Reaches and addresses the MySQL server: where it is, how messages name it, and how values and
 * names become SQL text. serverParamsFromSettings layers the environment over server.ini in the
 * data root. The text helpers escape and quote strings, check and backtick identifiers, and write
 * dates, times and numbers as literals, throwing DbError for a name that cannot be quoted.
 */
#include "platform/db.h"
#include "platform/db_types.h"

#include "platform/numfmt.h"
#include "platform/paths.h"

#include <QFile>
#include <QMetaType>
#include <QSettings>
#include <algorithm>
#include <utility>
#include <pwd.h>
#include <unistd.h>

namespace platform::db {

namespace detail {

bool isNumericType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Bool counts as an integer here; sqlLiteral handles it first.
bool isIntegerType(int typeId)
{
    return isNumericType(typeId) && typeId != QMetaType::Double && typeId != QMetaType::Float;
}

// The first form that gives a valid date after trimming wins; M/d/yyyy reads the month first. Text
// no form accepts gives an invalid QDate.
QDate parseDateText(const QString& text)
{
    const QString t = text.trimmed();
    for (const char* f : {"yyyy-M-d", "yyyy-MM-dd", "M/d/yyyy", "yyyy/M/d"}) {
        QDate d = QDate::fromString(t, QString::fromLatin1(f));
        if (d.isValid())
            return d;
    }
    return {};
}

}  // namespace detail

using detail::isIntegerType;

DbError::DbError(const QString& message, int code, const QString& statement)
    : std::runtime_error(message.toStdString()), message_(message), code_(code),
      statement_(statement)
{
}

// Without a flag every call says to tell. With one, the first call sets it and returns true, and
// later calls return false.
bool DbError::tellOnce() const
{
    if (!told_)
        return true;
    return !std::exchange(*told_, true);
}

// Environment variables win over server.ini, which wins over the defaults. A timeout below zero
// becomes 0, so VIRELLE_DB_TIMEOUT=-5 gives 0; text that is no number also reads as 0. The SetBy
// fields name where a timeout came from. With neither host nor socket, the socket in the data root
// is used.
ServerParams serverParamsFromSettings()
{
    ServerParams p;
    const QString ini = brxHome() + "/server.ini";
    if (QFile::exists(ini)) {
        QSettings s(ini, QSettings::IniFormat);
        p.host = s.value("host").toString();
        p.port = s.value("port", 0).toInt();
        p.socket = s.value("socket").toString();
        p.timeout = std::max(0, s.value("timeout", kDefaultStatementTimeout).toInt());
        p.conditionTimeout =
            std::max(0, s.value("condition_timeout", kDefaultConditionTimeout).toInt());
        if (s.contains("timeout"))
            p.timeoutSetBy = QStringLiteral("the key timeout of server.ini in the data root");
        if (s.contains("condition_timeout"))
            p.conditionTimeoutSetBy =
                QStringLiteral("the key condition_timeout of server.ini in the data root");
    }
    if (qEnvironmentVariableIsSet("VIRELLE_DB_HOST"))
        p.host = qEnvironmentVariable("VIRELLE_DB_HOST");
    if (qEnvironmentVariableIsSet("VIRELLE_DB_PORT"))
        p.port = qEnvironmentVariable("VIRELLE_DB_PORT").toInt();
    if (qEnvironmentVariableIsSet("VIRELLE_DB_SOCKET"))
        p.socket = qEnvironmentVariable("VIRELLE_DB_SOCKET");
    if (qEnvironmentVariableIsSet("VIRELLE_DB_TIMEOUT")) {
        p.timeout = std::max(0, qEnvironmentVariable("VIRELLE_DB_TIMEOUT").toInt());
        p.timeoutSetBy = QStringLiteral("VIRELLE_DB_TIMEOUT");
    }
    if (qEnvironmentVariableIsSet("VIRELLE_DB_CONDITION_TIMEOUT")) {
        p.conditionTimeout =
            std::max(0, qEnvironmentVariable("VIRELLE_DB_CONDITION_TIMEOUT").toInt());
        p.conditionTimeoutSetBy = QStringLiteral("VIRELLE_DB_CONDITION_TIMEOUT");
    }
    if (p.host.isEmpty() && p.socket.isEmpty())
        p.socket = brxHome() + "/mysql.sock";
    return p;
}

QString describeServer(const ServerParams& server)
{
    // A socket is named only for a local server: host db with port 3307 gives "the server on db,
    // port 3307".
    const bool local = server.host.isEmpty() || server.host == QLatin1String("localhost");
    if (local && !server.socket.isEmpty())
        return QStringLiteral("the server of the socket %1").arg(server.socket);
    return QStringLiteral("the server on %1%2")
        .arg(server.host.isEmpty() ? QStringLiteral("localhost") : server.host,
             server.port > 0 ? QStringLiteral(", port %1").arg(server.port) : QString());
}

QString osUserName()
{
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QStringLiteral("root") : user;
}

// Backslash escapes in the forms MySQL reads inside a quoted string; it's becomes it\'s. The
// result carries no surrounding quotes.
QString escapeText(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0: out += QLatin1String("\\0"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\'': out += QLatin1String("\\'"); break;
        case '"': out += QLatin1String("\\\""); break;
        case 26: out += QLatin1String("\\Z"); break;
        default: out += c;
        }
    }
    return out;
}

QString quoteText(const QString& text)
{
    return '\'' + escapeText(text) + '\'';
}

// The binary collation compares exactly: name with Ab gives name='Ab' COLLATE utf8mb4_bin, which
// does not match ab.
QString sameText(const QString& column, const QString& text)
{
    return column + QLatin1Char('=') + quoteText(text) + QStringLiteral(" COLLATE utf8mb4_bin");
}

// ASCII only: a letter first, then letters, digits and _, at most 64 characters.
bool isValidIdentifier(const QString& name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    const QChar first = name[0];
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')))
        return false;
    for (const QChar c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                        || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// At most one dot: db.t gives `db`.`t`, while a.b.c, an empty part such as a., or an empty name
// throws.
QString quoteIdentifier(const QString& name)
{
    const QStringList parts = name.split('.');
    if (parts.size() > 2)
        throw DbError(QStringLiteral("Invalid name: %1").arg(name));
    QString out;
    for (const QString& part : parts) {
        if (!isValidIdentifier(part))
            throw DbError(QStringLiteral("Invalid name: \"%1\". A name must start with a letter, "
                                         "hold only letters, digits and _, and have at most 64 "
                                         "characters.")
                              .arg(name));
        if (!out.isEmpty())
            out += '.';
        out += '`' + part + '`';
    }
    return out;
}

QString sqlDate(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString sqlTime(const QTime& t)
{
    return t.toString(QStringLiteral("hh:mm:ss"));
}

QString sqlDateTime(const QDateTime& dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Reals go through formatReal, bools to 1 or 0, dates and times to quoted server forms, other
// integer types to their decimal value, anything else to its quoted, escaped string: int 42 gives
// 42, text it's gives 'it\'s'.
QString sqlLiteral(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Double:
        return formatReal(value.toDouble());
    case QMetaType::Float:
        return formatReal(value.toFloat());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDate:
        return '\'' + sqlDate(value.toDate()) + '\'';
    case QMetaType::QTime:
        return '\'' + sqlTime(value.toTime()) + '\'';
    case QMetaType::QDateTime:
        return '\'' + sqlDateTime(value.toDateTime()) + '\'';
    default:
        if (isIntegerType(value.typeId()))
            return QString::number(value.toLongLong());
        return quoteText(value.toString());
    }
}

}  // namespace platform::db
