#pragma once
// The input folders a live window monitors are its own while it monitors: two windows taking
// files from one folder, in one program or in two, would each file a recording that the other
// has moved away (one file row naming a file that is no longer there) or file it twice.
//
// A window claims each folder it monitors, and each folder it files into. A claim is a lock on a
// file of one folder of the computer (ClaimFolder), named after the folder's real place (links,
// ".." and "c:\brx" forms resolved as the system resolves them), held with flock() on a
// descriptor of its own, so the runs of the program see each other's claims whatever data root
// each uses: another window's claim, in this program or another, is refused while it is held,
// and the system ends it with its holder, so a program that was killed blocks no folder (its
// lock file is removed by the next run that finds it free). The descriptor is not handed to
// programs started meanwhile (the recorder), which would otherwise keep the claim alive.
#include "live/folder_clash.h"

#include <QString>

#include <functional>
#include <map>
#include <vector>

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
    // another live window monitors it, a live window files into it or into a folder it lies in
    // (its day folders), or it cannot be claimed. A folder that maps to no place here
    // is not claimed ("": there is nothing in it to take). `filed_into`, when given, tells
    // whether it was refused because a live window files, or could file, into it (a claim that
    // the other window holds until it closes, whether it monitors or not).
    QString Claim(const QString& folder, bool* filed_into = nullptr);
    // Why Claim would refuse the input folder `folder` because a live window of another run of
    // the program files, or could file, into it: its output claims or the claims of the folders
    // its channels open under the size policy; "" when none does. Nothing is claimed. (The
    // windows of this run compare their channels' folders as they show them now.)
    static QString FiledIntoByOtherRuns(const QString& folder);
    // Claims the output folder `folder` for this window: any number of windows may file into one
    // folder, but none while a live window (of this program or another) takes recordings from
    // it or from a folder inside it, and no window takes recordings from a folder another files
    // into, or from one inside it (Claim refuses it).
    // Answers "" when the window holds the claim, else why not, naming the folder.
    QString ClaimOutput(const QString& folder);
    // Holds, for as long as a live window is open, the output claims of its channels
    // `channels` (whether they file now or not): each channel's output folder, and under the size
    // policy the folders its channel opens beside it ("<animal>_<month>_<day>_<hour>_<minute>"),
    // so that another run takes no recordings from a folder such a channel files into or could
    // file into. The claims of folders none of them has any longer are ended. Answers, for each
    // channel in its order, "" or why its claim was refused.
    std::vector<QString> HoldOutputs(const std::vector<ChannelFolders>& channels);
    // Ends every claim.
    void Release();
    int Count() const { return static_cast<int>(held_.size()); }

    // The real place a folder stands for, by which folders are told apart: the mapped path
    // walked as the system walks it, each step that exists with its links resolved (so ".."
    // after a link leaves the link's target), the steps after the first missing one as written.
    static QString FolderKey(const QString& folder);
    // The data root's folder of filing notes (brxHome()/monitored).
    static QString LockFolder();
    // The folder of every run's claims ("/var/tmp/virelle-folder-claims", world-writable with
    // the sticky bit), and the lock file of an input folder's claim.
    static QString ClaimFolder();
    static QString LockFile(const QString& key);
    // The lock file of an output folder's claims.
    static QString OutputLockFile(const QString& key);
    // The lock file of the claims of the folders that channels of the animal `animal` open in the
    // folder `parent_key` under the size policy.
    static QString QuotaLockFile(const QString& parent_key, const QString& animal);

private:
    // Why Claim would refuse the folder whose real place is `key`, shown as `shown`, because a
    // live window files or could file into it (`other_runs_only`: a window of another run).
    static QString FiledInto(const QString& key, const QString& shown, bool other_runs_only);
    // Opens (making it when missing) the lock file `lock` of the folder shown as `shown` and
    // locks it in `mode` (LOCK_SH or LOCK_EX): its descriptor, or -1 with why in `why`, or, when
    // another holds the lock, with `why` empty and the holder in words in `holder`.
    static int OpenLocked(const QString& lock, int mode, const QString& shown, const QString& what,
                          QString* why, QString* holder);
    // The lock file of an input folder that a live window monitors and that is `key` or lies
    // inside it ("" when there is none), with that folder in `input` and its holder in `by`.
    static QString MonitoredWithin(const QString& key, QString* input, QString* by);
    // The same for an input folder of which `inside` holds (its real place).
    static QString MonitoredWhere(const std::function<bool(const QString&)>& inside,
                                  QString* input, QString* by);
    // Claims the folders that channels of `animal` open in the folder `parent_key` (shown as
    // `shown`) under the size policy, as ClaimOutput claims an output folder.
    QString ClaimQuotaFolders(const QString& parent_key, const QString& animal,
                              const QString& shown);
    // Whether a lock of `lock_file` is held against `mode` (LOCK_SH or LOCK_EX) by a descriptor
    // other than the one trying it (the lock is tried, not waited for); `who` gets the holder in
    // words (" of this program", " (process N)", or "" when its note does not say).
    static bool HeldAgainst(const QString& lock_file, const QString& key, int mode, QString* who);

    std::map<QString, int> held_;     // input folder key -> descriptor holding its lock
    std::map<QString, int> outputs_;  // output folder key -> descriptor holding its shared lock
    // "<parent key>\n<animal>" -> descriptor holding the shared lock of the folders of the size
    // policy that channels of that animal open in that folder
    std::map<QString, int> quotas_;
};

}  // namespace live
