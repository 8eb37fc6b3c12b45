#pragma once

#include <QByteArray>
#include <QtPlugin>

#include <cstdint>

// What the KemoHDFS plug-in offers. Paths are UTF-8, without "hdfs:". An int answer is 0 on success unless it is a
// count. A connection and its files belong to one caller at a time.
class KemoHDFSPluginInterface {
public:
    struct Connection;
    struct File;

    struct Entry {
        enum class Kind : int { File = 'F', Folder = 'D' };

        Kind kind;
        const char* name;
        const Entry* next;
    };

    virtual ~KemoHDFSPluginInterface() = default;

    virtual int init() = 0;
    // Null on failure, like the two that open files.
    virtual Connection* connect() = 0;
    virtual void disconnect(Connection* connection) = 0;
    // The path may be followed by '|' and options.
    virtual File* openRead(Connection* connection, const QByteArray& path) = 0;
    virtual File* openWrite(Connection* connection, const QByteArray& path, int permissions, std::uint16_t replication,
                            std::int64_t blockSize) = 0;
    virtual int exists(Connection* connection, const QByteArray& path, bool& found, bool& isFolder) = 0;
    // A count above 0 comes with a list to be freed. It is negative when the folder cannot be read.
    virtual const Entry* list(Connection* connection, const QByteArray& folder, int& count) = 0;
    // Never replaces a file.
    virtual int rename(Connection* connection, const QByteArray& from, const QByteArray& to) = 0;
    // Succeeds when there is no such file.
    virtual int remove(Connection* connection, const QByteArray& path) = 0;
    virtual void freeList(const Entry* first) = 0;

    virtual void closeRead(File* file) = 0;
    virtual int seek(File* file, std::int64_t position) = 0;
    virtual std::int64_t size(File* file) = 0;
    virtual std::int64_t tell(File* file) = 0;
    // The number of bytes read, negative on failure.
    virtual int read(File* file, char* buffer, int count) = 0;

    virtual void closeWrite(File* file) = 0;
    // Writes the last bytes and completes the file. True means failure.
    virtual bool writeFinal(File* file, const char* bytes, std::int64_t count) = 0;
    // Takes all of the bytes or none.
    virtual int write(File* file, const char* bytes, std::int64_t count) = 0;
};

#define KEMO_HDFS_PLUGIN_IID "KemoHDFSPluginInterface/1.0"
Q_DECLARE_INTERFACE(KemoHDFSPluginInterface, KEMO_HDFS_PLUGIN_IID)
