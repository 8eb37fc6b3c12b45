/*
 * Stateless helpers for text and for paired integer arrays.
 */
#include "core/utilities.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

namespace brisvane {

std::string currentACPName() {
    const QByteArray name = qgetenv("BRISVANE_CODEPAGE");
    return name.isEmpty() ? "windows-1252" : name.toStdString();
}

// Copying a QString would only share its buffer; building from pointer and size copies the
// characters, and null stays null.
QString detach(const QString& text) { return text.isNull() ? QString() : QString(text.constData(), text.size()); }

void sortIntInt(std::span<int> keys, std::span<int> values, std::size_t first, std::size_t end) {
    using Entry = std::pair<int, int>;
    std::vector<Entry> entries;
    for (std::size_t i = first; i < end; ++i) entries.emplace_back(keys[i], values[i]);
    // Keys 2,1,2 with values 7,8,9 become 1,2,2 with 8,7,9.
    std::ranges::stable_sort(entries, {}, &Entry::first);
    for (std::size_t i = first; i < end; ++i) std::tie(keys[i], values[i]) = entries[i - first];
}

}  // namespace brisvane
