#include "datasets/stat/sas7bdat_meta_pages.h"

#include <vector>

#include "common/byte_order.h"

namespace brisvane {
namespace {

// The 64-bit layout, the only one that the writer makes.
constexpr std::size_t kHeaderSizeAt = 196;
constexpr std::size_t kPageSizeAt = 200;
constexpr std::size_t kPageTypeAt = 32;
constexpr std::size_t kBlockCountAt = 34;
constexpr std::size_t kSubheaderCountAt = 36;
constexpr std::size_t kPointersAt = 40;
constexpr std::size_t kPointerSize = 24;
constexpr std::uint16_t kMetaPage = 0;
constexpr std::string_view kColumnTextSignature = "\xFD\xFF\xFF\xFF\xFF\xFF\xFF\xFF";
constexpr std::size_t kTextSizeAt = 8;
constexpr std::size_t kTextSizeShortfall = 20;  // the size field counts all but so many bytes of the subheader
constexpr std::size_t kTextPadding = 12;

struct Subheader {
    std::string bytes;
    std::string_view pointerTail;  // compression, kind and padding, as the library set them
};

// The subheaders of the meta pages, in order; false when a page does not read as the library writes them.
bool collect(std::string_view pages, std::size_t pageSize, std::vector<Subheader>& subheaders) {
    for (std::size_t start = 0; start < pages.size(); start += pageSize) {
        const std::string_view page = pages.substr(start, pageSize);
        const auto count = loadLittle<std::uint16_t>(page.data() + kSubheaderCountAt);
        if (kPointersAt + count * kPointerSize > pageSize) return false;
        for (std::size_t i = 0; i < count; ++i) {
            const char* const pointer = page.data() + kPointersAt + i * kPointerSize;
            const auto offset = loadLittle<std::uint64_t>(pointer);
            const auto length = loadLittle<std::uint64_t>(pointer + 8);
            if (offset > pageSize || length > pageSize - offset) return false;
            subheaders.push_back({std::string(page.substr(offset, length)), {pointer + 16, kPointerSize - 16}});
        }
    }
    return true;
}

// False when the size field cannot tell the padded size.
bool padColumnText(std::string& subheader) {
    if (!subheader.starts_with(kColumnTextSignature) || subheader.size() < kTextSizeShortfall) return true;
    const std::size_t padded = subheader.size() + kTextPadding;
    if (padded - kTextSizeShortfall > 0xFFFF) return false;
    subheader.append(kTextPadding, '\0');
    storeLittle(subheader.data() + kTextSizeAt, static_cast<std::uint16_t>(padded - kTextSizeShortfall));
    return true;
}

// Pointers from the front of each page, subheaders from its end, as the library lays them out; false when one does
// not fit on a page of its own.
bool layOut(const std::vector<Subheader>& subheaders, std::size_t pageSize, std::string& out) {
    std::size_t i = 0;
    while (i < subheaders.size()) {
        std::string page(pageSize, '\0');
        std::size_t pointerEnd = kPointersAt;
        std::size_t dataStart = pageSize;
        std::uint16_t count = 0;
        while (i < subheaders.size() && subheaders[i].bytes.size() + kPointerSize <= dataStart - pointerEnd) {
            const Subheader& subheader = subheaders[i++];
            dataStart -= subheader.bytes.size();
            page.replace(dataStart, subheader.bytes.size(), subheader.bytes);
            storeLittle(page.data() + pointerEnd, static_cast<std::uint64_t>(dataStart));
            storeLittle(page.data() + pointerEnd + 8, static_cast<std::uint64_t>(subheader.bytes.size()));
            page.replace(pointerEnd + 16, subheader.pointerTail.size(), subheader.pointerTail);
            pointerEnd += kPointerSize;
            ++count;
        }
        if (count == 0) return false;
        storeLittle(page.data() + kPageTypeAt, kMetaPage);
        storeLittle(page.data() + kBlockCountAt, count);
        storeLittle(page.data() + kSubheaderCountAt, count);
        out += page;
    }
    return true;
}

}  // namespace

bool Sas7bdatMetaPages::add(std::string_view bytes, std::string& out) {
    held_ += bytes;
    if (held_.size() < kPageSizeAt + 4) return false;
    const auto headerSize = loadLittle<std::uint32_t>(held_.data() + kHeaderSizeAt);
    const auto pageSize = loadLittle<std::uint32_t>(held_.data() + kPageSizeAt);
    if (pageSize <= kPointersAt) {  // not a layout that this knows: left as it is
        holding_ = false;
        out = std::move(held_);
        return true;
    }
    // The page after the last whole one, once its type can be seen.
    for (std::size_t page = headerSize; page + kPageTypeAt + 2 <= held_.size(); page += pageSize) {
        if (loadLittle<std::uint16_t>(held_.data() + page + kPageTypeAt) == kMetaPage) continue;
        const std::string rest = held_.substr(page);
        held_.resize(page);
        out = mended() + rest;
        holding_ = false;
        held_ = {};
        return true;
    }
    return false;
}

std::string Sas7bdatMetaPages::release() {
    holding_ = false;
    std::string out = mended();
    held_ = {};
    return out;
}

// The header and the meta pages held, mended; as they came when they do not read as expected.
std::string Sas7bdatMetaPages::mended() {
    if (held_.size() < kPageSizeAt + 4) return held_;
    const auto headerSize = loadLittle<std::uint32_t>(held_.data() + kHeaderSizeAt);
    const auto pageSize = loadLittle<std::uint32_t>(held_.data() + kPageSizeAt);
    if (held_.size() < headerSize || (held_.size() - headerSize) % pageSize != 0) return held_;
    std::vector<Subheader> subheaders;
    if (!collect(std::string_view(held_).substr(headerSize), pageSize, subheaders)) return held_;
    for (Subheader& subheader : subheaders) textsTooLong_ |= !padColumnText(subheader.bytes);
    std::string out = held_.substr(0, headerSize);
    if (!layOut(subheaders, pageSize, out)) return held_;
    return out;
}

}  // namespace brisvane
