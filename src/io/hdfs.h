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

// A file open for reading or for writing, and the connection that it was opened on: closing closes both, the file
// first, and closing twice does nothing.
class HdfsFile {
public:
    using File = KemoHDFSPluginInterface::File;
    enum class Mode { Read, Write };

    HdfsFile(HdfsConnection connection, File* file, Mode mode)
        : connection_(std::move(connection)), file_(file, Closer{&connection_->plugin(), mode}) {}

    KemoHDFSPluginInterface& plugin() const { return *file_.get_deleter().plugin; }
    // Null once closed.
    File* get() const { return file_.get(); }
    void close() {
        file_.reset();
        connection_.reset();
    }

private:
    struct Closer {
        KemoHDFSPluginInterface* plugin;
        Mode mode;
        void operator()(File* file) const { mode == Mode::Read ? plugin->closeRead(file) : plugin->closeWrite(file); }
    };

    std::optional<HdfsConnection> connection_;  // before the file, which is thus closed first
    std::unique_ptr<File, Closer> file_;
};

}  // namespace brisvane
