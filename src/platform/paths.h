#pragma once
// The program's Windows folders ("c:\brx\...", "c:\rescue\", a default such as
// "c:\bird1\sound_data\") live under one data root, $BRX_HOME (default ~/brx). Texts stored in
// tables keep the form they were written in; mapPath() turns them into real paths where a file
// is touched, and a path that maps to no place here is refused, never made in the working folder.
// The program's fixed Windows folders ("c:\brx\...", "c:\rescue\") live under one data root,
// $BRX_HOME (default ~/brx). Texts stored in tables keep the form they were written in;
// mapPath() turns them into real paths where a file is touched.
#include <QDateTime>
#include <QString>

namespace platform {

// The data root without a trailing slash: $BRX_HOME, else ~/brx.
QString brxHome();

// A Windows path on a drive (any drive letter and letter case, "\" or "/" as separators) maps to
// the data root: "c:\brx\X" becomes brxHome()/X, and any other "c:\X" becomes brxHome()/X as
// well, so "c:\rescue\" is brxHome()/rescue/ and "d:\bird1\sound_data\" is
// brxHome()/bird1/sound_data/. Separators become "/", "." and ".." steps are resolved (never
// above the root), and a final separator is kept. Any other path is returned unchanged.
QString mapPath(const QString& path);

// True when a stored, default or typed path names a place on this machine once mapped: a Linux
// path from "/" or a Windows path on a drive. A network path ("\\server\share\X"), a drive
// without a folder ("c:X") and a relative path map nowhere.
bool mapsToLocalPath(const QString& path);

// The message that refuses a path that maps nowhere, naming it.
QString unmappedPathText(const QString& path);

// brxHome()/tmp, created when missing.
// Creates the data root when it is missing, readable by its owner only (0700); an existing one
// is left as it is. True when it exists afterwards.
bool ensureDataRoot();

// brxHome()/tmp, created (owner-only, like the data root) when missing.
QString scratchDir();

// A new, unique, empty scratch file under scratchDir() named stem_<process id>_XXXXXX<suffix>;
// the caller owns it and removes it. Only the program's own stems and suffixes are made (the
// start-up sweep knows them): "left_channel" / "right_channel" with ".wav", "single_channel"
// with ".lvd" and "features_out" with ".txt". Throws std::runtime_error for another name or
// when none can be made.
QString makeScratchFile(const QString& stem, const QString& suffix);

// Whether a path text is in Windows form: it begins with a drive ("c:") or with "\\" (a share).
// Such texts come from tables and settings made on Windows; their separators are "\" or "/".
bool isWindowsPath(const QString& path);

// Removes the scratch files that runs of this program left behind in brxHome()/tmp when they
// ended without cleaning up: only makeScratchFile's names (its stems and suffixes, with the
// process id or in the older form without it; a user's file such as song_backup.wav stays),
// only files last changed before `startedAt`, and never one whose process is still running.
// Answers how many went.
int removeStaleScratchFiles(const QDateTime& startedAt);

// Removes the scratch files in brxHome()/tmp whose name carries the id of a process that no
// longer runs (makeScratchFile's names only), whenever they were last changed: those of a
// program that was killed while another one went on. The files of every running process (this
// one's, another program's at work beside it) and the older names without a process id stay.
// Answers how many went.
int removeScratchFilesOfEndedProcesses();

// The file's name in a path: for a Windows-form path the part after its last "\", "/" or the
// drive's ":", for any other path the part after its last "/" ("\" and ":" are ordinary
// characters of a Linux file name). The whole text when it has no separator.
QString fileNameOf(const QString& path);

// Creates a folder (a real path, from "/") and its parents; true when it exists afterwards. A
// relative path is refused (false), so nothing is ever made in the working folder.
bool ensureFolder(const QString& path);

}  // namespace platform
