/*
 * Builds the header records and variable descriptors of a transport file as byte strings, which
 * the caller writes out in order. Fields have fixed widths and no separators, so each one must be
 * put in its place and at its full width, or everything after it shifts. Texts go through put,
 * numbers through the two big-endian helpers.
 */
#include "datasets/stat/xpt_records.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "common/byte_order.h"

namespace brisvane::xpt {
namespace {

// A text in a field: cut to its width, then padded.
void put(std::string& out, std::string_view text, std::size_t width, char pad = ' ') {
    // The cut counts bytes and comes first, so that the subtraction below cannot wrap around. With
    // width 8, "SAS" gets five blanks.
    text = text.substr(0, std::min(text.size(), width));
    out += text;
    out.append(width - text.size(), pad);
}

// Keeps the low 16 bits, so values must lie within 0 to 65535; 200 becomes the bytes 00 C8.
void putBig16(std::string& out, int value) {
    char bytes[2];
    storeBig(bytes, static_cast<std::uint16_t>(value));
    out.append(bytes, 2);
}

void putBig32(std::string& out, int value) {
    char bytes[4];
    storeBig(bytes, static_cast<std::uint32_t>(value));
    out.append(bytes, 4);
}

}  // namespace

std::string libraryHeader(std::string_view stamp) {
    std::string out = "HEADER RECORD*******LIBRARY HEADER RECORD!!!!!!!000000000000000000000000000000  ";
    put(out, "SAS", 8);
    put(out, "SAS", 8);
    put(out, "SASLIB", 8);
    put(out, kVersion, 8);
    put(out, kSystem, 8, '\0');
    put(out, {}, 24);
    put(out, stamp, 16);
    put(out, stamp, 16);
    put(out, {}, 64);
    return out;
}

std::string memberHeader(std::string_view name, std::string_view label, std::string_view stamp) {
    // The 140 that ends this record is the size of a descriptor and must agree with kNamestrSize.
    std::string out = "HEADER RECORD*******MEMBER  HEADER RECORD!!!!!!!000000000000000001600000000140  ";
    out += "HEADER RECORD*******DSCRPTR HEADER RECORD!!!!!!!000000000000000000000000000000  ";
    put(out, "SAS", 8);
    put(out, name, 8);
    put(out, "SASDATA", 8);
    put(out, kVersion, 8);
    put(out, kSystem, 8);
    put(out, {}, 24);
    put(out, stamp, 16);
    put(out, stamp, 16);
    put(out, {}, 16);
    put(out, label, 40);
    put(out, {}, 8);  // the type
    return out;
}

std::string namestrHeader(int variables) {
    std::string out = "HEADER RECORD*******NAMESTR HEADER RECORD!!!!!!!000000";
    char count[16];
    std::snprintf(count, sizeof count, "%04d", variables);
    // Room for four digits: 12 gives "0012", and a count must not exceed 9999, since put would
    // keep just its first four digits.
    put(out, count, 4);
    out.append(20, '0');
    out.append(2, ' ');
    return out;
}

std::string obsHeader() { return "HEADER RECORD*******OBS     HEADER RECORD!!!!!!!000000000000000000000000000000  "; }

std::string namestr(const Namestr& variable) {
    std::string out;
    out.reserve(kNamestrSize);
    putBig16(out, variable.isText ? 2 : 1);
    putBig16(out, 0);
    putBig16(out, variable.length);
    putBig16(out, variable.number);
    put(out, variable.name, 8);
    put(out, variable.label, 40);
    put(out, variable.format, 8);
    putBig16(out, variable.formatLength);
    putBig16(out, variable.formatDecimals);
    putBig16(out, variable.justification);
    putBig16(out, 0);
    put(out, {}, 8);  // the informat, its length and decimals
    putBig16(out, 0);
    putBig16(out, 0);
    // The one field of 32 bits, as an observation can be longer than 16 bits can tell.
    putBig32(out, variable.position);
    // The fields above take 88 bytes, and these 52 bring the descriptor to kNamestrSize.
    out.append(52, '\0');
    return out;
}

}  // namespace brisvane::xpt
