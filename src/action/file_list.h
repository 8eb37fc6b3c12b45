#pragma once

#include <QStringList>

#include "core/action_item.h"

namespace brisvane {

// The files that a reader walks through.
class FileList {
public:
    FileList() = default;
    // The files that a file name setting means, by its variables and wildcards. There is at least one.
    static FileList matching(const ActionItem& action, const QString& specification);
    // The files that cells have named: variables are expanded in them, wildcards are not.
    static FileList named(const ActionItem& action, const QStringList& names);

    // Steps to the first file, then to each further one; false after the last.
    [[nodiscard]] bool advance();

    bool isEmpty() const { return names_.isEmpty(); }
    qsizetype count() const { return names_.size(); }
    qsizetype index() const { return index_; }
    QString currentPath() const { return folder_ + names_[index_]; }
    // The completion of the whole list, with so much of the current file read.
    float completion(float fractionOfFile) const;
    // Where the file name setting has matched nothing, at the first file, looks for matches again: a file may have
    // come since. The list then holds those that it finds.
    void matchAgain();

private:
    QString specification_;  // of a list that a setting made, with its variables expanded
    QString folder_;
    QStringList names_;
    qsizetype index_ = -1;
};

// The texts of one column in all the rows that are left on an input pin. `first` is a row already taken from it.
QStringList readColumnTexts(ActionItem& action, int pin, const OneRow* first, int column = 0);

}  // namespace brisvane
