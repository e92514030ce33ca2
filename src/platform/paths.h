#pragma once
// The program's fixed Windows folders ("c:\brx\...", "c:\rescue\") live under one data root,
// $BRX_HOME (default ~/brx). Texts stored in tables keep the form they were written in;
// mapPath() turns them into real paths where a file is touched.
#include <QString>

namespace platform {

// The data root without a trailing slash: $BRX_HOME, else ~/brx.
QString brxHome();

// "c:\brx\X" (any letter case, "\" or "/") becomes brxHome()/X, "c:\rescue\X" becomes
// brxHome()/rescue/X; the rest of such a path has its backslashes turned into "/".
// Any other path is returned unchanged.
QString mapPath(const QString& path);

// brxHome()/tmp, created when missing.
QString scratchDir();

// A new, unique, empty scratch file under scratchDir() whose name starts with stem and ends
// with suffix; the caller owns it and removes it. Throws std::runtime_error when none can be made.
QString makeScratchFile(const QString& stem, const QString& suffix);

// Whether a path text is in Windows form: it begins with a drive ("c:") or with "\\" (a share).
// Such texts come from tables and settings made on Windows; their separators are "\" or "/".
bool isWindowsPath(const QString& path);

// The file's name in a path: for a Windows-form path the part after its last "\", "/" or the
// drive's ":", for any other path the part after its last "/" ("\" and ":" are ordinary
// characters of a Linux file name). The whole text when it has no separator.
QString fileNameOf(const QString& path);

// Creates a folder and its parents; true when it exists afterwards.
bool ensureFolder(const QString& path);

}  // namespace platform
