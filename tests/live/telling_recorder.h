#pragma once
// A recorder that tells what it holds: a script set as the recorder's command (VIRELLE_RECORDER)
// that writes its process id and the list of its descriptors, then runs on (a sleep) until the
// test ends it. Also the sockets and pipes of the test's own process, to compare with.
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <sys/types.h>

// The targets of a process's descriptors above standard error, "socket:[123]" or "pipe:[45]"
// for sockets and pipes, by number, read from an "ls -l /proc/<pid>/fd" listing.
inline QMap<int, QString> DescriptorsOfListing(const QString& listing)
{
    QMap<int, QString> fds;
    static const QRegularExpression line(QStringLiteral(" (\\d+) -> (.*)$"));
    for (const QString& l : listing.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch() && m.captured(1).toInt() > 2)
            fds.insert(m.captured(1).toInt(), m.captured(2));
    }
    return fds;
}

// The sockets and pipes of this process (above standard error), as their links name them.
inline QSet<QString> OwnSocketsAndPipes()
{
    QSet<QString> own;
    const QDir fd(QStringLiteral("/proc/self/fd"));
    for (const QString& n : fd.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (n.toInt() <= 2)
            continue;
        const QString target = QFile::symLinkTarget(fd.filePath(n));
        const QString name = QFileInfo(target).fileName();
        if (name.startsWith(QLatin1String("socket:[")) || name.startsWith(QLatin1String("pipe:[")))
            own.insert(name);
    }
    return own;
}

class TellingRecorder {
public:
    TellingRecorder()
    {
        QFile script(dir_.filePath(QStringLiteral("recorder.sh")));
        script.open(QIODevice::WriteOnly);
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "echo $$ > '%1/pid'\n"
                                    "ls -l /proc/$$/fd > '%1/fds.part' && mv '%1/fds.part' '%1/fds'\n"
                                    "exec sleep 600\n")
                         .arg(dir_.path())
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("VIRELLE_RECORDER", script.fileName().toLocal8Bit());
    }
    ~TellingRecorder()
    {
        qunsetenv("VIRELLE_RECORDER");
        if (const pid_t p = Pid(); p > 0)
            ::kill(p, SIGKILL);
    }

    // Waits (at most 20 s) until the recorder wrote its descriptors; false when it never did.
    bool WaitUntilStarted() const
    {
        for (int i = 0; i < 400; ++i) {
            if (QFile::exists(dir_.filePath(QStringLiteral("fds"))))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    pid_t Pid() const
    {
        QFile f(dir_.filePath(QStringLiteral("pid")));
        return f.open(QIODevice::ReadOnly) ? static_cast<pid_t>(f.readAll().trimmed().toInt()) : 0;
    }
    // Whether it still runs (a recorder that ended and was not reaped does not).
    bool Running() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(Pid()));
        if (Pid() <= 0 || !stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray s = stat.readAll();
        const qsizetype close = s.lastIndexOf(')');
        return close > 0 && s.size() > close + 2 && s.at(close + 2) != 'Z';
    }
    // Its descriptors above standard error, when it started.
    QMap<int, QString> Descriptors() const
    {
        QFile f(dir_.filePath(QStringLiteral("fds")));
        return f.open(QIODevice::ReadOnly) ? DescriptorsOfListing(QString::fromLocal8Bit(f.readAll()))
                                           : QMap<int, QString>{};
    }

private:
    QTemporaryDir dir_;
};
