#pragma once

#include <memory>
#include <span>
#include <vector>

#include "console/action_catalog.h"
#include "core/global_parameters.h"

namespace brisvane {

// The actions of a flow file, connected and ready to run.
class Flow {
public:
    // A failure's reason begins with the line: "3: ...".
    static Result<std::unique_ptr<Flow>> load(const QByteArray& document, const ActionCatalog& catalog);

    GlobalParameters& parameters() { return parameters_; }

    // Initialises, runs and closes every action. The actions have reported what failed.
    Status run();
    // The flow file as the actions write it.
    QString save() const;

    // These two may be called from another thread during a run.
    void stop();
    float completion() const;

private:
    Result<> createActions(std::span<const XMLNode> nodes, const ActionCatalog& catalog);
    Result<> connectActions(std::span<const XMLNode> nodes);
    std::size_t initActions();

    GlobalParameters parameters_;
    std::vector<std::unique_ptr<ActionItem>> actions_;  // in document order
    std::vector<ActionItem*> sinks_;                    // those that feed nobody
};

}  // namespace brisvane
