#pragma once

#include <memory>
#include <optional>

#include "core/hdfs_plugin_interface.h"

namespace brisvane {

// Null, after a message, when the plug-in beside the program cannot be loaded; the next call tries again.
KemoHDFSPluginInterface* loadHdfsPlugin();

// An open connection, and the plug-in that serves it.
class HdfsConnection {
public:
    using Handle = KemoHDFSPluginInterface::Connection;

    HdfsConnection(KemoHDFSPluginInterface& plugin, Handle* handle) : handle_(handle, Disconnector{&plugin}) {}

    KemoHDFSPluginInterface& plugin() const { return *handle_.get_deleter().plugin; }
    Handle* handle() const { return handle_.get(); }

private:
    struct Disconnector {
        KemoHDFSPluginInterface* plugin;
        void operator()(Handle* handle) const { plugin->disconnect(handle); }
    };

    std::unique_ptr<Handle, Disconnector> handle_;
};

// Nothing on failure, which has been logged.
std::optional<HdfsConnection> hdfsConnect();

}  // namespace brisvane
