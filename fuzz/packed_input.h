#pragma once

#include <array>

#include "fuzz_support.h"
#include "io/input_file.h"

namespace brisvane::fuzz {

// Unpacks a packed file of any bytes through InputFile, which its name's extension steers: all of it in pieces of
// varying size, then once more after a seek back, and a check of the rest after a partial read.
inline void unpack(const QString& name, Bytes bytes) {
    const QString path = writeScratchFile(name, textOf(bytes));
    std::array<char, 70000> buffer{};
    {
        InputFile file(path);
        if (!file.isOpen()) return;
        std::size_t piece = 1;
        while (true) {
            const auto count = file.read({buffer.data(), piece});
            if (!count || *count < piece) break;
            piece = piece * 7 % buffer.size() + 1;
        }
        if (!file.seek(bytes.size() % 97)) return;
        while (true) {
            const auto count = file.read(buffer);
            if (!count || *count < buffer.size()) break;
        }
    }
    InputFile file(path);
    if (!file.isOpen()) return;
    if (file.read({buffer.data(), 10})) (void)file.verifyRest();
}

}  // namespace brisvane::fuzz
