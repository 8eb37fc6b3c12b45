#pragma once

#include <QStringList>

#include <optional>

#include "core/status.h"
#include "io/hdfs.h"

// Each of these takes local and HDFS names alike, unless it says otherwise.
namespace brisvane {

bool fileExists(const QString& name);
// A local folder, or a link to one, or an HDFS folder.
bool isFolder(const QString& name);
// The name itself if it exists, else that of a file in the same folder that differs from it in letter case only.
std::optional<QString> findFileIgnoringCase(const QString& name);

// A local pipe, device or socket, or a link to one: what is written to, and never replaced.
bool isSpecialFile(const QString& name);

// Succeeds when there is no such file.
Status removeFile(const QString& name);
// Locally the old file is replaced atomically. HDFS cannot do that: there it is removed first.
Status replaceFile(const QString& from, const QString& to);
// Makes the folders that lead to a file. A failure shows when the file is opened.
void createParentFolders(const QString& fileName);

// Bare names: local ones in ascending order, HDFS ones in the cluster's. Local links count as what they point to.
struct FolderListing {
    QStringList files;
    QStringList folders;
};

// Nothing when the folder cannot be read.
std::optional<FolderListing> listLocalDirectory(const QString& folder);
std::optional<FolderListing> listHdfsDirectory(const HdfsConnection& connection, const QString& folder);

}  // namespace brisvane
