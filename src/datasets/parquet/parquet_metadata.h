/*
 * Holds a Parquet file's footer and page headers as plain structures, with compile-time tables
 * that tie each Thrift field id to a member. FileMetaData is the root of the footer: it leads to
 * the schema and to the row groups, whose column chunks carry codecs, sizes and offsets.
 * PageHeader stands apart from that tree, since it describes a single page. A member's declared
 * type goes into its table entry, so a structure and its Fields specialisation have to change
 * together.
 */
#pragma once

#include <cstdint>
#include <string>

#include "datasets/parquet/gshim.h"

// The structures of the Parquet format that the engines read and write, each with the list of its fields. A field
// that is held as Optional is optional in the format; any other is required on reading.
namespace brisvane::parquet {

// The enums are unscoped with a 32-bit base, so their names compare directly with the std::int32_t
// members that hold what a file states. Such a member can also carry a number that has no name
// here, and code that branches on it needs a way out for that case.
enum PhysicalType : std::int32_t {
    kBoolean = 0,
    kInt32 = 1,
    kInt64 = 2,
    kInt96 = 3,
    kFloat = 4,
    kDouble = 5,
    kByteArray = 6,
    kFixedLenByteArray = 7,
};

enum ConvertedType : std::int32_t { kUtf8 = 0, kUint32 = 13 };
enum Repetition : std::int32_t { kRequired = 0, kOptional = 1, kRepeated = 2 };
enum Encoding : std::int32_t { kPlain = 0, kPlainDictionary = 2, kRle = 3, kBitPacked = 4, kRleDictionary = 8 };
enum Codec : std::int32_t { kUncompressed = 0, kSnappy = 1, kGzip = 2, kLzo = 3 };
enum PageType : std::int32_t { kDataPage = 0, kIndexPage = 1, kDictionaryPage = 2, kDataPageV2 = 3 };

// The value and whether it was given are kept apart, so value can hold a usable default while
// isSet is still false.
template <class T>
struct Optional {
    T value{};
    bool isSet = false;

