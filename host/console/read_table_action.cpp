#include "console/read_table_action.h"

#include <sys/stat.h>

#include <algorithm>

#include "console/table_text.h"
#include "core/file_name_codec.h"
#include "core/to_xml_string_tool.h"
#include "core/xml_values.h"

namespace brisvane {

ReadTableAction::ReadTableAction(const XMLNode& node, GlobalParameters* parameters)
    : HostAction(node, parameters),
      fileName_(xmltoa(node.getAttribute("file"))),
      sortedBy_(xmltoa(node.getAttribute("sortedBy"))) {}

std::unique_ptr<ActionItem> ReadTableAction::createInstance(const XMLNode& node, GlobalParameters* parameters) const {
    return std::make_unique<ReadTableAction>(node, parameters);
}

void ReadTableAction::saveSettings(QTextStream& out, const QString& hostText) const {
    ToXMLStringTool tool;
    saveAI(out, hostText, kHostVersion);
    out << " file='" << tool.toXML(fileName_) << '\'';
    if (!sortedBy_.isEmpty()) out << " sortedBy='" << tool.toXML(sortedBy_) << '\'';
    out << "/>\n";
}

Status ReadTableAction::init() {
    bytesRead_ = lineNumber_ = 0;
    completion_ = 0;
    return Status::Ok;
}

Status ReadTableAction::close() {
    file_ = FileDescriptor();
    buffer_ = std::string();
    lineStart_ = 0;
    cells_.deepReset();
    return Status::Ok;
}

StepResult ReadTableAction::run() {
    if (!file_ && failed(open())) return StepResult::Finished;
    const auto line = nextLine();
    if (!line) return StepResult::Finished;

    cells_.reset();
    const bool isTitle = ++lineNumber_ == 1;
    const auto parsed = isTitle ? declareColumns(*line) : parseRowLine(*line, getOutputRowForOutputPin(0), cells_);
    if (!parsed) {
        static_cast<void>(failBecause("line " + QString::number(lineNumber_) + ": " + parsed.reason()));
        return StepResult::Finished;
    }
    if (!isTitle) setRowReadyForOutput(0);
    return StepResult::CallAgain;
}

Status ReadTableAction::open() {
    file_ = FileDescriptor(encodeFileName(expandFile(fileName_)), O_RDONLY);
    struct stat status {};
    if (!file_ || ::fstat(file_.get(), &status) != 0) return failBecause(systemFailure().reason);
    fileSize_ = status.st_size;
    return Status::Ok;
}

Result<> ReadTableAction::declareColumns(std::string_view titleLine) {
    OneRow& row = getOutputRowForOutputPin(0);
    if (auto parsed = parseTitleLine(titleLine, row); !parsed || sortedBy_.isEmpty()) return parsed;

    // A column's own name may hold a comma.
    const QStringList names = row.getIndexOfColumn(sortedBy_) >= 0 ? QStringList(sortedBy_) : sortedBy_.split(',');
    SortInfos sortInfos;
    for (const QString& name : names) {
        sortInfos.push_back(row.getIndexOfColumn(name));
        if (sortInfos.back() < 0) return Failure{"there is no column '" + name + "' for sortedBy"};
    }
    row.setSortInfos(std::move(sortInfos));
    return {};
}

std::optional<std::string_view> ReadTableAction::nextLine() {
    std::size_t end = buffer_.find('\n', lineStart_);
    while (end == std::string::npos) {
        buffer_.erase(0, std::exchange(lineStart_, 0));
        const std::size_t searched = buffer_.size();
        if (!readMore()) {
            if (buffer_.empty() || !globalParameters()->isRunning()) return std::nullopt;
            buffer_ += '\n';
        }
        end = buffer_.find('\n', searched);
    }
    const std::size_t start = std::exchange(lineStart_, end + 1);
    return std::string_view(buffer_).substr(start, end - start);
}

bool ReadTableAction::readMore() {
    constexpr std::size_t kChunkSize = 64 << 10;
    const std::size_t kept = buffer_.size();
    buffer_.resize(kept + kChunkSize);
    ssize_t count = 0;
    do {
        count = ::read(file_.get(), buffer_.data() + kept, kChunkSize);
    } while (count < 0 && errno == EINTR && globalParameters()->isRunning());
    if (count < 0 && errno != EINTR) static_cast<void>(failBecause(systemFailure().reason));

    buffer_.resize(kept + std::max<ssize_t>(count, 0));
    bytesRead_ += static_cast<std::int64_t>(buffer_.size() - kept);
    completion_ = fileSize_ > 0 ? static_cast<float>(bytesRead_) / static_cast<float>(fileSize_) : -1;
    return count > 0;
}

Status ReadTableAction::failBecause(const QString& reason) {
    return fail("ERROR: readTable cannot read '" + expandFile(fileName_) + "': " + reason);
}

}  // namespace brisvane
