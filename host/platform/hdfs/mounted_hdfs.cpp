// The KemoHDFS plug-in of the console host. It serves HDFS paths from the folder in BRISVANE_HDFS_ROOT, which is
// meant to be a cluster's NFS or FUSE mount.

#include <sys/stat.h>

#include <QObject>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/file_descriptor.h"
#include "core/hdfs_plugin_interface.h"
#include "core/main_ui.h"

namespace fs = std::filesystem;

struct KemoHDFSPluginInterface::Connection {
    fs::path root;

    // Nothing when the path leads out of the root, by ".." or through a link.
    std::optional<fs::path> resolve(const QByteArray& path) const {
        // The leading slash has to go, because joining an absolute path to the root would replace
        // the root. "/a/../b" becomes "b", while "/../x" keeps its ".." for the check below.
        const fs::path relative = fs::path(path.toStdString()).relative_path().lexically_normal();
        std::error_code error;
        // Follows links in the part that exists and accepts a missing rest, which openWrite and
        // rename need for new files.
        const fs::path resolved = fs::weakly_canonical(root / relative, error);
        // Compares whole path components, so with the root /mnt/a the path /mnt/ab does not pass.
        // This needs the root in canonical form, as connect() stores it.
        if (error || std::ranges::mismatch(root, resolved).in1 != root.end()) return std::nullopt;
        return resolved;
    }
};

struct KemoHDFSPluginInterface::File {
    brisvane::FileDescriptor descriptor;
    // Kept here because pread and pwrite take an offset and leave the descriptor's own alone. No
    // lock guards it.
    std::int64_t position = 0;
};

namespace brisvane {

class MountedHdfs : public QObject, public KemoHDFSPluginInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KEMO_HDFS_PLUGIN_IID)
    Q_INTERFACES(KemoHDFSPluginInterface)

public:
    int init() override { return 0; }

    Connection* connect() override {
        std::error_code error;
        const fs::path root = fs::canonical(qgetenv("BRISVANE_HDFS_ROOT").toStdString(), error);
        if (error || !fs::is_directory(root, error)) {
            MainUI::addLog(LogLevel::Error,
                           "Error: cannot connect to HDFS: BRISVANE_HDFS_ROOT does not name a folder.");
            return nullptr;
        }
        // The caller owns the connection until it hands it to disconnect().
        return std::make_unique<Connection>(Connection{root}).release();
    }

    void disconnect(Connection* connection) override { dispose(connection); }

    File* openRead(Connection* connection, const QByteArray& path) override {
        // Only the part before the first '|' names the file: "/d/a.rar|x" opens /d/a.rar.
        const auto local = connection->resolve(path.split('|').front());
        std::error_code error;
        return local && fs::is_regular_file(*local, error) ? open(*local, O_RDONLY, 0) : nullptr;
    }

    // Replication and block size are the mount's affair. Missing folders are made, as HDFS does.
    File* openWrite(Connection* connection, const QByteArray& path, int permissions, std::uint16_t /*replication*/,
                    std::int64_t /*blockSize*/) override {
        const auto local = connection->resolve(path);
        if (!local) return nullptr;
        std::error_code error;
        // The error is not looked at: if the folder is still missing, the open below fails and
        // gives null.
        fs::create_directories(local->parent_path(), error);
        // The mask drops execute and special bits, so 0755 becomes 0644 before the umask applies.
        // An existing file is emptied at once and keeps its mode.
        return open(*local, O_WRONLY | O_CREAT | O_TRUNC, permissions & 0666);
    }

    int exists(Connection* connection, const QByteArray& path, bool& found, bool& isFolder) override {
        const auto local = connection->resolve(path);
        if (!local) return kFailure;
        std::error_code error;
        const fs::file_status status = fs::status(*local, error);
        found = fs::exists(status);
        isFolder = fs::is_directory(status);
        // A missing path has a known status, so it answers 0 with `found` false.
        return fs::status_known(status) ? 0 : kFailure;
    }

    const Entry* list(Connection* connection, const QByteArray& folder, int& count) override {
        const auto local = connection->resolve(folder);
        auto listing = local ? readFolder(*local) : nullptr;
        // Null is returned for an empty folder as well as for a failure; the count tells them
        // apart, 0 against -1.
        count = listing ? static_cast<int>(listing->entries.size()) : -1;
        if (count <= 0) return nullptr;

        // Moving the unique_ptr leaves the listing where it is, so this address stays valid and
        // serves as the key by which freeList() finds it.
        const Entry* const first = listing->entries.data();
        const std::lock_guard lock(listingsMutex_);
        listings_[first] = std::move(listing);
        return first;
    }

    int rename(Connection* connection, const QByteArray& from, const QByteArray& to) override {
        const auto source = connection->resolve(from);
        const auto target = connection->resolve(to);
        std::error_code error;
        // POSIX rename would silently replace an existing file, so a taken target is refused
        // first.
        if (!source || !target || fs::exists(*target, error)) return kFailure;
        return ::rename(source->c_str(), target->c_str());
    }

    int remove(Connection* connection, const QByteArray& path) override {
        const auto local = connection->resolve(path);
        // A file that is already gone counts as removed. Folders fail, since unlink does not take
        // them.
        return local && (::unlink(local->c_str()) == 0 || errno == ENOENT) ? 0 : kFailure;
    }

    void freeList(const Entry* first) override {
        const std::lock_guard lock(listingsMutex_);
        // Frees the entries and their names together, so nothing taken from the list may be used
        // afterwards. An unknown pointer erases nothing.
        listings_.erase(first);
    }

    void closeRead(File* file) override { dispose(file); }

    int seek(File* file, std::int64_t position) override {
        // A position past the end is accepted; a read there gets 0 bytes.
        if (position < 0) return kFailure;
        file->position = position;
        return 0;
    }

    std::int64_t size(File* file) override {
        struct stat status {};
        return ::fstat(file->descriptor.get(), &status) == 0 ? status.st_size : kFailure;
    }

    std::int64_t tell(File* file) override { return file->position; }

    int read(File* file, char* buffer, int count) override {
        // Gives 0 at the end of the file and -1 on an error; the position then stays. A call
        // interrupted by a signal is repeated.
        const auto got = TEMP_FAILURE_RETRY(::pread(file->descriptor.get(), buffer, count, file->position));
        if (got > 0) file->position += got;
        return static_cast<int>(got);
    }

    void closeWrite(File* file) override { dispose(file); }

    bool writeFinal(File* file, const char* bytes, std::int64_t count) override {
        // True means failure. When the write fails the close is skipped, so the file can take
        // another attempt.
        return write(file, bytes, count) != 0 || failed(file->descriptor.close());
    }

    // The position moves only when all bytes are written, so a second attempt covers what the first one left.
    int write(File* file, const char* bytes, std::int64_t count) override {
        // pwrite may take fewer bytes than asked: if 6 of 10 are written, the next round sends 4
        // from offset 6.
        for (std::int64_t done = 0; done < count;) {
            const auto written =
                TEMP_FAILURE_RETRY(::pwrite(file->descriptor.get(), bytes + done, count - done, file->position + done));
            // Zero counts as a failure too, or the loop might never end.
            if (written <= 0) return kFailure;
            done += written;
        }
        file->position += count;
        return 0;
    }

