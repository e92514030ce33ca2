// Output folders that are input folders of live channels.
#include "live/folder_clash.h"

#include "live/folder_claim.h"
#include "live/live_rules.h"
#include "platform/paths.h"

#include <QHash>
#include <QRegularExpression>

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

// How the folder `in_key` is one that `out`'s channel files into: the output folder itself
// (kSame), a folder inside it (kInside: a day folder, or any folder under it), or a folder the
// channel opens beside it when its size limit is reached, or one inside such a folder (kQuota).
enum class Into { kNot, kSame, kInside, kQuota };

// "the output folder of channel 1 (/x/in2/) is the input folder of channel 2", from the side of
// the channel whose output folder it is.
QString OutputIsInput(const ChannelFolders& out, const ChannelFolders* in, Into how)
{
    // in: null for the channel's own input folder.
    const QString whose = in ? QStringLiteral("the input folder of %1").arg(in->who)
                             : QStringLiteral("its own input folder");
    const QString in_folder = Shown(in ? in->input_folder : out.input_folder);
    switch (how) {
    case Into::kSame:
        return QStringLiteral("the output folder of %1 (%2) is %3")
            .arg(out.who, Shown(out.output_folder), whose);
    case Into::kInside:
        return QStringLiteral("the output folder of %1 (%2) holds %3 (%4)")
            .arg(out.who, Shown(out.output_folder), whose, in_folder);
    default:
        return QStringLiteral("%1 opens a folder named %2_<month>_<day>_<hour>_<minute> beside "
                              "its output folder (%3) when its size limit is reached, and %4 (%5) "
                              "is such a folder or lies inside one")
            .arg(out.who, out.animal, Shown(out.output_folder), whose, in_folder);
    }
}

// The same pair from the side of the channel whose input folder it is.
QString InputIsOutput(const ChannelFolders& in, const ChannelFolders& out, Into how)
{
    switch (how) {
    case Into::kSame:
        return QStringLiteral("the input folder of %1 (%2) is the output folder of %3, which files "
                              "into it")
            .arg(in.who, Shown(in.input_folder), out.who);
    case Into::kInside:
        return QStringLiteral("the input folder of %1 (%2) lies inside the output folder of %3 "
                              "(%4), which files into it")
            .arg(in.who, Shown(in.input_folder), out.who, Shown(out.output_folder));
    default:
        return QStringLiteral("the input folder of %1 (%2) is, or lies inside, a folder that %3 "
                              "opens beside its output folder (%4) when its size limit is reached")
            .arg(in.who, Shown(in.input_folder), out.who, Shown(out.output_folder));
    }
}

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

private:
    QHash<QString, QString> keys_;
};

bool Same(const ChannelFolders& a, const ChannelFolders& b)
{
    return a.who == b.who && a.input_folder == b.input_folder && a.output_folder == b.output_folder;
}

// How the channel `out` files into the folder `in_key`.
Into HowInto(KeyCache& keys, const ChannelFolders& out, const QString& in_key)
{
    const QString out_key = keys.Of(out.output_folder);
    if (in_key.isEmpty() || out_key.isEmpty())
        return Into::kNot;
    if (in_key == out_key)
        return Into::kSame;
    if (FilesInto(out_key, in_key))
        return Into::kInside;
    if (!out.daily) {
        const QString parent = QuotaFolderParent(out.output_folder);
        if (!parent.isEmpty() && IsQuotaFolderOf(keys.Of(parent), out.animal, in_key))
            return Into::kQuota;
    }
    return Into::kNot;
}

// mine's output into the input folder of a channel of `all` (mine among them); then another
// channel's output into mine's input.
QString FindClash(KeyCache& keys, const ChannelFolders& mine,
                  const std::vector<ChannelFolders>& all,
                  const std::vector<ChannelFolders>& not_on_input_side = {})
{
    for (const ChannelFolders& c : all)
        if (const Into how = HowInto(keys, mine, keys.Of(c.input_folder)); how != Into::kNot)
            return OutputIsInput(mine, Same(mine, c) ? nullptr : &c, how);
    // Every channel counts, whether it files now or not: one on "Pause", or in a window that
    // does not monitor, is made to file with a click, and the recordings it filed before lie in
    // its folders.
    const QString in = keys.Of(mine.input_folder);
    for (const ChannelFolders& c : all) {
        if (Same(mine, c)
            || std::any_of(not_on_input_side.begin(), not_on_input_side.end(),
                           [&c](const ChannelFolders& n) { return Same(n, c); }))
            continue;
        if (const Into how = HowInto(keys, c, in); how != Into::kNot)
            return InputIsOutput(mine, c, how);
    }
    return QString();
}

}  // namespace

bool FilesInto(const QString& output_key, const QString& input_key)
{
    if (input_key == output_key)
        return true;
    return input_key.startsWith(output_key.endsWith(QLatin1Char('/')) ? output_key
                                                                       : output_key + QLatin1Char('/'));
}

bool IsQuotaFolderOf(const QString& parent_key, const QString& animal, const QString& input_key)
{
    if (animal.isEmpty() || !FilesInto(parent_key, input_key) || input_key == parent_key)
        return false;
    // The first step below the parent: "<animal>_<month>_<day>_<hour>_<minute>".
    const QString below = input_key.mid(parent_key.size() + (parent_key.endsWith(QLatin1Char('/')) ? 0 : 1));
    const QString step = below.section(QLatin1Char('/'), 0, 0);
    static const QRegularExpression stamp(QStringLiteral("^_\\d+_\\d+_\\d+_\\d+$"));
    return step.startsWith(animal + QLatin1Char('_'))
           && stamp.match(step.mid(animal.size())).hasMatch();
}

std::vector<QString> Clashes(const std::vector<ChannelFolders>& mine, bool starting,
                             const std::vector<ChannelFolders>& all)
{
    KeyCache keys;
    // At Start a pair of two channels that both start is named once, from its output side; while
    // monitoring each of the two is kept from filing (the one would take what the other filed
    // before).
    std::vector<ChannelFolders> starting_too;
    if (starting)
        starting_too = mine;
    std::vector<QString> found;
    for (const ChannelFolders& c : mine)
        found.push_back(c.monitored || starting ? FindClash(keys, c, all, starting_too) : QString());
    return found;
}

QString TypedClash(const ChannelFolders& mine, const std::vector<ChannelFolders>& all)
{
    KeyCache keys;
    return FindClash(keys, mine, all);
}

QStringList TypedClashes(const std::vector<ChannelFolders>& mine,
                         const std::vector<ChannelFolders>& all)
{
    // A pair of two channels of `mine` is found from its output side only.
    KeyCache keys;
    QStringList found;
    for (const ChannelFolders& c : mine)
        if (const QString why = FindClash(keys, c, all, mine); !why.isEmpty())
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
