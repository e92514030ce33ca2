#pragma once
// The program's fixed Windows folders ("c:\brx\...", "c:\rescue\") live under one data root,
// $BRX_HOME (default ~/brx). Texts stored in tables keep the form they were written in;
// mapPath() turns them into real paths where a file is touched.
#include <QDateTime>
#include <QString>

namespace platform {

// The data root without a trailing slash: $BRX_HOME, else ~/brx.
QString brxHome();

// "c:\brx\X" (any letter case, "\" or "/") becomes brxHome()/X, "c:\rescue\X" becomes
// brxHome()/rescue/X; the rest of such a path has its backslashes turned into "/".
// Any other path is returned unchanged.
QString mapPath(const QString& path);

// Creates the data root when it is missing, readable by its owner only (0700); an existing one
// is left as it is. True when it exists afterwards.
bool ensureDataRoot();

// brxHome()/tmp, created (owner-only, like the data root) when missing.
QString scratchDir();

// A new, unique, empty scratch file under scratchDir() named stem_<process id>_XXXXXX<suffix>
// (stem: letters, digits and "_"); the caller owns it and removes it. Throws std::runtime_error
// when none can be made.
QString makeScratchFile(const QString& stem, const QString& suffix);

// Removes the scratch files that runs of this program left behind in brxHome()/tmp when they
// ended without cleaning up: only names of makeScratchFile's form, only files last changed
// before `startedAt`, and never one whose process is still running. Answers how many went.
int removeStaleScratchFiles(const QDateTime& startedAt);

// The part of a path after its last "\", "/" or ":" (the whole text when it has none).
QString fileNameOf(const QString& path);

// Creates a folder and its parents; true when it exists afterwards.
bool ensureFolder(const QString& path);

}  // namespace platform
