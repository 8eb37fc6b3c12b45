/*
 * Writes zip packages and small XLSX workbooks to disk for tests. XlsxBook::write wraps the given
 * contents in the markup of the workbook parts and passes them to writeZip, while writeRepeatedZip
 * streams large parts made of a repeated piece. Contents go into the markup as they are given, so
 * the caller has to escape them. A package that cannot be created or an entry that cannot be
 * written throws std::runtime_error.
 */
#pragma once

#include <zip.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace brisvane {

// Writes a zip package of these entries, deflated.
inline void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) throw std::runtime_error("cannot create " + path);
    for (const auto& [name, content] : entries) {
        // The calls must run in this order, and || stops at the first that does not give ZIP_OK.
        // The last argument, 0, leaves out the zip64 sizes, so an entry has to stay below 4 GiB.
        if (zipOpenNewFileInZip64(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, 0) != ZIP_OK ||
            zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())) != ZIP_OK ||
            zipCloseFileInZip(zip) != ZIP_OK) {
            throw std::runtime_error("cannot write " + name);
        }
    }
    // Closing writes the central directory, without which the package cannot be read.
    zipClose(zip, nullptr);
}

// An entry made of a head, a piece repeated and a tail, for large parts that need not be held whole.
struct RepeatedEntry {
    std::string name;
    std::string head;
    std::string piece;
    // May be 0; the part is then the head followed by the tail.
    std::size_t count;
    std::string tail;
};

inline void writeRepeatedZip(const std::string& path, const std::vector<RepeatedEntry>& entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) throw std::runtime_error("cannot create " + path);
    const auto put = [&](const std::string& bytes) {
        if (zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) != ZIP_OK)
            throw std::runtime_error("cannot write " + path);
    };
    for (const RepeatedEntry& entry : entries) {
        // The last argument, 1, asks for zip64 sizes, because a repeated part may grow past 4 GiB.
        if (zipOpenNewFileInZip64(zip, entry.name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, 1) != ZIP_OK) {
            throw std::runtime_error("cannot write " + entry.name);
        }
        put(entry.head);
        // Pieces are joined into blocks of at most 65536, so that memory holds one block however
        // large the count is. A count of 150000 is written as 65536, 65536 and 18928 pieces.
        constexpr std::size_t kPiecesAtOnce = 65536;
        std::string pieces;
        for (std::size_t i = 0; i < std::min(entry.count, kPiecesAtOnce); ++i) pieces += entry.piece;
        for (std::size_t left = entry.count; left > 0;) {
            const std::size_t now = std::min(left, kPiecesAtOnce);
            // Only a block shorter than the full 65536 is cut to its number of pieces.
            put(now == kPiecesAtOnce ? pieces : pieces.substr(0, now * entry.piece.size()));
            left -= now;
        }
        put(entry.tail);
        if (zipCloseFileInZip(zip) != ZIP_OK) throw std::runtime_error("cannot write " + entry.name);
    }
    zipClose(zip, nullptr);
}

// The parts of a small XLSX workbook. Sheets are given as the content of their "sheetData" element.
struct XlsxBook {
    // Pairs of a sheet's name and its content; the default is a single sheet without rows.
    std::vector<std::pair<std::string, std::string>> sheets{{"Sheet1", ""}};
    std::vector<std::string> sharedStrings;  // each the content of an "si" element; none: no such part
    std::string styles;                      // the content of "styleSheet"; empty: no such part
    std::string workbookProperties;          // attributes of "workbookPr"
    // The relationships written below list only the sheets, so this entry name is all that points
    // to the shared strings.
    std::string sharedStringsEntry = "xl/sharedStrings.xml";

    void write(const std::string& path) const {
        std::vector<std::pair<std::string, std::string>> entries;
        std::string sheetList;
        std::string relations;
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            // One number ties a sheet's entries together: the second sheet gets sheetId 2,
            // relationship rId2 and the part sheet2.xml.
            const std::string number = std::to_string(i + 1);
            sheetList +=
                "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + number + "\" r:id=\"rId" + number + "\"/>";
            // The target is relative to the folder xl, whereas the entry's name starts at the root
            // of the package.
            relations += "<Relationship Id=\"rId" + number + "\" Target=\"worksheets/sheet" + number + ".xml\"/>";
            entries.emplace_back("xl/worksheets/sheet" + number + ".xml",
                                 "<?xml version=\"1.0\"?><worksheet xmlns=\"main\"><sheetData>" + sheets[i].second +
                                     "</sheetData></worksheet>");
        }
        entries.emplace_back("xl/workbook.xml",
                             "<?xml version=\"1.0\"?>\n<workbook xmlns=\"main\" xmlns:r=\"rel\">\n  <workbookPr " +
                                 workbookProperties + "/>\n  <sheets>" + sheetList + "</sheets>\n</workbook>");
        entries.emplace_back("xl/_rels/workbook.xml.rels",
                             "<?xml version=\"1.0\"?><Relationships xmlns=\"pr\">" + relations + "</Relationships>");
        if (!sharedStrings.empty()) {
            std::string items;
            // The order matters, since cells refer to a shared string by its index, counted from
            // 0.
            for (const std::string& item : sharedStrings) items += "<si>" + item + "</si>\n";
            entries.emplace_back(sharedStringsEntry,
                                 "<?xml version=\"1.0\"?>\n<sst xmlns=\"main\">\n" + items + "</sst>");
        }
        if (!styles.empty())
            entries.emplace_back("xl/styles.xml", "<styleSheet xmlns=\"main\">" + styles + "</styleSheet>");
        writeZip(path, entries);
    }
};

}  // namespace brisvane
