#include "platform/folder_files.h"

#include <QFile>
#include <QRegularExpression>
#include <QUtf8StringView>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace platform {

namespace {

// Calls `take` with the name and the status of each entry of the folder but the hidden ones (the
// folder itself and its parent among them); an entry whose status cannot be read is left out.
void ForEachEntry(const QByteArray& dir_name,
                  const std::function<void(const QByteArray&, const struct stat&)>& take)
{
    DIR* dir = ::opendir(dir_name.constData());
    if (!dir)
        return;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name.isEmpty() || name.startsWith('.'))
            continue;
        struct stat st {};
        const QByteArray path = dir_name + '/' + name;
        if (::stat(path.constData(), &st) == 0)
            take(name, st);
    }
    ::closedir(dir);
}

// The names that are no text, in order, in their readable form and as they are.
void AddUntexted(FolderFiles& found, std::vector<QByteArray>& untexted)
{
    std::sort(untexted.begin(), untexted.end());
    for (const QByteArray& name : untexted) {
        found.untexted << readableName(name);
        found.untexted_bytes << name;
    }
}

}  // namespace

QString readableName(const QByteArray& name)
{
    QString out;
    for (qsizetype i = 0; i < name.size();) {
        qsizetype n = 0;
        for (qsizetype len = 1; len <= 4 && i + len <= name.size(); ++len)
            if (QUtf8StringView(name.constData() + i, len).isValidUtf8()) {
                n = len;
                break;
            }
        if (n == 0) {
            out += QStringLiteral("\\x%1").arg(static_cast<uchar>(name[i]), 2, 16, QLatin1Char('0'));
            ++i;
        } else {
            out += QString::fromUtf8(name.constData() + i, n);
            i += n;
        }
    }
    return out;
}

bool isTextName(const QByteArray& name)
{
    // A name that does not come back from its text names another file, or none.
    return QFile::encodeName(QFile::decodeName(name)) == name;
}

QString untextedReason()
{
    return QStringLiteral("its name is not UTF-8 text");
}

QString untextedFilesNote(const QStringList& names)
{
    if (names.isEmpty())
        return {};
    if (names.size() == 1)
        return QStringLiteral("%1 is not offered: %2, so it cannot be opened under its name. "
                              "Rename it to open it.")
            .arg(names.first(), untextedReason());
    return QStringLiteral("%1 files are not offered: their names are not UTF-8 text, so they "
                          "cannot be opened under their names. Rename them to open them: %2.")
        .arg(names.size())
        .arg(names.join(QStringLiteral(", ")));
}

FolderFiles listFolderFiles(const QString& folder, const QStringList& filters)
{
    if (folder.isEmpty())
        return {};
    return listFolderFilesAt(QFile::encodeName(folder), filters);
}

FolderFiles listFolderFilesAt(const QByteArray& dir_name, const QStringList& filters)
{
    FolderFiles found;
    if (dir_name.isEmpty())
        return found;
    std::vector<QRegularExpression> masks;
    for (const QString& f : filters)
        if (!f.trimmed().isEmpty())
            masks.push_back(QRegularExpression::fromWildcard(f.trimmed(), Qt::CaseInsensitive));
    auto matches = [&masks](const QString& name) {
        if (masks.empty())
            return true;
        return std::any_of(masks.begin(), masks.end(),
                           [&name](const QRegularExpression& m) { return m.match(name).hasMatch(); });
    };

    std::vector<QByteArray> untexted;
    ForEachEntry(dir_name, [&](const QByteArray& name, const struct stat& st) {
        // A name that is no text is matched by its readable form (the extension is plain text).
        const bool text = isTextName(name);
        if (!S_ISREG(st.st_mode) || !matches(text ? QFile::decodeName(name) : readableName(name)))
            return;
        if (text)
            found.names << QFile::decodeName(name);
        else
            untexted.push_back(name);
    });
    std::sort(found.names.begin(), found.names.end());
    AddUntexted(found, untexted);
    return found;
}

FolderFiles listSubfolders(const QString& folder)
{
    FolderFiles found;
    if (folder.isEmpty())
        return found;
    const QByteArray dir_name = QFile::encodeName(folder);
    // The folders a link must not lead to: the folder itself and every folder above it, as the
    // system resolves them.
    std::set<std::pair<dev_t, ino_t>> seen;
    if (char* real = ::realpath(dir_name.constData(), nullptr)) {
        QByteArray up(real);
        ::free(real);
        for (;;) {
            struct stat st {};
            if (::stat(up.isEmpty() ? "/" : up.constData(), &st) == 0)
                seen.insert({st.st_dev, st.st_ino});
            if (up.isEmpty() || up == "/")
                break;
            up.truncate(up.lastIndexOf('/'));
        }
    }
    struct Entry {
        QByteArray name;
        struct stat st;
        bool link;
    };
    std::vector<Entry> entries;
    ForEachEntry(dir_name, [&](const QByteArray& name, const struct stat& st) {
        if (!S_ISDIR(st.st_mode))
            return;
        struct stat own {};
        const bool link = ::lstat((dir_name + '/' + name).constData(), &own) == 0
                          && S_ISLNK(own.st_mode);
        entries.push_back({name, st, link});
    });
    // Subfolders first, then links, each by name: the first name of a real folder stays.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.link != b.link ? !a.link : a.name < b.name;
    });
    std::vector<QByteArray> untexted;
    for (const Entry& e : entries) {
        if (!seen.insert({e.st.st_dev, e.st.st_ino}).second)
            continue;
        if (isTextName(e.name))
            found.names << QFile::decodeName(e.name);
        else
            untexted.push_back(e.name);
    }
    std::sort(found.names.begin(), found.names.end());
    AddUntexted(found, untexted);
    return found;
}

FolderFiles listUntextedSubfolders(const QString& folder)
{
    FolderFiles found = listSubfolders(folder);
    found.names.clear();
    return found;
}

}  // namespace platform
