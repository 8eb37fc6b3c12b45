#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "core/cell.h"
#include "core/packed_utf16_string.h"

namespace brisvane::fuzz {

// The input of one run.
using Bytes = std::span<const std::uint8_t>;

// Reads every unit of a text cell, so that the sanitizers check where it points; answers their sum.
inline std::size_t touchText(Cell cell) {
    std::size_t sum = 0;
    for (const char16_t unit : PackedUtf16String(cell).units()) sum += unit;
    return sum;
}

// Keeps the compiler from leaving out the reads that a sum was made of.
inline void keep(std::size_t value) { asm volatile("" : : "r"(value) : "memory"); }

inline std::string_view textOf(Bytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// Sets up what the engines expect of a program: the Qt application, whose folder the plug-in is loaded from. Call it
// from LLVMFuzzerInitialize.
void initialise(int* argc, char*** argv);

// A folder of the process's own, removed at its end.
const QString& scratchFolder();

// Writes the bytes as a file of that name in the scratch folder, and answers its path.
QString writeScratchFile(const QString& name, std::string_view bytes);

// Writes a document for a reader that unpacks its input: named `name`, or `name` with ".gz" when the bytes begin as
// gzip does, so that a small input can unpack to a large document.
QString writeDocumentFile(const QString& name, Bytes bytes);

// Removes what a run has left in the scratch folder.
void clearScratchFolder();

// A package for a target that reads zip archives: either the bytes of a whole archive, or, when they begin with
// "PARTS\n", the contents of its entries, separated by "\n@@\n", which get `entryNames` in order and are packed
// with correct checksums (so that damage reaches the XML rather than the archive). Answers the path written.
QString writePackage(const QString& name, std::string_view bytes, std::initializer_list<const char*> entryNames);

// Splits an input in two: the first four bytes (little-endian) give the length of the first part, cut to what the
// input holds; the rest of it is the second part.
struct TwoParts {
    std::string_view first;
    std::string_view second;
};
TwoParts splitInput(Bytes bytes);

// Runs flows in this process through the loaded plug-in, as the console host does, with their messages dropped.
// What printTable prints is thrown away.
class FlowRunner {
public:
    FlowRunner();
    ~FlowRunner();
    // `actions` are the children of a flow element. A flow that does not load is a fault of the target.
    void run(const std::string& actions);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace brisvane::fuzz
