// The XML and HTML tokenizer with the tree builder, on any bytes. The first byte chooses the parser's options, the
// second how many bytes each read delivers.

#include "fuzz_support.h"
#include "markup/xml_pull_parser.h"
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

    XMLPullParser parser(&source, PullParser::kMinBufferSize);
    parser.setHtmlMode(options & 1);
    parser.ignoreUnknownEntities = options & 2;
    parser.ignoreEmptyTag = options & 4;
    parser.discardNameSpaces = options & 8;
    parser.ignoreInvalidCharInTagName = options & 16;
    if (options & 32) {
        parser.setAutoDetectEncoding(false);
        (void)parser.setCharEncoding(CharEncoding::Utf8);
    }

    DomBuilder builder;
    builder.setBlockSize(4096);
    const bool keepAll = options & 64;
    builder.setSkipBlankText(!keepAll);
    builder.setTrimText(!keepAll);
    builder.setTrimAttributeValues(!keepAll);
    builder.setSkipClears(!keepAll);
    builder.setSkipDeclarations(!keepAll);

    fuzz::keep(fuzz::buildAndWalk(parser, builder, options & 128 ? u"a/b" : nullptr));
    return 0;
}
