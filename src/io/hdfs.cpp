/*
 * Loads the HDFS plug-in once for the whole process and opens connections through it. The mutex
 * lets one thread at a time load and initialise it, and `loaded` is set only after init has
 * succeeded.
 */
#include "io/hdfs.h"

#include <QCoreApplication>
#include <QPluginLoader>

#include <mutex>

#include "core/main_ui.h"

namespace brisvane {

KemoHDFSPluginInterface* loadHdfsPlugin() {
    static std::mutex mutex;
    static KemoHDFSPluginInterface* loaded = nullptr;  // never unloaded

    const std::lock_guard lock(mutex);
    if (loaded) return loaded;
    // Destroying the loader does not unload the library, so the plug-in outlives this local
    // object.
    QPluginLoader loader(QCoreApplication::applicationDirPath() + "/KemoHDFS.so");
    auto* const plugin = qobject_cast<KemoHDFSPluginInterface*>(loader.instance());
    if (!plugin) {
        MainUI::addLog(LogLevel::Error, "Error loading 'KemoHDFS.dll'.\n");
    } else if (plugin->init() != 0) {
        MainUI::addLog(LogLevel::Error, "Error initializing 'KemoHDFS.dll'.\n");
    } else {
        loaded = plugin;
    }
    return loaded;
}

std::optional<HdfsConnection> hdfsConnect() {
    KemoHDFSPluginInterface* const plugin = loadHdfsPlugin();
    HdfsConnection::Handle* const handle = plugin ? plugin->connect() : nullptr;
    if (!handle) return std::nullopt;
    return HdfsConnection(*plugin, handle);
}

}  // namespace brisvane
