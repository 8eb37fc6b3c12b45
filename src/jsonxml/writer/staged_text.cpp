/*
 * Allocates the staging block, converts the staged units to UTF-8 inside it, and flushes when a
 * text does not fit.
 */
#include "jsonxml/writer/staged_text.h"

#include <cstring>

#include "common/utf.h"

namespace brisvane {
namespace {

// The converted text may run on past the lower part into units that it has read already.
constexpr std::size_t kLowerPart = 2 * (StagedText::kCapacity + 1);
// A full area of 1,999,999 units gives at most 5,999,997 bytes, more than the 4,000,000 of the
// lower part but within the 8,000,000 of the block.
constexpr std::size_t kBlockSize = kLowerPart + 2 * (StagedText::kCapacity + 1);

}  // namespace

void StagedText::allocate() {
    block_ = std::make_unique_for_overwrite<char[]>(kBlockSize);
    start_ = reinterpret_cast<char16_t*>(block_.get() + kLowerPart);
    cursor_ = start_;
    end_ = start_ + kCapacity;
}

void StagedText::release() {
    block_.reset();
    start_ = cursor_ = end_ = nullptr;
}

// A long text overwrites the first staged units, so a second call before `clear` would read
// converted bytes.
std::string_view StagedText::convert() {
    char* const end = utf16ToUtf8(block_.get(), {start_, static_cast<std::size_t>(cursor_ - start_)});
    return {block_.get(), static_cast<std::size_t>(end - block_.get())};
}

Status StagedText::flushForText(std::size_t units) {
    if (failed(flusher_.flushStaged())) return Status::Failed;
    if (units <= room()) return Status::Ok;
    flusher_.reportTooLong();
    return Status::Failed;
}

}  // namespace brisvane
