#include "datasets/stat/stat_file_parser.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "common/ascii.h"
#include "common/byte_order.h"
#include "common/utf.h"
#include "core/file_name_codec.h"
#include "core/main_ui.h"
#include "core/packed_utf16_string.h"
#include "datasets/stat/stat_input.h"

namespace brisvane {
namespace {

constexpr Cell kTaggedMissingCell = &kTaggedMissingDoubleBits;

readstat_error_t parseWith(readstat_parser_t* parser, StatFormat format, const char* path, void* context) {
    switch (format) {
        case StatFormat::Sas7bdat:
            return readstat_parse_sas7bdat(parser, path, context);
        case StatFormat::Sav:
            return readstat_parse_sav(parser, path, context);
        case StatFormat::Por:
            return readstat_parse_por(parser, path, context);
        case StatFormat::Dta:
            return readstat_parse_dta(parser, path, context);
    }
    return READSTAT_ERROR_PARSE;
}

bool isNumeric(readstat_type_t type) { return type != READSTAT_TYPE_STRING && type != READSTAT_TYPE_STRING_REF; }

std::optional<double> numberOf(const readstat_value_t& value) {
    switch (value.type) {
        case READSTAT_TYPE_INT8:
            return value.v.i8_value;
        case READSTAT_TYPE_INT16:
            return value.v.i16_value;
        case READSTAT_TYPE_INT32:
            return value.v.i32_value;
        case READSTAT_TYPE_FLOAT:
            return value.v.float_value;
        case READSTAT_TYPE_DOUBLE:
            return value.v.double_value;
        default:
            return std::nullopt;
    }
}

// ReadStat ends most of its texts with a NUL, but not every one that a damaged file gives it: a text is read no
// further than the room that it has.
std::string_view textOf(const char* text, std::size_t room) {
    return text ? std::string_view(text, strnlen(text, room)) : std::string_view();
}

template <std::size_t Room>
std::string_view textOf(const char (&text)[Room]) {
    return textOf(text, Room);
}

constexpr std::size_t kLongestEncodingName = 64;

// A Stata strL, from version 117 on, is the only text variable without room of its own in the row. ReadStat hands
// its bytes over as they stand in the file, which need not end with a NUL, from a record that keeps their number
// in the 8 bytes in front of them.
bool isStrl(const readstat_variable_t& variable, int formatVersion) {
    constexpr int kFirstVersionWithStrls = 117;
    return formatVersion >= kFirstVersionWithStrls && variable.storage_width == 0;
}

std::string_view strlOf(const char* bytes) {
    const auto count = loadLittle<std::uint64_t>(bytes - sizeof(std::uint64_t));
    // An ASCII strL counts its final NUL; a binary one has none.
    return {bytes, strnlen(bytes, count)};
}

}  // namespace

const ValueLabels::Set* ValueLabels::find(const std::string& name) const {
    const auto found = sets_.find(name);
    return found == sets_.end() ? nullptr : &found->second;
}

void ValueLabels::add(Set& set, double value, QStringView label) {
    set[keyOf(value)] = bytesFromQString(labels_, label);
}

void ValueLabels::clear() {
    sets_.clear();
    labels_.deepReset();
}

StatFileParser::StatFileParser(QString path, const StatParseOptions& options, RowRing& ring, ValueLabels& labels,
                               const TableColumns* firstColumns, const GlobalParameters& run,
                               std::function<void(float)> progress)
    : path_(std::move(path)),
      options_(options),
      ring_(ring),
      labels_(labels),
      firstColumns_(firstColumns),
      run_(run),
      progress_(std::move(progress)) {}

void StatFileParser::parse() {
    try {
        if (options_.format == StatFormat::Sas7bdat && !encodingIsKnown()) patchEncoding_ = true;
        // Stata keeps its labels behind the values, so they are read in a pass of their own.
        if (options_.format == StatFormat::Dta && options_.extractLabels) readLabelsAhead();
        const readstat_error_t error = run(false);
        if (libraryError_ == READSTAT_OK) libraryError_ = error;  // unless the layout found an error of its own
        if (libraryError_ == READSTAT_OK && !layoutReady_) completeLayout();
    } catch (const std::bad_alloc&) {
        // Nothing may leave the thread. ReadStat itself says so when its memory runs out.
        libraryError_ = READSTAT_ERROR_MALLOC;
    }
    if (outcome_ == Outcome::Read && libraryError_ != READSTAT_OK) outcome_ = Outcome::LibraryFailed;
    if (outcome_ == Outcome::Read && !run_.isRunning()) outcome_ = Outcome::Stopped;
    if (text_) lostBytes_ |= text_->takeLossFlag();
    ring_.finish(outcome_ == Outcome::Read);
}

readstat_error_t StatFileParser::run(bool labelsOnly) {
    StatInput input(patchEncoding_);
    const ParserHandle parser = parserOn(input);
    readstat_set_metadata_handler(parser.get(), onMetadata);
    readstat_set_error_handler(parser.get(), onError);
    if (labelsOnly || (options_.extractLabels && options_.format != StatFormat::Dta)) {
        readstat_set_value_label_handler(parser.get(), onValueLabel);
    }
    if (!labelsOnly) {
        readstat_set_variable_handler(parser.get(), onVariable);
        readstat_set_value_handler(parser.get(), onValue);
        readstat_set_progress_handler(parser.get(), onProgress);
    }
    const std::string path = encodeFileName(path_);
    return parseWith(parser.get(), options_.format, path.c_str(), this);
}

// Whether the library knows the file's encoding code: it stops at once with a user abort if it does.
bool StatFileParser::encodingIsKnown() {
    StatInput input(false);
    const ParserHandle parser = parserOn(input);
    readstat_set_metadata_handler(parser.get(),
                                  [](readstat_metadata_t*, void*) -> int { return READSTAT_HANDLER_ABORT; });
    const std::string path = encodeFileName(path_);
    return readstat_parse_sas7bdat(parser.get(), path.c_str(), nullptr) != READSTAT_ERROR_UNSUPPORTED_CHARSET;
}

void StatFileParser::readLabelsAhead() {
    if (run(true) != READSTAT_OK) return;  // the main pass reports what is wrong
    text_ = StatText::forEncoding(encodingOfFile());
    if (text_) takeLabels();
}

int StatFileParser::onMetadata(readstat_metadata_t* metadata, void* context) {
    auto& self = *static_cast<StatFileParser*>(context);
    self.rowCount_ = readstat_get_row_count(metadata);
    self.formatVersion_ = readstat_get_file_format_version(metadata);
    self.fileEncoding_ = textOf(readstat_get_file_encoding(metadata), kLongestEncodingName);
    const int count = readstat_get_var_count(metadata);
    if (count > 0 && std::cmp_less(self.variables_.size(), count)) self.variables_.resize(count);
    return READSTAT_HANDLER_OK;
}

int StatFileParser::onVariable(int index, readstat_variable_t* variable, const char* labelSet, void* context) {
    auto& self = *static_cast<StatFileParser*>(context);
    if (index < 0 || self.layoutReady_) return READSTAT_HANDLER_OK;
    if (std::cmp_greater_equal(index, self.variables_.size())) self.variables_.resize(index + 1);
    self.variables_[index] = {.name = std::string(textOf(variable->name)),
                              .label = std::string(textOf(variable->label)),
                              .labelSet = std::string(textOf(labelSet, self.labelSetRoom())),
                              .isText = !isNumeric(readstat_variable_get_type(variable))};
    return READSTAT_HANDLER_OK;
}

int StatFileParser::onValue(int observation, readstat_variable_t* variable, readstat_value_t value, void* context) {
    auto& self = *static_cast<StatFileParser*>(context);
    if ((observation != self.lastObservation_ || !self.rowStarted_) && !self.startRow(observation)) {
        return READSTAT_HANDLER_ABORT;
    }
    const int column = variable->index;
    if (column < 0 || column >= self.columns_.count()) return READSTAT_HANDLER_OK;
    Cell cell = nullptr;
    switch (self.kinds_[column]) {
        case Kind::Number:
            cell = self.numberCell(value);
            break;
        case Kind::Text:
            cell = self.textCell(value, *variable);
            break;
        case Kind::Labelled:
            cell = self.labelCell(value, column);
            break;
    }
    if (!cell) {
        self.outcome_ = self.ring_.rowTooLarge() ? Outcome::RowTooLarge : Outcome::Stopped;
        return READSTAT_HANDLER_ABORT;
    }
    self.ring_.cells()[column] = cell;
    return READSTAT_HANDLER_OK;
}

int StatFileParser::onValueLabel(const char* set, readstat_value_t value, const char* label, void* context) {
    auto& self = *static_cast<StatFileParser*>(context);
    const std::string name(textOf(set, self.labelSetRoom()));
    self.labels_.setNamed(name);
    const auto number = numberOf(value);
    if (!number || value.is_system_missing || value.is_tagged_missing) return READSTAT_HANDLER_OK;
    // Some formats give their labels before the encoding is known.
    self.pendingLabels_.push_back({name, *number, std::string(textOf(label, std::string::npos))});
    if (self.layoutReady_) self.takeLabels();
    return READSTAT_HANDLER_OK;
}

int StatFileParser::onProgress(double progress, void* context) {
    const auto& self = *static_cast<StatFileParser*>(context);
    if (self.progress_) self.progress_(static_cast<float>(progress));
    return READSTAT_HANDLER_OK;
}

void StatFileParser::onError(const char* message, void* /*context*/) {
    MainUI::addLog(LogLevel::Information, "ReadStat ERROR: " + QString::fromLatin1(message));
}

bool StatFileParser::startRow(int observation) {
    if (!layoutReady_) completeLayout();
    if (outcome_ != Outcome::Read) return false;
    if (!run_.isRunning()) {
        outcome_ = Outcome::Stopped;
        return false;
    }
    lastObservation_ = observation;
    rowStarted_ = ring_.beginRow(defaults_.data());
    if (rowStarted_) return true;
    outcome_ = ring_.rowTooLarge() ? Outcome::RowTooLarge : Outcome::Stopped;
    return false;
}

// The width of a label-set name in a Stata file, where a name that fills it has no NUL. The other formats' names
// are ReadStat's own texts.
std::size_t StatFileParser::labelSetRoom() const {
    if (options_.format != StatFormat::Dta) return std::string::npos;
    return formatVersion_ < 110 ? 9 : formatVersion_ < 118 ? 33 : 129;
}

std::string StatFileParser::encodingOfFile() const {
    switch (options_.format) {
        case StatFormat::Sas7bdat:
            return patchEncoding_ || fileEncoding_.empty() ? options_.fallbackEncoding : fileEncoding_;
        case StatFormat::Sav:
            // Files without an encoding record come from the code page of their time.
            return fileEncoding_.empty() ? "WINDOWS-1252" : fileEncoding_;
        case StatFormat::Por:
            return "UTF-8";  // the library translates the file's own character table
        case StatFormat::Dta:
            return formatVersion_ >= 118 ? "UTF-8" : "WINDOWS-1252";
    }
    return "UTF-8";
}

void StatFileParser::completeLayout() {
    layoutReady_ = true;
    if (patchEncoding_) onError("Unknown encoding: switching to UTF-8", nullptr);
    text_ = StatText::forEncoding(encodingOfFile());
    if (!text_) {
        // Read as another encoding, the texts would lose every character beyond ASCII.
        outcome_ = Outcome::LibraryFailed;
        libraryError_ = READSTAT_ERROR_UNSUPPORTED_CHARSET;
        return;
    }
    takeLabels();

    for (const Variable& variable : variables_) {
        QString name = text_->text(variable.name);
        if (options_.namesFromLabels) {
            const QString label = text_->text(variable.label).trimmed();
            if (!label.isEmpty()) name = label;
        }
        const ValueLabels::Set* set = nullptr;
        if (!variable.isText && options_.extractLabels && !variable.labelSet.empty()) {
            set = labels_.find(variable.labelSet);
        }
        const Kind kind = variable.isText ? Kind::Text : set ? Kind::Labelled : Kind::Number;
        kinds_.push_back(kind);
        sets_.push_back(set);
        columns_.add(name, kind == Kind::Number ? MetaType::Double : MetaType::Text);
        defaults_.push_back(kind == Kind::Number ? kMissingDoubleCell : kMissingTextCell);
    }
    ring_.setCellsPerRow(defaults_.size());
    if (firstColumns_ &&
        (firstColumns_->names != columns_.names || firstColumns_->metas.size() != columns_.metas.size() ||
         !std::equal(columns_.metas.begin(), columns_.metas.end(), firstColumns_->metas.begin(),
                     [](const MetaInfo& a, const MetaInfo& b) { return a.type == b.type; }))) {
        outcome_ = Outcome::ColumnsDiffer;
    }
}

void StatFileParser::takeLabels() {
    for (const PendingLabel& pending : pendingLabels_) {
        labels_.add(labels_.setNamed(pending.set), pending.value, text_->text(pending.label));
    }
    pendingLabels_.clear();
}

Cell StatFileParser::numberCell(const readstat_value_t& value) {
    if (value.type == READSTAT_TYPE_DOUBLE && !value.is_system_missing && !value.is_tagged_missing) {
        void* const cell = ring_.take(sizeof(double));
        if (cell) storeLittle(cell, value.v.double_value);
        return cell;
    }
    if (value.is_system_missing || value.is_tagged_missing) {
        // Of the SAS tags, '_' is what writers use for the ordinary missing value.
        const bool tagged =
            options_.format == StatFormat::Sas7bdat && value.is_tagged_missing && value.tag >= 'A' && value.tag <= 'Z';
        return tagged ? kTaggedMissingCell : kMissingDoubleCell;
    }
    const auto number = numberOf(value);
    if (!number) return kMissingDoubleCell;
    void* const cell = ring_.take(sizeof(double));
    if (cell) storeLittle(cell, *number);
    return cell;
}

Cell StatFileParser::textCell(const readstat_value_t& value, const readstat_variable_t& variable) {
    if (!value.v.string_value) return kMissingTextCell;
    // ReadStat copies every other text into a buffer of its own, which it ends with a NUL.
    std::string_view bytes =
        isStrl(variable, formatVersion_) ? strlOf(value.v.string_value) : std::string_view(value.v.string_value);
    const bool sas = options_.format == StatFormat::Sas7bdat;
    while (!bytes.empty() && (bytes.front() == ' ' || (sas && bytes.front() == '\t'))) bytes.remove_prefix(1);
    while (!bytes.empty() && (bytes.back() == ' ' || (sas && bytes.back() == '\t'))) bytes.remove_suffix(1);
    if (bytes.empty()) return kEmptyTextCell;

    void* const piece = ring_.take(PackedUtf16String::kMaxPrefixBytes + 2 * bytes.size());
    if (!piece) return nullptr;
    auto* const units = static_cast<char16_t*>(piece) + PackedUtf16String::kMaxPrefixBytes / 2;
    // Every encoding that these files name writes ASCII as itself, and an ASCII text is trimmed already.
    if (latin1ToUtf16(bytes, units)) return PackedUtf16String::seal(units, bytes.size());
    const char16_t* end = text_->convertSlowly(bytes, units);
    if (sas) {
        while (end > units && (end[-1] == u' ' || end[-1] == u'\t')) --end;
    }
    return PackedUtf16String::seal(units, static_cast<std::size_t>(end - units));
}

Cell StatFileParser::labelCell(const readstat_value_t& value, int column) const {
    if (value.is_system_missing || value.is_tagged_missing) return kMissingTextCell;
    const auto number = numberOf(value);
    if (!number) return kMissingTextCell;
    const auto found = sets_[column]->find(ValueLabels::keyOf(*number));
    return found == sets_[column]->end() ? kMissingTextCell : found->second;
}

}  // namespace brisvane
