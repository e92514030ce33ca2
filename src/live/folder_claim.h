#pragma once
// The input folders a live window monitors are its own while it monitors: two windows taking
// files from one folder, in one program or in two, would each file a recording that the other
// has moved away (one file row naming a file that is no longer there) or file it twice.
//
// A window claims each folder it monitors. A claim is a lock on a file of the data root's
// folder "monitored" named after the folder's real place (links and "c:\brx" forms resolved), held
// with flock() on a descriptor of its own: another window's claim, in this program or another,
// is refused while it is held, and the system ends it with its holder, so a program that was
// killed blocks no folder. The descriptor is not handed to programs started meanwhile (the
// recorder), which would otherwise keep the claim alive.
#include <QString>

#include <map>

namespace live {

class FolderClaims {
public:
    FolderClaims() = default;
    ~FolderClaims();
    FolderClaims(const FolderClaims&) = delete;
    FolderClaims& operator=(const FolderClaims&) = delete;
    FolderClaims(FolderClaims&& other) noexcept;
    FolderClaims& operator=(FolderClaims&& other) noexcept;

    // Claims the input folder `folder` (as stored or typed; mapped here) for this window.
    // Answers "" when the window holds it (now or from before), else why not, naming the folder:
    // another live window holds it, or it cannot be claimed. A folder that maps to no place here
    // is not claimed ("": there is nothing in it to take).
    QString Claim(const QString& folder);
    // Ends every claim.
    void Release();
    int Count() const { return static_cast<int>(held_.size()); }

    // The real place a folder stands for, by which claims are told apart: the mapped path with
    // its links resolved as far as it exists.
    static QString FolderKey(const QString& folder);
    // Where the lock files are (brxHome()/monitored), and the lock file of a folder's claim.
    static QString LockFolder();
    static QString LockFile(const QString& key);

private:
    std::map<QString, int> held_;  // folder key -> descriptor holding its lock
};

}  // namespace live
