// Reads packed files to their end through InputFile and tells the CPU time that took, to set beside the packers'
// own tools:  unpack FILE ...
#include <sys/resource.h>

#include <QCoreApplication>

#include <cstdio>
#include <vector>

#include "io/input_file.h"

namespace {

// Adds user and system time over all threads of the process, so work done in a helper thread
// counts too. A timeval of 1 s and 250000 µs becomes 1.25.
double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    std::vector<char> buffer(std::size_t{1} << 20);
    int status = 0;
    for (const QString& name : QCoreApplication::arguments().mid(1)) {
        const double start = cpuSeconds();
        brisvane::InputFile file(name);
        std::int64_t total = 0;
        // A file that did not open becomes a failed Result, so the one check after the loop
        // reports it like a read error. A count of 0 is the normal end.
        auto count = file.isOpen() ? file.read(buffer) : brisvane::Result<std::size_t>(brisvane::Failure{"not open"});
        for (; count && *count > 0; count = file.read(buffer)) total += static_cast<std::int64_t>(*count);
        if (!count) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(count.reason()));
            status = 1;
            // The remaining files are still read, but the exit status stays 1.
            continue;
        }
        std::printf("%s\t%lld bytes\t%.3f s CPU\n", qPrintable(name), static_cast<long long>(total),
                    cpuSeconds() - start);
    }
    return status;
}
