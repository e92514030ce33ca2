#pragma once
// A live channel's output folder must not be a folder a live channel takes recordings from. A
// recording filed into its own channel's input folder is taken again at the next tick and filed
// again (a file row, its frame and syllable rows each time, until the filer gives it up into the
// rescue folder); one filed into another channel's input folder is filed again under that
// channel's animal. So a channel is not started while its output folder is the input folder of
// any channel of a live window (by the folders' real places: links and "c:\brx" forms resolved),
// and the folder boxes, pickers and saves say so when such a folder is typed or chosen.
#include <QString>
#include <QStringList>

#include <vector>

namespace live {

// One channel of a live window, as the window shows it now.
struct ChannelFolders {
    QString who;            // "channel 2", "slave 3 of the live window with slave channels"
    QString input_folder;   // as typed or stored
    QString output_folder;  // as typed or stored; "" for a channel that files nowhere
    // It takes recordings from its input folder and files into its output folder now (its
    // window monitors and it is active).
    bool monitored = false;
    // Its recordings go into one folder a day under its output folder.
    bool daily = false;
};

// Whether recordings filed by `output`'s channel land in the folder `input` (both real places:
// FolderClaims::FolderKey): the output folder itself, or, with one folder a day, a day folder in
// it.
bool FilesInto(const QString& output_key, bool daily, const QString& input_key);

// What keeps each channel of `mine` (one window's) from filing, in its order: the first channel
// among `all` (its own window's and the other live windows' channels, `mine`'s among them) whose
// input folder its output folder is, or else the first channel of `all` that files now whose
// output folder its input folder is; the text names both channels and the folder. "" for a
// channel that does not file (monitored, or about to be when `starting`) or that makes no pair.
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
