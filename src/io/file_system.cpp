/*
 * Looks up, removes, renames and lists files, locally through system calls and in HDFS through the
 * plug-in. The name's prefix picks the way; in replaceFile it is the target's. An HDFS operation
 * opens a connection of its own, which closes when the function returns, but listHdfsDirectory
 * works on its caller's.
 */
#include "io/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "core/file_name_codec.h"
#include "core/main_ui.h"
#include "io/file_names.h"

namespace brisvane {
namespace {

namespace fs = std::filesystem;

struct HdfsEntry {
    bool found = false;
    bool isFolder = false;
};

// A lookup that fails gives the same empty entry as a missing file, so fileExists and isFolder
// answer false for both.
HdfsEntry lookUpHdfs(const QString& name) {
    const auto connection = hdfsConnect();
    if (!connection) return {};
    HdfsEntry entry;
    if (connection->plugin().exists(connection->handle(), hdfsPath(name), entry.found, entry.isFolder) == 0) {
        return entry;
    }
    MainUI::addLog(LogLevel::Error, "Error 'FileExists' in HDFS");
    return {};
}

std::optional<FolderListing> listDirectory(const QString& folder) {
    // A bare file name leaves findFileIgnoringCase with an empty folder, which here stands for the
    // current one.
    if (!isHdfsName(folder)) return listLocalDirectory(folder.isEmpty() ? "." : folder);
    const auto connection = hdfsConnect();
    return connection ? listHdfsDirectory(*connection, folder) : std::nullopt;
}

}  // namespace

bool fileExists(const QString& name) {
    std::error_code error;
    return isHdfsName(name) ? lookUpHdfs(name).found : fs::exists(encodeFileName(name), error);
}

bool isFolder(const QString& name) {
    std::error_code error;
    if (!isHdfsName(name)) return fs::is_directory(encodeFileName(name), error);
    const HdfsEntry entry = lookUpHdfs(name);
    return entry.found && entry.isFolder;
}

std::optional<QString> findFileIgnoringCase(const QString& name) {
    if (fileExists(name)) return name;
    // Keeps the '/', so that folder and file join to a whole name: "data/A.txt" gives "data/", and
    // "A.txt" gives an empty text.
    const QString folder = name.left(name.lastIndexOf('/') + 1);
    // A folder that cannot be listed counts as an empty one. Of several matches the first in the
    // listing's order wins.
    for (const QString& file : listDirectory(folder).value_or(FolderListing()).files) {
        if (name.compare(folder + file, Qt::CaseInsensitive) == 0) return folder + file;
    }
    return std::nullopt;
}

bool isSpecialFile(const QString& name) {
    // stat follows links, so a link is judged by its target. A name that cannot be examined is not
    // special.
    struct stat status {};
    return !isHdfsName(name) && ::stat(encodeFileName(name).c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
           !S_ISDIR(status.st_mode);
}

Status removeFile(const QString& name) {
    if (!isHdfsName(name)) return okIf(::unlink(encodeFileName(name).c_str()) == 0 || errno == ENOENT);
    const auto connection = hdfsConnect();
    return okIf(connection && connection->plugin().remove(connection->handle(), hdfsPath(name)) == 0);
}

Status replaceFile(const QString& from, const QString& to) {
    if (!isHdfsName(to)) return okIf(std::rename(encodeFileName(from).c_str(), encodeFileName(to).c_str()) == 0);
    const auto connection = hdfsConnect();
    // The rename runs only once the removal has reported success.
    return okIf(connection && connection->plugin().remove(connection->handle(), hdfsPath(to)) == 0 &&
                connection->plugin().rename(connection->handle(), hdfsPath(from), hdfsPath(to)) == 0);
}

void createParentFolders(const QString& fileName) {
    if (isHdfsName(fileName)) return;  // HDFS makes them by itself
    std::error_code ignored;
    fs::create_directories(fs::path(encodeFileName(fileName)).parent_path(), ignored);
}

std::optional<FolderListing> listLocalDirectory(const QString& folder) {
    FolderListing listing;
    std::error_code error;
    for (fs::directory_iterator entry(encodeFileName(folder), error), end; !error && entry != end;
         entry.increment(error)) {
        const QString name = decodeFileName(entry->path().filename().native());
        // Kept apart from `error`, so that an entry whose target cannot be examined is left out of
        // the lists and does not end the loop.
        std::error_code brokenLink;
        if (entry->is_regular_file(brokenLink)) listing.files << name;
        if (entry->is_directory(brokenLink)) listing.folders << name;
    }
    // Set when the folder could not be opened or a later step failed; a partial listing is
    // dropped.
    if (error) return std::nullopt;
    listing.files.sort();
    listing.folders.sort();
    return listing;
}

std::optional<FolderListing> listHdfsDirectory(const HdfsConnection& connection, const QString& folder) {
    using Entry = KemoHDFSPluginInterface::Entry;
    int count = 0;
    const Entry* const first = connection.plugin().list(connection.handle(), hdfsPath(folder), count);
    // A negative count is the plug-in's sign of failure, while an empty folder gives 0.
    if (count < 0) return std::nullopt;

    FolderListing listing;
    if (count == 0) return listing;
    for (const Entry* entry = first; entry; entry = entry->next) {
        if (entry->kind == Entry::Kind::File) listing.files << decodeFileName(entry->name);
        if (entry->kind == Entry::Kind::Folder) listing.folders << decodeFileName(entry->name);
    }
    // Must follow the loop, which reads the names and links out of this list.
    connection.plugin().freeList(first);
    return listing;
}

}  // namespace brisvane
