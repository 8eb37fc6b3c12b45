// A Parquet file from any bytes, through the reader: the footer's metadata, the column chunks and their pages, and
// every row. The last byte chooses whether 64-bit integers become keys.

#include "datasets/parquet/parquet_reader.h"
#include "fuzz_support.h"

using namespace brisvane;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = fuzz::writeScratchFile("table.parquet", fuzz::textOf({data, size}));
    OneRow row;
    parquet::ParquetReader reader;
    const bool int64ToKey = size > 0 && (data[size - 1] & 1);
    if (failed(reader.open(row, path, int64ToKey, {}))) return 0;
    std::size_t sum = 0;
    while (reader.readRow() == parquet::ParquetReader::Outcome::Row) {
        for (int c = 0; c < row.numberOfColumns(); ++c) {
            const Cell cell = row.cells()[static_cast<std::size_t>(c)];
            switch (row.getMetaType(c)) {
                case MetaType::Text:
                    sum += fuzz::touchText(cell);
                    break;
                case MetaType::Double:
                    sum += static_cast<std::size_t>(doubleIn(cell) == 0);
                    break;
                case MetaType::Key:
                    sum += keyIn(cell);
                    break;
            }
        }
    }
    reader.close();
    fuzz::keep(sum);
    return 0;
}
