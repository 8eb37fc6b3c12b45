#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <QString>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "core/status.h"

namespace brisvane {

// Owns a POSIX file descriptor. After a failure errno says why.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor = -1) : descriptor_(descriptor) {}
    FileDescriptor(const std::string& path, int flags, mode_t mode = 0666)
        : descriptor_(::open(path.c_str(), flags | O_CLOEXEC, mode)) {}
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    FileDescriptor& operator=(FileDescriptor other) noexcept {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    ~FileDescriptor() { static_cast<void>(close()); }

    explicit operator bool() const { return descriptor_ >= 0; }
    int get() const { return descriptor_; }

    // Call it after writing: a network file system may report a lost write only now.
    Status close() { return okIf(descriptor_ < 0 || ::close(std::exchange(descriptor_, -1)) == 0); }

private:
    int descriptor_;
};

// What errno says.
inline Failure systemFailure() { return {QString::fromStdString(std::generic_category().message(errno))}; }

}  // namespace brisvane
