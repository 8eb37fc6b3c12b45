#pragma once

#include <QStringList>

namespace brisvane {

// The files that a local or HDFS specification means, each to be opened as `folder` + name.
//
// '*', '?' and [sets] count in the last component only, and match in any letter case; "**" takes in the sub-folders.
// The list is never empty and never hides a failure: where nothing matches it holds the trimmed name as given, and
// where a sub-folder cannot be read its path and the pattern; the caller then fails to open that and reports it.
QStringList expandWildcards(const QString& specification, QString& folder);

}  // namespace brisvane
