/*
 * Builds the table that turns a tag into a prototype action. load() adds the host's two actions
 * first and then what the plug-in's factory yields; find() only lends out a pointer, which the
 * catalog keeps alive. A later add() replaces an earlier entry under the same tag.
 */
#include "console/action_catalog.h"

#include <QCoreApplication>
#include <QPluginLoader>

#include "console/print_table_action.h"
#include "console/read_table_action.h"
#include "core/plugin_interface.h"

namespace brisvane {

Result<ActionCatalog> ActionCatalog::load(std::ostream& tables) {
    QPluginLoader loader(QCoreApplication::applicationDirPath() + "/BrisvaneWriteReport.so");
    // qobject_cast passes null through, so a library that does not load ends here as well as one
    // without the interface. Destroying the loader does not unload the library, so the prototypes'
    // code outlives this function.
    auto* const plugin = qobject_cast<BrisvanePluginInterface*>(loader.instance());
    if (!plugin) return Failure{"cannot load the plug-in BrisvaneWriteReport.so: " + loader.errorString()};

    ActionCatalog catalog;
    catalog.add(std::make_shared<ReadTableAction>(XMLNode::emptyNode(), nullptr));
    catalog.add(std::make_shared<PrintTableAction>(XMLNode::emptyNode(), nullptr, tables));
    // A factory does not say how many actions it has, and its indexes may have gaps.
    constexpr int kIndexLimit = 256;
    for (int index = 0; index < kIndexLimit; ++index) {
        if (auto prototype = plugin->createAction(index, 0)) catalog.add(std::move(prototype));
    }
    return catalog;
}

void ActionCatalog::add(std::shared_ptr<const ActionItem> prototype) {
    for (const QString& tag : prototype->getAlternativeNames()) prototypes_[tag] = prototype;
    const QString tag = prototype->getTagName();
    // The main tag goes in after the alternative names, which need their copies before the move
    // empties the pointer.
    prototypes_[tag] = std::move(prototype);
}

const ActionItem* ActionCatalog::find(const QString& tag) const {
    const auto found = prototypes_.find(tag);
    return found == prototypes_.end() ? nullptr : found->second.get();
}

}  // namespace brisvane
