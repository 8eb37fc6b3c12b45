// A DBF table with its memo file, from any bytes: the input is split into the table and the memo file, which is
// written under both of its names (.dbt and .fpt). The first byte of the table part also chooses the options.

#include "common/text_decoder.h"
#include "datasets/dbf/dbf_header.h"
#include "datasets/dbf/dbf_table.h"
#include "fuzz_support.h"
#include "io/input_file.h"

using namespace brisvane;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [table, memo] = fuzz::splitInput({data, size});
    if (table.empty()) return 0;
    const auto options = static_cast<std::uint8_t>(table[0]);
    const QString path = fuzz::writeScratchFile("table.dbf", table.substr(1));
    (void)fuzz::writeScratchFile("table.dbt", memo);
    (void)fuzz::writeScratchFile("table.fpt", memo);

    InputFile file(path);
    if (!file.isOpen()) return 0;
    const auto header = DbfHeader::read(file, options & 1);
    if (!header || !*header) return 0;

    TextDecoder decoder = options & 2 ? TextDecoder::utf8() : TextDecoder::latin1();
    DbfTable reader(std::move(file), **header,
                    DbfTable::Options{.decoder = decoder,
                                      .memosEndAtNul = (options & 4) != 0,
                                      .memoInRam = (options & 8) != 0,
                                      .bufferSize = std::size_t{1} << 12});
    if ((*header)->hasMemo()) {
        const auto opened = reader.openMemoFile(path);
        if (!opened) return 0;
    }
    std::vector<Cell> cells(reader.columns().size());
    std::size_t sum = 0;
    while (true) {
        const auto goesOn = reader.readBlock();
        if (!goesOn || !*goesOn) break;
        while (const char* record = reader.nextRecord()) {
            if (!reader.convert(record, cells)) return 0;
            for (std::size_t c = 0; c < cells.size(); ++c) {
                if (reader.columns()[c].type.type == MetaType::Text) sum += fuzz::touchText(cells[c]);
            }
        }
    }
    sum += static_cast<std::size_t>(reader.lostMemos()) + reader.endsInsideRecord();
    fuzz::keep(sum);
    return 0;
}
