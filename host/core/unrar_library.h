#pragma once

#include <cstdint>

// What the plug-in uses of the UnRAR library, which it loads at run time and reaches by these C names.
// Functions answer 0 on success, else one of the codes below.
extern "C" {

struct RAROpenArchiveData {
    const char* ArcName;
    unsigned int OpenMode;
    unsigned int OpenResult;
    char* CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
};

struct RARHeaderDataEx {
    char FileName[1024];  // UTF-8, '/' between folders
    unsigned int Flags;
    unsigned int UnpSize;
    unsigned int UnpSizeHigh;
};

// Answers 1 to go on, -1 to stop.
using UNRARCALLBACK = int (*)(unsigned int message, std::intptr_t userData, std::intptr_t p1, std::intptr_t p2);

using RarArchive = void*;
using RAROpenArchiveFunction = RarArchive (*)(RAROpenArchiveData* data);
using RARCloseArchiveFunction = int (*)(RarArchive archive);
using RARReadHeaderExFunction = int (*)(RarArchive archive, RARHeaderDataEx* header);
using RARProcessFileFunction = int (*)(RarArchive archive, int operation, char* destPath, char* destName);
using RARSetCallbackFunction = void (*)(RarArchive archive, UNRARCALLBACK callback, std::intptr_t userData);
}

namespace unrar {

constexpr unsigned int RAR_OM_EXTRACT = 1;
constexpr int RAR_SKIP = 0;
constexpr int RAR_TEST = 1;
// With it p1 points at unpacked bytes and p2 is their count.
constexpr unsigned int UCM_PROCESSDATA = 1;
// In RARHeaderDataEx::Flags.
constexpr unsigned int RHDF_ENCRYPTED = 0x04;

enum Code : int {
    ERAR_SUCCESS = 0,
    ERAR_END_ARCHIVE = 10,
    ERAR_NO_MEMORY = 11,
    ERAR_BAD_DATA = 12,
    ERAR_BAD_ARCHIVE = 13,
    ERAR_UNKNOWN_FORMAT = 14,
    ERAR_EOPEN = 15,
    ERAR_UNKNOWN = 21,
    ERAR_MISSING_PASSWORD = 22,
};

}  // namespace unrar
