// Output folders that are input folders of live channels.
#include "live/folder_clash.h"

#include "live/folder_claim.h"
#include "platform/paths.h"

#include <QHash>

#include <algorithm>

namespace live {

namespace {

bool Usable(const QString& folder)
{
    return !folder.trimmed().isEmpty() && platform::mapsToLocalPath(folder);
}

QString Shown(const QString& folder)
{
    return platform::mapPath(folder);
}

// "the output folder of channel 1 (/x/in2/) is the input folder of channel 2", from the side of
// the channel whose output folder it is.
QString OutputIsInput(const ChannelFolders& out, const ChannelFolders* in, bool same_folder)
{
    // in: null for the channel's own input folder.
    const QString whose = in ? QStringLiteral("the input folder of %1").arg(in->who)
                             : QStringLiteral("its own input folder");
    if (same_folder)
        return QStringLiteral("the output folder of %1 (%2) is %3")
            .arg(out.who, Shown(out.output_folder), whose);
    return QStringLiteral("the output folder of %1 (%2), which files one folder a day, holds %3 "
                          "(%4)")
        .arg(out.who, Shown(out.output_folder), whose,
             Shown(in ? in->input_folder : out.input_folder));
}

// The same pair from the side of the channel whose input folder it is.
QString InputIsOutput(const ChannelFolders& in, const ChannelFolders& out, bool same_folder)
{
    if (same_folder)
        return QStringLiteral("the input folder of %1 (%2) is the output folder of %3, which files "
                              "into it")
            .arg(in.who, Shown(in.input_folder), out.who);
    return QStringLiteral("the input folder of %1 (%2) is a day folder of the output folder of %3 "
                          "(%4), which files into it")
        .arg(in.who, Shown(in.input_folder), out.who, Shown(out.output_folder));
}

struct Keys {
    QString input, output;
};

// The real places of folders, each found once in one look over the channels (a window's tick
// asks for every channel).
class KeyCache {
public:
    QString Of(const QString& folder)
    {
        if (!Usable(folder))
            return QString();
        auto it = keys_.find(folder);
        if (it == keys_.end())
            it = keys_.insert(folder, FolderClaims::FolderKey(folder));
        return it.value();
    }
    Keys KeysOf(const ChannelFolders& c) { return {Of(c.input_folder), Of(c.output_folder)}; }

private:
    QHash<QString, QString> keys_;
};

bool Same(const ChannelFolders& a, const ChannelFolders& b)
{
    return a.who == b.who && a.input_folder == b.input_folder && a.output_folder == b.output_folder;
}

// mine's output into the input folder of a channel of `all` (mine among them); then another
// channel's output (only a monitored one's, when only_monitored_outputs) into mine's input.
QString FindClash(KeyCache& keys, const ChannelFolders& mine,
                  const std::vector<ChannelFolders>& all, bool only_monitored_outputs,
                  const std::vector<ChannelFolders>& not_on_input_side = {})
{
    const Keys m = keys.KeysOf(mine);
    if (!m.output.isEmpty())
        for (const ChannelFolders& c : all) {
            const QString in = keys.Of(c.input_folder);
            if (!in.isEmpty() && FilesInto(m.output, mine.daily, in))
                return OutputIsInput(mine, Same(mine, c) ? nullptr : &c, in == m.output);
        }
    if (!m.input.isEmpty())
        for (const ChannelFolders& c : all) {
            if (Same(mine, c) || (only_monitored_outputs && !c.monitored)
                || std::any_of(not_on_input_side.begin(), not_on_input_side.end(),
                               [&c](const ChannelFolders& n) { return Same(n, c); }))
                continue;
            const QString out = keys.Of(c.output_folder);
            if (!out.isEmpty() && FilesInto(out, c.daily, m.input))
                return InputIsOutput(mine, c, out == m.input);
        }
    return QString();
}

}  // namespace

bool FilesInto(const QString& output_key, bool daily, const QString& input_key)
{
    if (input_key == output_key)
        return true;
    if (!daily || !input_key.startsWith(output_key + QLatin1Char('/')))
        return false;
    // A day folder is the animal's age in days: digits only.
    const QString day = input_key.mid(output_key.size() + 1);
    if (day.isEmpty())
        return false;
    for (const QChar c : day)
        if (!c.isDigit())
            return false;
    return true;
}

std::vector<QString> Clashes(const std::vector<ChannelFolders>& mine, bool starting,
                             const std::vector<ChannelFolders>& all)
{
    KeyCache keys;
    std::vector<QString> found;
    for (const ChannelFolders& c : mine)
        found.push_back(c.monitored || starting ? FindClash(keys, c, all, true) : QString());
    return found;
}

QString TypedClash(const ChannelFolders& mine, const std::vector<ChannelFolders>& all)
{
    KeyCache keys;
    return FindClash(keys, mine, all, false);
}

QStringList TypedClashes(const std::vector<ChannelFolders>& mine,
                         const std::vector<ChannelFolders>& all)
{
    // A pair of two channels of `mine` is found from its output side only.
    KeyCache keys;
    QStringList found;
    for (const ChannelFolders& c : mine)
        if (const QString why = FindClash(keys, c, all, false, mine); !why.isEmpty())
            found << why;
    return found;
}

QString ClashAdvice()
{
    return QStringLiteral("A recording filed into a folder that a live channel takes recordings "
                          "from is taken and filed again. Give one of the two channels another "
                          "folder.");
}

}  // namespace live