    // Assigning to value directly leaves isSet false, and the field would still count as not
    // given.
    void set(T newValue) {
        value = std::move(newValue);
        isSet = true;
    }
};

// Bytes that are read and not kept, such as the bounds in statistics.
struct DroppedBytes {};

// A list of encodings, held as its first. It is written as a list of that one.
struct FirstEncoding {
    std::int32_t value = kPlain;
};

// DroppedBytes has no members, so of the two bounds only isSet remains; the two counts keep their
// numbers.
struct Statistics {
    Optional<DroppedBytes> max;
    Optional<DroppedBytes> min;
    Optional<std::int64_t> null_count;
    Optional<std::int64_t> distinct_count;
};

// One node of the schema tree, which the format stores as a flat list with each parent before its
// children. num_children gives the tree its shape: a list of 4 elements whose root states 3 has
// all the others directly below the root.
struct SchemaElement {
    Optional<std::int32_t> type;
    Optional<std::int32_t> type_length;
    Optional<std::int32_t> repetition_type;
    std::string name;
    Optional<std::int32_t> num_children;
    Optional<std::int32_t> converted_type;
    Optional<std::int32_t> scale;
    Optional<std::int32_t> precision;
    Optional<std::int32_t> field_id;
};

struct DataPageHeader {
    std::int32_t num_values = 0;
    std::int32_t encoding = 0;
    std::int32_t definition_level_encoding = 0;
    std::int32_t repetition_level_encoding = 0;
    Optional<Statistics> statistics;
};

struct IndexPageHeader {};

struct DictionaryPageHeader {
    std::int32_t num_values = 0;
    std::int32_t encoding = 0;
    Optional<bool> is_sorted;
};

struct DataPageHeaderV2 {
    std::int32_t num_values = 0;
    std::int32_t num_nulls = 0;
    std::int32_t num_rows = 0;
    std::int32_t encoding = 0;
    std::int32_t definition_levels_byte_length = 0;
    std::int32_t repetition_levels_byte_length = 0;
    // The format takes a header without this field as compressed, so value starts as true with
    // isSet false. Code can then read value without asking isSet first.
    Optional<bool> is_compressed{true, false};
    Optional<Statistics> statistics;
};

// The number in type tells which of the optional headers belongs to the page. The sizes are signed
// and come as the file states them, so they need a range check before they serve as lengths.
struct PageHeader {
    std::int32_t type = 0;
    std::int32_t uncompressed_page_size = 0;
    std::int32_t compressed_page_size = 0;
    Optional<std::int32_t> crc;
    Optional<DataPageHeader> data_page_header;
    Optional<IndexPageHeader> index_page_header;
    Optional<DictionaryPageHeader> dictionary_page_header;
    Optional<DataPageHeaderV2> data_page_header_v2;
};

struct SortingColumn {
    std::int32_t column_idx = 0;
    bool descending = false;
    bool nulls_first = false;
};

// The offsets count from the start of the file.
struct ColumnMetaData {
    std::int32_t type = 0;
    FirstEncoding encodings;
    gshim_ptr_array<std::string> path_in_schema;
    std::int32_t codec = 0;
    std::int64_t num_values = 0;
    std::int64_t total_uncompressed_size = 0;
    std::int64_t total_compressed_size = 0;
    std::int64_t data_page_offset = 0;
    Optional<std::int64_t> index_page_offset;
    Optional<std::int64_t> dictionary_page_offset;
    Optional<Statistics> statistics;
};

struct ColumnChunk {
    // When set, it places the chunk's data in another file, and the offsets then do not refer to
    // this one.
    Optional<std::string> file_path;
    std::int64_t file_offset = 0;
    Optional<ColumnMetaData> meta_data;
};

struct RowGroup {
    gshim_ptr_array<ColumnChunk> columns;
    std::int64_t total_byte_size = 0;
    std::int64_t num_rows = 0;
    Optional<gshim_ptr_array<SortingColumn>> sorting_columns;
};

// Key-value metadata is not modelled: it is skipped on reading and never written.
struct FileMetaData {
    std::int32_t version = 0;
    // Element 0 is the root, so column n of a flat schema, counted from 0, is element n + 1.
    gshim_ptr_array<SchemaElement> schema;
    std::int64_t num_rows = 0;
    gshim_ptr_array<RowGroup> row_groups;
    Optional<std::string> created_by;
};

// Declared without a body, so that using a structure that has no list of fields fails to compile.
template <class Structure>
struct Fields;

// Needs an alias S for the structure in the scope where it is used. The member's type is taken by
// decltype, so turning a plain member into an Optional changes its entry without an edit to the
// list. The id is what identifies a field in the file; the order of the entries follows it.
#define BRISVANE_FIELD(id, name) \
    gshim_field<S, decltype(S::name)> { id, #name, &S::name }

template <>
struct Fields<Statistics> {
    using S = Statistics;
    // A static constexpr member is implicitly inline, so this header can be included in several
    // sources without a second definition.
    static constexpr auto info = gshim_type<S>("Statistics", BRISVANE_FIELD(1, max), BRISVANE_FIELD(2, min),
                                               BRISVANE_FIELD(3, null_count), BRISVANE_FIELD(4, distinct_count));
};

template <>
struct Fields<SchemaElement> {
    using S = SchemaElement;
    static constexpr auto info = gshim_type<S>(
        "SchemaElement", BRISVANE_FIELD(1, type), BRISVANE_FIELD(2, type_length), BRISVANE_FIELD(3, repetition_type),
        BRISVANE_FIELD(4, name), BRISVANE_FIELD(5, num_children), BRISVANE_FIELD(6, converted_type),
        BRISVANE_FIELD(7, scale), BRISVANE_FIELD(8, precision), BRISVANE_FIELD(9, field_id));
};

template <>
struct Fields<DataPageHeader> {
    using S = DataPageHeader;
    static constexpr auto info =
        gshim_type<S>("DataPageHeader", BRISVANE_FIELD(1, num_values), BRISVANE_FIELD(2, encoding),
                      BRISVANE_FIELD(3, definition_level_encoding), BRISVANE_FIELD(4, repetition_level_encoding),
                      BRISVANE_FIELD(5, statistics));
};

template <>
struct Fields<IndexPageHeader> {
    // There are no members to list, hence no alias S and no use of the macro.
    static constexpr auto info = gshim_type<IndexPageHeader>("IndexPageHeader");
};

template <>
struct Fields<DictionaryPageHeader> {
    using S = DictionaryPageHeader;
    static constexpr auto info = gshim_type<S>("DictionaryPageHeader", BRISVANE_FIELD(1, num_values),
                                               BRISVANE_FIELD(2, encoding), BRISVANE_FIELD(3, is_sorted));
};

template <>
struct Fields<DataPageHeaderV2> {
    using S = DataPageHeaderV2;
    static constexpr auto info = gshim_type<S>(
        "DataPageHeaderV2", BRISVANE_FIELD(1, num_values), BRISVANE_FIELD(2, num_nulls), BRISVANE_FIELD(3, num_rows),
        BRISVANE_FIELD(4, encoding), BRISVANE_FIELD(5, definition_levels_byte_length),
        BRISVANE_FIELD(6, repetition_levels_byte_length), BRISVANE_FIELD(7, is_compressed),
        BRISVANE_FIELD(8, statistics));
};

template <>
struct Fields<PageHeader> {
    using S = PageHeader;
    static constexpr auto info =
        gshim_type<S>("PageHeader", BRISVANE_FIELD(1, type), BRISVANE_FIELD(2, uncompressed_page_size),
                      BRISVANE_FIELD(3, compressed_page_size), BRISVANE_FIELD(4, crc),
                      BRISVANE_FIELD(5, data_page_header), BRISVANE_FIELD(6, index_page_header),
                      BRISVANE_FIELD(7, dictionary_page_header), BRISVANE_FIELD(8, data_page_header_v2));
};

template <>
struct Fields<SortingColumn> {
    using S = SortingColumn;
    static constexpr auto info = gshim_type<S>("SortingColumn", BRISVANE_FIELD(1, column_idx),
                                               BRISVANE_FIELD(2, descending), BRISVANE_FIELD(3, nulls_first));
};

template <>
struct Fields<ColumnMetaData> {
    using S = ColumnMetaData;
    // The ids go from 7 to 9 because 8 is the chunk's key-value metadata in the format. An id must
    // not be renumbered to close the gap.
    static constexpr auto info =
        gshim_type<S>("ColumnMetaData", BRISVANE_FIELD(1, type), BRISVANE_FIELD(2, encodings),
                      BRISVANE_FIELD(3, path_in_schema), BRISVANE_FIELD(4, codec), BRISVANE_FIELD(5, num_values),
                      BRISVANE_FIELD(6, total_uncompressed_size), BRISVANE_FIELD(7, total_compressed_size),
                      BRISVANE_FIELD(9, data_page_offset), BRISVANE_FIELD(10, index_page_offset),
                      BRISVANE_FIELD(11, dictionary_page_offset), BRISVANE_FIELD(12, statistics));
};

template <>
struct Fields<ColumnChunk> {
    using S = ColumnChunk;
    static constexpr auto info = gshim_type<S>("ColumnChunk", BRISVANE_FIELD(1, file_path),
                                               BRISVANE_FIELD(2, file_offset), BRISVANE_FIELD(3, meta_data));
};

template <>
struct Fields<RowGroup> {
    using S = RowGroup;
    static constexpr auto info =
        gshim_type<S>("RowGroup", BRISVANE_FIELD(1, columns), BRISVANE_FIELD(2, total_byte_size),
                      BRISVANE_FIELD(3, num_rows), BRISVANE_FIELD(4, sorting_columns));
};

template <>
struct Fields<FileMetaData> {
    using S = FileMetaData;
    // Id 5 is the key-value metadata, so created_by keeps its 6.
    static constexpr auto info =
        gshim_type<S>("FileMetaData", BRISVANE_FIELD(1, version), BRISVANE_FIELD(2, schema),
                      BRISVANE_FIELD(3, num_rows), BRISVANE_FIELD(4, row_groups), BRISVANE_FIELD(6, created_by));
};

#undef BRISVANE_FIELD

}  // namespace brisvane::parquet
