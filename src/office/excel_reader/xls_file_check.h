#pragma once

#include <QString>

#include <string>

namespace brisvane {

// What an .xls file holds that must keep it from FreeXL, and its workbook stream, whose records mend what FreeXL
// reads wrong.
struct XlsFileCheck {
    enum class Verdict {
        Sound,
        // Damage that makes FreeXL read beyond its buffers: a directory name longer than its entry, a record too
        // short for the fields or the text that FreeXL reads of it (the shared texts with their CONTINUE records), a
        // sheet with two dimensions records, or dimensions beyond what its reckoning of memory holds.
        Damaged,
        // A shared text whose characters spread over three records or more, which FreeXL cuts or cannot read.
        LongText,
        // Such as a pipe, whose writer FreeXL would wait for, and which it cannot read.
        NotAFile,
        // Sheets whose dimensions claim far more cells than their records reach: FreeXL would take memory for all.
        ClaimsBeyondCells,
    };
    Verdict verdict = Verdict::Sound;
    std::string stream;  // empty when the file holds no workbook stream that the check can read
};

// A file that the check cannot read is sound: FreeXL refuses it on its own.
XlsFileCheck checkXlsFile(const QString& path);

}  // namespace brisvane
