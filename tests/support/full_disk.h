#pragma once

#include <sys/resource.h>

namespace brisvane {

// While it lives, no file of this process grows beyond a size: a write takes what fits and then fails, as on a full
// disk. Let it end before checking anything, because the test's own output may be a file too.
class FullDisk {
public:
    explicit FullDisk(rlim_t fileSize) {
        ::getrlimit(RLIMIT_FSIZE, &original_);
        allow(fileSize);
    }
    FullDisk(const FullDisk&) = delete;
    ~FullDisk() { ::setrlimit(RLIMIT_FSIZE, &original_); }

    void allow(rlim_t fileSize) {
        const rlimit limit{fileSize, original_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }

private:
    rlimit original_{};
};

}  // namespace brisvane
