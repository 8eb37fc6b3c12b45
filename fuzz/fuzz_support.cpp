/*
 * Gives the fuzz targets their common ground: one Qt application, one scratch folder for the
 * process, files made from the input bytes, and a runner for flows. The writing functions all put
 * their files in the folder that scratchFolder() makes on its first call, and answer a path that a
 * reader can open. When the setting up itself fails, as with an unwritable file or a flow that
 * does not load, the process aborts, while a flow that fails as it runs is ignored.
 */
#include "fuzz_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "console/action_catalog.h"
#include "console/flow.h"
#include "office/zip/zip_writer.h"

namespace brisvane::fuzz {

void initialise(int* argc, char*** argv) {
    static QCoreApplication application(*argc, *argv);
    // With the signal ignored, a write beyond the file size limit returns an error instead of
    // killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
}

const QString& scratchFolder() {
    static const QTemporaryDir folder;
    static const QString path = folder.path();
    return path;
}

QString writeScratchFile(const QString& name, std::string_view bytes) {
    const QString path = scratchFolder() + '/' + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
    // Leaving the function destroys `file`, which flushes and closes it before the caller opens
    // the path.
    return path;
}

QString writeDocumentFile(const QString& name, Bytes bytes) {
    const bool gzip = bytes.size() >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b;
    return writeScratchFile(gzip ? name + ".gz" : name, textOf(bytes));
}

void clearScratchFolder() {
    QDir folder(scratchFolder());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString path = folder.filePath(name);
        if (QFileInfo(path).isDir()) {
            QDir(path).removeRecursively();
        } else {
            QFile::remove(path);
        }
    }
}

QString writePackage(const QString& name, std::string_view bytes, std::initializer_list<const char*> entryNames) {
    constexpr std::string_view kMark = "PARTS\n";
    constexpr std::string_view kSeparator = "\n@@\n";
    if (!bytes.starts_with(kMark)) return writeScratchFile(name, bytes);
    bytes.remove_prefix(kMark.size());
    const QString path = scratchFolder() + '/' + name;
    const auto package = ZipWriter::create(path, path);
    if (!package) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
    for (const char* entry : entryNames) {
        const std::size_t end = bytes.find(kSeparator);
        if (failed(package->addEntry(entry, kNewEntryInfo, bytes.substr(0, end)))) std::abort();
        // The last part has no separator after it and ends the loop here; going on would wrap npos
        // + 4 round to 3. "A\n@@\nB" with three names makes two entries, and parts beyond the
        // names are dropped.
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + kSeparator.size());
    }
    if (failed(package->close())) std::abort();
    return path;
}

TwoParts splitInput(Bytes bytes) {
    const std::string_view all = textOf(bytes);
    if (all.size() < 4) return {all, {}};
    std::uint32_t length = 0;
    // Goes from the highest byte down, so 02 00 00 00 gives 2, and "abc" after it splits into "ab"
    // and "c". The views point into the input and copy nothing.
    for (int i = 3; i >= 0; --i) length = length << 8 | bytes[static_cast<std::size_t>(i)];
    const std::string_view rest = all.substr(4);
    const std::size_t cut = std::min<std::size_t>(length, rest.size());
    return {rest.substr(0, cut), rest.substr(cut)};
}

// Members are destroyed in reverse order, so the catalog goes before the stream that it was loaded
// with.
struct FlowRunner::State {
    std::ostringstream printed;
    ActionCatalog catalog;
};

namespace {

ActionCatalog loadCatalog(std::ostream& printed) {
    auto catalog = ActionCatalog::load(printed);
    if (!catalog) {
        std::fprintf(stderr, "cannot load the plug-in: %s\n", qPrintable(catalog.reason()));
        std::abort();
    }
    return std::move(*catalog);
}

}  // namespace

FlowRunner::FlowRunner() {
    // The State must exist first, since the catalog is loaded with a reference to the stream
    // inside it.
    state_ = std::make_unique<State>();
    state_->catalog = loadCatalog(state_->printed);
}

FlowRunner::~FlowRunner() = default;

void FlowRunner::run(const std::string& actions) {
    const std::string document = "<flow version='3.03'>" + actions + "</flow>";
    auto flow = Flow::load(QByteArray::fromStdString(document), state_->catalog);
    if (!flow) {
        std::fprintf(stderr, "the flow does not load: %s\n%s\n", qPrintable(flow.reason()), document.c_str());
        std::abort();
    }
    (void)(*flow)->run();
    // Emptied after every run, or the text would pile up over many runs.
    state_->printed.str({});
}

}  // namespace brisvane::fuzz