private:
    static constexpr int kFailure = -1;

    struct Listing {
        // A map does not move its keys when it grows, so the name pointers in `entries` last as
        // long as the listing.
        std::map<std::string, Entry::Kind> kinds;
        std::vector<Entry> entries;  // point at the keys of `kinds`
    };

    template <class Handle>
    static void dispose(Handle* handle) {
        const std::unique_ptr<Handle> owner(handle);
    }

    // A link that is left after resolving has no target yet, and could make one anywhere.
    static File* open(const fs::path& path, int flags, mode_t mode) {
        FileDescriptor descriptor(path, flags | O_NOFOLLOW, mode);
        return descriptor ? std::make_unique<File>(File{std::move(descriptor)}).release() : nullptr;
    }

    // In name order. Links to folders are left out, so that no walk can loop.
    static std::unique_ptr<Listing> readFolder(const fs::path& folder) {
        auto listing = std::make_unique<Listing>();
        std::error_code error;
        // increment(error) reports a failure where ++ would throw.
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
            // An entry whose status cannot be read is left out without failing the whole listing.
            std::error_code ignored;
            // This test follows links, so a link to a file is listed as a file; the folder test
            // below does not follow them.
            if (entry->is_regular_file(ignored)) {
                listing->kinds[entry->path().filename()] = Entry::Kind::File;
            } else if (fs::is_directory(entry->symlink_status(ignored))) {
                listing->kinds[entry->path().filename()] = Entry::Kind::Folder;
            }
        }
        // A listing cut short is dropped, so that it cannot pass for the whole folder.
        if (error) return nullptr;

        std::vector<Entry>& entries = listing->entries;
        for (const auto& [name, kind] : listing->kinds) entries.push_back({kind, name.c_str(), nullptr});
        // Linked only once the vector is complete, because growing it would move the entries. The
        // last one keeps its null.
        for (std::size_t i = 1; i < entries.size(); ++i) entries[i - 1].next = &entries[i];
        return listing;
    }

    // Guards `listings_` alone; folders are read before it is taken.
    std::mutex listingsMutex_;
    std::map<const Entry*, std::unique_ptr<Listing>> listings_;
};

}  // namespace brisvane

#include "mounted_hdfs.moc"
