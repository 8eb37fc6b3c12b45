#pragma once

#include <ostream>
#include <string>

#include "console/host_action.h"

namespace brisvane {

// Prints its input as text, and passes it on.
class PrintTableAction final : public HostAction {
public:
    PrintTableAction(const XMLNode& node, GlobalParameters* parameters, std::ostream& out);

    const char* getTagName() const override { return "printTable"; }
    void saveSettings(QTextStream& out, const QString& hostText) const override;
    Status init() override;
    Status close() override { return flush(); }
    std::unique_ptr<ActionItem> createInstance(const XMLNode& node, GlobalParameters* parameters) const override;

private:
    StepResult run() override;
    Status flush();

    std::ostream& out_;
    std::string pending_;
    bool titlePrinted_ = false;
};

}  // namespace brisvane
