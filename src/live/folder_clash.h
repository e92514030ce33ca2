#pragma once
// A live channel's output folder must not be a folder a live channel takes recordings from, nor
// hold one. A recording filed into its own channel's input folder is taken again at the next tick
// and filed again (a file row, its frame and syllable rows each time, until the filer gives it up
// into the rescue folder); one filed into another channel's input folder is filed again under
// that channel's animal, and the first animal's rows then name a file that is gone. So no input
// folder is taken that a live channel files into or could file into under the folder policy: its
// output folder, any folder inside it (the day folders), and under the size policy the folders it
// opens beside it ("<animal>_<month>_<day>_<hour>_<minute>"), whether that channel files now, is
// on "Pause", or belongs to the other live window. Folders are compared by their real places
// (FolderClaims::FolderKey: links, ".." and "c:\brx" forms resolved as the system resolves them).
// Start, the tick, the state line, the folder pickers and the saves use this one rule.
#include <QString>
#include <QStringList>

#include <vector>

namespace live {

// One channel of a live window, as the window shows it now.
struct ChannelFolders {
    QString who;            // "channel 2", "slave 3 of the live window with slave channels"
    QString input_folder;   // as typed or stored
    QString output_folder;  // as typed or stored; "" for a channel that files nowhere
    QString animal;         // the animal, which names the folders of the size policy
    // It takes recordings from its input folder and files into its output folder now (its
    // window monitors and it is active).
    bool monitored = false;
    // It takes recordings when its window monitors (its save mode is not "Pause"; a slave is
    // "Active"): Start claims its input folder.
    bool takes = false;
    // Its recordings go into one folder a day under its output folder (else: into its output
    // folder, then into folders it opens beside it when its size limit is reached).
    bool daily = false;
};

// Whether the folder `input_key` is the folder `output_key` or lies inside it (both real
// places: FolderClaims::FolderKey): recordings filed into the output folder, or into its day
// folders, land there.
bool FilesInto(const QString& output_key, const QString& input_key);
// Whether `input_key` is, or lies inside, a folder that a channel of the animal `animal` opens
// under the size policy in the folder `parent_key` ("<animal>_<month>_<day>_<hour>_<minute>").
bool IsQuotaFolderOf(const QString& parent_key, const QString& animal, const QString& input_key);

// What keeps each channel of `mine` (one window's) from filing, in its order: the first channel
// among `all` (its own window's and the other live windows' channels, `mine`'s among them) whose
// input folder its output folder files into, or else the first channel of `all` (filing now or
// not) that files or could file into its input folder; the text names both channels and the
// folder. "" for a channel that does not file (monitored, or about to be when `starting`) or
// that makes no pair.
std::vector<QString> Clashes(const std::vector<ChannelFolders>& mine, bool starting,
                             const std::vector<ChannelFolders>& all);

// What a user is told when a folder typed or chosen for channel `mine` makes such a pair with a
// channel of `all` (whether or not either files now); "" when none.
QString TypedClash(const ChannelFolders& mine, const std::vector<ChannelFolders>& all);

// Every such pair among the channels of one window `mine` and all channels `all` (the window's
// own among them), each pair once.
QStringList TypedClashes(const std::vector<ChannelFolders>& mine,
                         const std::vector<ChannelFolders>& all);

// The line the live windows add after such texts.
QString ClashAdvice();

}  // namespace live
