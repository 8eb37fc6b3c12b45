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

    std::size_t sum = 0;
    if (options & 128) {
        // As the record readers do: find a level, then take its elements one at a time.
        if (parser.findPath(u"a/b", '/', true, nullptr)) {
            while (true) {
                const DomNode record = builder.parseNextElement(parser);
                if (record.isEmpty() || builder.results().error > 1) break;
                sum += fuzz::walkTree(record) + fuzz::lookUpPaths(record);
            }
        }
    } else {
        const DomNode root = builder.parseAll(parser);
        sum += fuzz::walkTree(root) + fuzz::lookUpPaths(root);
    }
    fuzz::keep(sum);
    return 0;
}
