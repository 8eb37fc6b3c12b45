/*
 * Makes the list of files for a reader, steps through it and measures progress. The index starts
 * at -1, before the first file, so `advance` has to answer true before `currentPath` or
 * `completion` is used.
 */
#include "action/file_list.h"

#include <algorithm>

#include "io/wildcards.h"

namespace brisvane {

FileList FileList::matching(const ActionItem& action, const QString& specification) {
    FileList list;
    list.specification_ = action.expandFile(specification);
    list.names_ = expandWildcards(list.specification_, list.folder_);
    return list;
}

FileList FileList::named(const ActionItem& action, const QStringList& names) {
    FileList list;
    for (const QString& name : names) list.names_ << action.expandFile(name);
    return list;
}

bool FileList::advance() {
    // The index stops at the number of names, so further calls keep answering false: two files
    // give 0, 1, 2, 2.
    index_ = std::min(index_ + 1, names_.size());
    return index_ < names_.size();
}

void FileList::matchAgain() {
    // A match has a folder; a list without one holds only the pattern as the user gave it, which matched nothing.
    if (specification_.isEmpty() || !folder_.isEmpty() || index_ != 0) return;
    names_ = expandWildcards(specification_, folder_);
}

float FileList::completion(float fractionOfFile) const {
    // In the second of four files, half read, this is (0.5 + 1) / 4 = 0.375. The list must not be
    // empty, since its size divides.
    return (std::clamp(fractionOfFile, 0.0F, 1.0F) + static_cast<float>(index_)) / static_cast<float>(names_.size());
}

QStringList readColumnTexts(ActionItem& action, int pin, const OneRow* first, int column) {
    QStringList texts;
    for (const OneRow* row = first; row; row = action.getNextRowFromInPin(pin)) {
        // A row that is too short adds an empty text, so the result has one text for each row.
        texts << (column < row->numberOfColumns() ? row->col(column) : QString());
    }
    return texts;
}

}  // namespace brisvane
