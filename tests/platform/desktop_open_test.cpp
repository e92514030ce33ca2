// Opening a written file with the desktop's program, through an opener of the test's own on the
// search path in place of the desktop's xdg-open.
#include "platform/desktop_open.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Puts `folder` first on the search path while it lives.
class SearchPath {
public:
    explicit SearchPath(const QString& folder) : before_(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(folder) + ':' + before_);
    }
    ~SearchPath() { qputenv("PATH", before_); }

private:
    QByteArray before_;
};

void WriteOpener(const QString& folder, const QByteArray& body)
{
    QFile f(folder + "/xdg-open");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/asked\"\n" + body + "\n");
    f.close();
    ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

TEST(OpenWithDesktop, AnswersWhetherAProgramTookTheFile)
{
    const struct {
        const char* opener;
        const char* body;
        bool opened;
    } cases[] = {
        // A desktop whose opener hands the file on and returns.
        {"a program was started", "exit 0", true},
        // What xdg-open says, on the log only, when the desktop has no program for the file.
        {"no program for the file",
         "echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3", false},
        {"the program failed", "exit 4", false},
        // A desktop without an opener of its own: the opener runs the program and waits for it.
        {"the program runs under the opener", "sleep 3", true},
    };
    const QString workbook = QStringLiteral("/data/root/exports/syllables 1.xlsx");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opener);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        WriteOpener(folder.path(), c.body);
        const SearchPath path(folder.path());
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(platform::OpenWithDesktop(workbook, 500), c.opened);
        // The answer does not wait for a program that runs.
        EXPECT_LT(clock.elapsed(), 2500);
        QFile asked(folder.filePath("asked"));
        ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(asked.readAll()), workbook);
    }

    // No opener at all.
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const QByteArray before = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(empty.path()));
    EXPECT_FALSE(platform::OpenWithDesktop(workbook, 500));
    qputenv("PATH", before);
}

}  // namespace
