#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/host_action.h"
#include "core/file_descriptor.h"
#include "core/row_buffer.h"

namespace brisvane {

// Emits the table of a text file.
class ReadTableAction final : public HostAction {
public:
    ReadTableAction(const XMLNode& node, GlobalParameters* parameters);

    const char* getTagName() const override { return "readTable"; }
    void saveSettings(QTextStream& out, const QString& hostText) const override;
    Status init() override;
    Status close() override;
    float computeCompletion() const override { return completion_; }
    std::unique_ptr<ActionItem> createInstance(const XMLNode& node, GlobalParameters* parameters) const override;

private:
    StepResult run() override;
    Status open();
    Result<> declareColumns(std::string_view titleLine);
    // Nothing at the end of the file, and after a failure, which has been reported.
    std::optional<std::string_view> nextLine();
    bool readMore();
    Status failBecause(const QString& reason);

    QString fileName_;
    QString sortedBy_;

    FileDescriptor file_;
    std::int64_t fileSize_ = 0;
    std::int64_t bytesRead_ = 0;
    std::string buffer_;
    std::size_t lineStart_ = 0;
    std::int64_t lineNumber_ = 0;
    RowBuffer cells_;
    std::atomic<float> completion_ = -1;
};

}  // namespace brisvane
