/*
 * Loads unrar.so from the program's own folder on the first request and hands out a table of its
 * functions. One static object holds the module handle, the table and a mutex, so callers on
 * different threads share a single load. The load counts once all five functions have been found;
 * until then the caller gets null.
 */
#include "io/unrar_library.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QFile>

#include <mutex>
#include <utility>

#include "core/main_ui.h"

namespace brisvane {
namespace {

class LoadedModule {
public:
    LoadedModule() = default;
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule() { unload(); }

    const UnrarLibrary* load() {
        const std::lock_guard lock(mutex_);
        // The table is not written again once loaded_ is set, so the pointer handed out can be
        // used without the lock.
        if (loaded_) return &functions_;
        const QByteArray path = QFile::encodeName(QCoreApplication::applicationDirPath() + "/unrar.so");
        library_ = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!library_) {
            MainUI::addLog(LogLevel::Error, "ERROR: unable to load unrar.dll");
            return nullptr;
        }
        functions_ = {
            find<RAROpenArchiveFunction>("RAROpenArchive"),   find<RARCloseArchiveFunction>("RARCloseArchive"),
            find<RARReadHeaderExFunction>("RARReadHeaderEx"), find<RARProcessFileFunction>("RARProcessFile"),
            find<RARSetCallbackFunction>("RARSetCallback"),
        };
        if (!functions_.openArchive || !functions_.closeArchive || !functions_.readHeaderEx ||
            !functions_.processFile || !functions_.setCallback) {
            MainUI::addLog(LogLevel::Error, "ERROR: unable to link unrar.dll functions");
            // Closes the handle and nulls it, so that the next call opens the module afresh
            // instead of overwriting an open handle.
            unload();
            return nullptr;
        }
        loaded_ = true;
        return &functions_;
    }

private:
    template <class Function>
    Function find(const char* name) {
        return reinterpret_cast<Function>(::dlsym(library_, name));
    }

    void unload() {
        if (library_) ::dlclose(std::exchange(library_, nullptr));
    }

    std::mutex mutex_;
    void* library_ = nullptr;
    UnrarLibrary functions_{};
    bool loaded_ = false;
};

LoadedModule module;

}  // namespace

const UnrarLibrary* loadRarLibraries() { return module.load(); }

}  // namespace brisvane
