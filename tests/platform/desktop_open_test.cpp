// Opening a written file with the desktop's program, through desktop tools of the test's own on
// the search path in place of the desktop's xdg-mime and xdg-open.
#include "platform/desktop_open.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Puts `folder` alone on the search path while it lives (the tools name the programs they use
// by their paths).
class SearchPath {
public:
    explicit SearchPath(const QString& folder) : before_(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(folder));
    }
    ~SearchPath() { qputenv("PATH", before_); }

private:
    QByteArray before_;
};

void WriteTool(const QString& folder, const char* name, const QByteArray& body)
{
    QFile f(folder + '/' + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

TEST(OpenWithDesktop, AnswersWhetherAProgramTookTheFile)
{
    const struct {
        const char* desktop;
        const char* program;  // the desktop's program for the file's type
        const char* opener;   // what the opener does after noting the file it was asked for
        bool opened;
        bool opener_asked;
    } cases[] = {
        // A desktop whose opener hands the file on and returns.
        {"a program was started", "calc.desktop", "exit 0", true, true},
        // What xdg-open says, on standard error only, when it finds no program; it is not
        // started at all for a type the desktop names no program for.
        {"no program for the file's type", "",
         "echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3", false, false},
        {"the program failed", "calc.desktop", "exit 4", false, true},
        // A desktop without an opener of its own: the opener runs the program and waits for it.
        {"the program runs under the opener", "calc.desktop", "/usr/bin/sleep 3", true, true},
    };
    const QString workbook = QStringLiteral("/data/root/exports/syllables 1.xlsx");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        WriteTool(folder.path(), "xdg-mime",
                  QByteArray("case \"$2\" in\n  filetype) echo application/x-workbook;;\n"
                             "  default) [ \"$3\" = application/x-workbook ] && echo '")
                      + c.program + "';;\nesac");
        WriteTool(folder.path(), "xdg-open",
                  QByteArray("printf '%s' \"$1\" > \"$(/usr/bin/dirname \"$0\")/asked\"\n")
                      + c.opener);
        const SearchPath path(folder.path());
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(platform::OpenWithDesktop(workbook, 500), c.opened);
        // The answer does not wait for a program that runs.
        EXPECT_LT(clock.elapsed(), 2500);
        QFile asked(folder.filePath("asked"));
        EXPECT_EQ(asked.exists(), c.opener_asked);
        if (c.opener_asked) {
            ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
            EXPECT_EQ(QString::fromUtf8(asked.readAll()), workbook);
        }
    }

    // A desktop that cannot be asked leaves the answer to its opener; with neither, nothing
    // opens the file.
    for (const bool opener : {true, false}) {
        SCOPED_TRACE(opener ? "an opener alone" : "no desktop tools");
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        if (opener)
            WriteTool(folder.path(), "xdg-open", "exit 0");
        const SearchPath path(folder.path());
        EXPECT_EQ(platform::OpenWithDesktop(workbook, 500), opener);
    }
}

}  // namespace
