#include "io/rar_entry_stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "common/message.h"
#include "io/unrar_library.h"

namespace brisvane {
namespace {

using namespace unrar;

constexpr std::size_t kRingSize = 5 << 20;
// The library is let go on once this much room is free, so that it hands over large pieces.
constexpr std::size_t kRoomToGoOn = 1 << 20;

Failure failureOf(int code) {
    switch (code) {
        case ERAR_BAD_DATA:
            return {"the RAR entry is damaged, fails its CRC check or is encrypted"};
        case ERAR_MISSING_PASSWORD:
            return {"the RAR entry is encrypted"};
        case ERAR_NO_MEMORY:
            return {"there is not enough memory to unpack the RAR entry"};
        default:
            return {formatMessage("unpacking the RAR entry failed (code %1)", code)};
    }
}

// One run of the library over the first entry: a worker thread unpacks it into a ring, from which `read` takes.
// Destroying it stops the worker and waits for it.
class Extraction {
public:
    Extraction(const UnrarLibrary& library, RarArchive archive) : library_(library), archive_(archive) {
        library_.setCallback(archive_, &Extraction::takeData, reinterpret_cast<std::intptr_t>(this));
        worker_ = std::thread([this] { work(); });
    }
    Extraction(const Extraction&) = delete;
    Extraction& operator=(const Extraction&) = delete;

    ~Extraction() {
        {
            const std::lock_guard lock(mutex_);
            aborted_ = true;
        }
        roomFreed_.notify_one();
        worker_.join();
    }

    // Waits for bytes, and answers 0 only when the entry has ended whole.
    Result<std::size_t> read(std::span<char> buffer) {
        std::unique_lock lock(mutex_);
        dataAdded_.wait(lock, [&] { return readable_ > 0 || done_; });
        const std::size_t count = std::min(buffer.size(), readable_);
        if (count == 0) return outcome_ == ERAR_SUCCESS ? Result<std::size_t>(0) : failureOf(outcome_);
        const std::size_t start = readStart_;
        lock.unlock();

        // The worker writes only where nothing is readable, so these bytes stay as they are until handed back.
        const std::size_t first = std::min(count, kRingSize - start);
        std::memcpy(buffer.data(), ring_.data() + start, first);
        std::memcpy(buffer.data() + first, ring_.data(), count - first);

        lock.lock();
        readStart_ = (start + count) % kRingSize;
        readable_ -= count;
        const bool roomToGoOn = kRingSize - readable_ >= kRoomToGoOn;
        lock.unlock();
        if (roomToGoOn) roomFreed_.notify_one();
        return count;
    }

private:
    void work() {
        const int outcome = library_.processFile(archive_, RAR_TEST, nullptr, nullptr);
        library_.closeArchive(archive_);
        {
            const std::lock_guard lock(mutex_);
            outcome_ = outcome;
            done_ = true;
        }
        dataAdded_.notify_one();
    }

    static int takeData(unsigned int message, std::intptr_t self, std::intptr_t bytes, std::intptr_t count) {
        if (message != UCM_PROCESSDATA) return 1;
        const bool goOn = reinterpret_cast<Extraction*>(self)->write(
            {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(std::max<std::intptr_t>(count, 0))});
        return goOn ? 1 : -1;
    }

    // Takes a piece of any size into the ring, in parts as room is freed. False once the reader has gone.
    bool write(std::string_view bytes) {
        while (!bytes.empty()) {
            std::unique_lock lock(mutex_);
            roomFreed_.wait(lock,
                            [&] { return aborted_ || kRingSize - readable_ >= std::min(bytes.size(), kRoomToGoOn); });
            if (aborted_) return false;
            const std::size_t end = (readStart_ + readable_) % kRingSize;
            const std::size_t count = std::min(bytes.size(), kRingSize - readable_);
            lock.unlock();

            const std::size_t first = std::min(count, kRingSize - end);
            std::memcpy(ring_.data() + end, bytes.data(), first);
            std::memcpy(ring_.data(), bytes.data() + first, count - first);
            bytes.remove_prefix(count);

            lock.lock();
            readable_ += count;
            lock.unlock();
            dataAdded_.notify_one();
        }
        return true;
    }

    const UnrarLibrary& library_;
    RarArchive archive_;
    std::vector<char> ring_ = std::vector<char>(kRingSize);

    std::mutex mutex_;  // guards what follows
    std::condition_variable dataAdded_;
    std::condition_variable roomFreed_;
    std::size_t readStart_ = 0;
    std::size_t readable_ = 0;
    bool done_ = false;
    bool aborted_ = false;
    int outcome_ = ERAR_SUCCESS;

    std::thread worker_;  // last, so that it starts when all else is there
};

class RarEntryStream final : public InputStream {
public:
    RarEntryStream(const UnrarLibrary& library, std::string path) : library_(library), path_(std::move(path)) {}

    // Null when the archive does not open or has no first entry.
    static std::unique_ptr<RarEntryStream> open(const std::string& path, const std::optional<std::string>& entryName) {
        const UnrarLibrary* const library = loadRarLibraries();
        if (!library) return nullptr;
        auto stream = std::make_unique<RarEntryStream>(*library, path);
        const auto size = stream->start(entryName);
        if (!size) return nullptr;
        stream->unpackedSize_ = *size;
        return stream;
    }

    Result<std::size_t> read(std::span<char> buffer) override {
        if (!extraction_) return Failure{"the RAR archive cannot be opened again"};
        const auto count = extraction_->read(buffer);
        if (!count) return count;
        delivered_ += static_cast<std::int64_t>(*count);
        if (*count == 0 && delivered_ < unpackedSize_) return Failure{"the RAR entry is cut short"};
        return count;
    }

    Result<> rewind() override {
        extraction_.reset();
        if (!start(std::nullopt)) return Failure{"the RAR archive cannot be opened again"};
        return {};
    }

    // As for the other packed kinds, the size of the file itself.
    std::int64_t size() override {
        struct stat status {};
        return ::stat(path_.c_str(), &status) == 0 ? status.st_size : -1;
    }
    float progress() override { return fraction(delivered_, unpackedSize_); }

private:
    // Opens the archive and sets the worker going, unless the first entry has another name than the one given.
    std::optional<std::int64_t> start(const std::optional<std::string>& entryName) {
        delivered_ = 0;
        RAROpenArchiveData data{};
        data.ArcName = path_.c_str();
        data.OpenMode = RAR_OM_EXTRACT;
        RarArchive const archive = library_.openArchive(&data);
        if (!archive) return std::nullopt;
        RARHeaderDataEx header{};
        if (library_.readHeaderEx(archive, &header) != ERAR_SUCCESS ||
            (entryName && std::string_view(header.FileName) != *entryName)) {
            library_.closeArchive(archive);
            return std::nullopt;
        }
        extraction_ = std::make_unique<Extraction>(library_, archive);
        const std::uint64_t size = std::uint64_t{header.UnpSizeHigh} << 32 | header.UnpSize;
        return static_cast<std::int64_t>(size);
    }

    const UnrarLibrary& library_;
    std::string path_;
    std::int64_t unpackedSize_ = -1;  // from the entry's header
    std::int64_t delivered_ = 0;
    std::unique_ptr<Extraction> extraction_;
};

}  // namespace

std::unique_ptr<InputStream> openRarEntry(const std::string& archivePath, const std::optional<std::string>& entryName) {
    return RarEntryStream::open(archivePath, entryName);
}

}  // namespace brisvane
