/*
 * Writes rows as JSON and, when splitting, moves to another file whenever the value of the split
 * column changes. `prepare` clears the split state, `begin` finds the column and takes the value
 * of the first row, and `write` compares each row with it. `outputName` builds the file name from
 * that same value, so the value may change only between two files. The steps that are not about
 * JSON or splitting are left to the base class.
 */
#include "jsonxml/writer/write_json_action.h"

#include "action/settings.h"
#include "io/file_names.h"

namespace brisvane {
namespace {

constexpr DocumentKind kJson{.name = "JSON",
                             .lead = "",
                             .defaultPrefix = "[",
                             .defaultSuffix = "]",
                             .defaultLevel = {"{", "}", true},
                             .notInNumbers = "\""};

JsonWriterSettings defaultsFor(const GlobalParameters* parameters) {
    JsonWriterSettings settings;
    // Without parameters the default is true; a document of version 2.78 gets false.
    settings.specialBool = !parameters || parameters->documentVersion >= 2.79;
    return settings;
}

// Where `col` gives nothing the text is empty, so such a cell and an empty text belong to the same
// split file. The result may point into `scratch`, which has to outlive it.
std::u16string_view textIn(const OneRow& row, int column, OneRow::NumberText& scratch) {
    return row.col(column, scratch).value_or(u"");
}

}  // namespace

WriteJSONAction::WriteJSONAction(const XMLNode& node, GlobalParameters* parameters)
    : DocumentWriterAction(node, parameters, kJson), settings_(loadSettings(node, defaultsFor(parameters))) {}

void WriteJSONAction::saveSettings(QTextStream& out, const QString& hostText) const {
    // The tests run from the highest version down, so the first setting that is on decides: with
    // `alwaysWrite` and `splitFile` on and `specialBool` off, it is 2.57.
    const double version = settings_.specialBool   ? 2.8
                           : settings_.alwaysWrite ? 2.57
                           : settings_.splitFile   ? 2.17
                                                   : 2.08;
    saveDocument(out, hostText, version, settings_, true);
}

ValueFormat& WriteJSONAction::makeFormat(FloatFormat floats) {
    JsonValueRules rules;
    // Assigns just the part that JSON and XML share; the two JSON rules are set one by one after
    // it.
    static_cast<ValueRules&>(rules) = settings_.document.values;
    rules.specialBool = settings_.specialBool;
    rules.replaceLF = settings_.replaceLF;
    return format_.emplace(stagedText(), rules, std::move(floats));
}

// A split value is one piece of the name, whatever it holds.
QString WriteJSONAction::outputName() const {
    const QString expanded = expandFile(settings_.document.fileName);
    if (!settings_.splitFile) return expanded;
    const QString piece = encodeFileNamePiece(QStringView(splitValue_.data(), std::ssize(splitValue_)));
    if (settings_.advancedNaming) return expandOutputFile(settings_.document.fileName, piece);
    // For out.json with an extension that starts at index 3, the piece A gives outA.json.
    return QString(expanded).insert(extensionStart(expanded), piece);
}

void WriteJSONAction::opened(const QString& name) {
    // Opening a file again empties it in Replace mode only, so in other modes the set stays empty
    // and `switchFile` accepts a value that comes back.
    if (settings_.document.fileMode == DocumentSettings::FileMode::Replace) writtenFiles_.insert(name);
}

Status WriteJSONAction::prepare() {
    // Below zero means no splitting: `write` tests this column, not the setting.
    splitColumn_ = -1;
    splitValue_.clear();
    writtenFiles_.clear();
    return DocumentWriterAction::prepare();
}

Status WriteJSONAction::begin(const OneRow& row) {
    // Comes first so that `splitValue_` is set before the base class can ask for the output name.
    if (settings_.splitFile && failed(startSplit(row))) return Status::Failed;
    return DocumentWriterAction::begin(row);
}

Status WriteJSONAction::write(const OneRow& row) {
    if (splitColumn_ >= 0) {
        OneRow::NumberText scratch;
        const std::u16string_view value = textIn(row, splitColumn_, scratch);
        // The switch happens before the row is written, so the row that brings the new value is
        // the first of the new file.
        if (value != splitValue_ && failed(switchFile(value))) return Status::Failed;
    }
    return DocumentWriterAction::write(row);
}

void WriteJSONAction::release() {
    DocumentWriterAction::release();
    // The base class got a reference to this format from `makeFormat`, so its own release runs
    // first.
    format_.reset();
    writtenFiles_.clear();
}

Status WriteJSONAction::startSplit(const OneRow& row) {
    splitColumn_ = row.getIndexOfColumn(settings_.splitCol);
    if (splitColumn_ < 0) {
        return fail(formatMessage("ERROR writing to multiple JSON files: cannot find column '%1' for split.",
                                  settings_.splitCol));
    }
    OneRow::NumberText scratch;
    splitValue_ = textIn(row, splitColumn_, scratch);
    const SortInfos& sorted = row.sortInfos();
    // The split column has to be the first sort key. Sorted on another column first, its values
    // may run A, B, A. This is just a warning, since equal values may stand together without any
    // sorting.
    if (sorted.empty() || sorted.front() != splitColumn_) {
        warn(
            formatMessage("Warning writing to multiple JSON files: the input table is not sorted on the column "
                          "'%1'. This may have unexpected consequences.",
                          settings_.splitCol));
    }
    return Status::Ok;
}

// A value that comes back would empty the file that this run wrote for it, unless the files are appended to.
Status WriteJSONAction::switchFile(std::u16string_view value) {
    // Everything staged belongs to the old value, so it is written and the file closed while
    // `splitValue_` still gives the old name.
    if (failed(finishOpenRecords()) || failed(flushStaged()) || failed(closeFile())) return Status::Failed;
    splitValue_ = value;
    const QString name = outputName();
    // In Replace mode the values A, B, A fail at the second A. The test is on names, so two
    // different values that lead to one name fail as well.
    if (writtenFiles_.contains(name)) {
        return fail(
            formatMessage("ERROR writing to multiple JSON files: the file '%1' for the value '%2' of the "
                          "column '%3' has been written already, and would be emptied. Sort the input on "
                          "that column.",
                          name, QStringView(value.data(), std::ssize(value)), settings_.splitCol));
    }
    restartDocument();
    return Status::Ok;
}

}  // namespace brisvane
