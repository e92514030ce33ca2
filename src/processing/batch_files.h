#pragma once
// The sound files of a batch: the files of one folder that match the sound-file mask, in the
// order the sound list shows them, and the subfolders of the batch folder as the subfolder list
// shows them ("[name]"). Paths may be written in the program's fixed forms ("c:\brx\sounds");
// they are mapped where the disk is read.
#include <QString>
#include <QStringList>

namespace batchfiles {

// The sound list's mask.
inline const QString kSoundMask = QStringLiteral("*.wav");

// Names (without folder) of the regular files of folder that match the mask (wildcards separated
// by ";", letter case ignored), sorted by name ignoring letter case. Empty for a missing folder.
QStringList SoundFiles(const QString& folder, const QString& mask = kSoundMask);

// The subfolder list of folder: "[.]" and "[..]" first (no "[..]" at a root), then every
// subfolder as "[name]", sorted by name ignoring letter case. Empty for a missing folder.
QStringList SubfolderEntries(const QString& folder);

// An entry of the subfolder list with every "[" and "]" removed.
QString StripBrackets(const QString& entry);

// folder joined with name by one separator; folder may end with "\" or "/".
QString JoinPath(const QString& folder, const QString& name);

// The folder as the disk knows it (fixed forms mapped, "\" turned into "/").
QString DiskPath(const QString& folder);

}  // namespace batchfiles
