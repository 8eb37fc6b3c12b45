// The JSON tokenizer with the tree builder, on any bytes. The first byte chooses the options, the second how many
// bytes each read delivers.

#include "fuzz_support.h"
#include "markup/json_pull_parser.h"
#include "tree_walk.h"

using namespace brisvane;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t options = data[0];
    const std::size_t step = data[1] < 128 ? data[1] + 1 : std::size_t{1} << 16;
    fuzz::MemorySource source(fuzz::textOf({data + 2, size - 2}), step);

    JSONPullParser parser(&source, PullParser::kMinBufferSize);
    parser.permissiveNumbers = options & 1;
    parser.setArrayItemName(options & 2 ? u"" : u"item");
    if (options & 4) {
        parser.setAutoDetectEncoding(false);
        (void)parser.setCharEncoding(CharEncoding::Utf8);
    }

    DomBuilder builder;
    builder.setBlockSize(4096);
    builder.setSkipBlankText(!(options & 8));
    builder.setTrimText(!(options & 8));

    const char16_t* const recordPath = options & 32 ? u"a" : u"[0]";
    fuzz::keep(fuzz::buildAndWalk(parser, builder, options & 16 ? recordPath : nullptr));
    return 0;
}
