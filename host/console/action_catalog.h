#pragma once

#include <map>
#include <memory>
#include <ostream>

#include "core/action_item.h"

namespace brisvane {

// The actions that a flow can name, each as a prototype under its tag.
class ActionCatalog {
public:
    // The host's own two actions, and those of the plug-in in the program's folder. printTable prints to `tables`.
    static Result<ActionCatalog> load(std::ostream& tables);

    void add(std::shared_ptr<const ActionItem> prototype);
    // Null for an unknown tag.
    const ActionItem* find(const QString& tag) const;

private:
    std::map<QString, std::shared_ptr<const ActionItem>> prototypes_;
};

}  // namespace brisvane
