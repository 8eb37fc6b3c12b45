#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "datasets/dbf/memo_bytes.h"

namespace brisvane {

// The long texts of a table: a .dbt file of dBase III or IV, or a FoxPro .fpt file.
class MemoFile {
public:
    enum class Kind { Dbt, Fpt };

    // The file that belongs to a table, in any letter case; an archived table's may be archived too.
    static std::optional<QString> findMemoFile(const QString& tablePath, const QString& extension);

    // Nothing when there is no such file, or it does not open, or its header is unusable.
    static Result<std::optional<MemoFile>> openFor(const QString& tablePath, std::uint8_t tableVersion, bool inRam,
                                                   const GlobalParameters* run);

    Kind kind() const { return kind_; }

    // The text as stored, valid until the next call. Nothing when it does not lie within the file.
    Result<std::optional<std::string_view>> text(std::uint64_t block);
    Result<> verifyRest() { return checked(file_.verifyRest()); }

private:
    MemoFile(const QString& name, Kind kind, bool inRam, const GlobalParameters* run)
        : name_(name), kind_(kind), file_(name, inRam, run) {}

    Result<std::optional<std::string_view>> counted(std::int64_t position, std::size_t length);
    Result<std::optional<std::string_view>> terminated(std::int64_t position);
    // At least `count` bytes from a position on, unless the file ends first.
    Result<std::string_view> bytesAt(std::int64_t position, std::size_t count);
    Result<> extendWindow(std::size_t wantedSize);
    Result<> checked(const Result<>& outcome) const;

    QString name_;
    Kind kind_;
    MemoBytes file_;
    std::int64_t blockSize_ = 0;

    // The bytes in front of the file's position. Memos mostly lie in order, so a packed file seldom has to go back.
    std::vector<char> window_;
    std::int64_t windowStart_ = 0;
    bool windowReachesEnd_ = false;
};

}  // namespace brisvane
