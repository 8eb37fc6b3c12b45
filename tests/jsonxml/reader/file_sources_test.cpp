#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "io/input_file.h"
#include "jsonxml/reader/read_json_action.h"
#include "jsonxml/reader/xml_file_source.h"
#include "markup/json_pull_parser.h"
#include "markup/xml_pull_parser.h"
#include "support/scratch_test.h"

namespace brisvane {
namespace {

// The pipe "in", whose writer sends one record and keeps the pipe open until the test is done with it (or half a
// minute has passed: then a reader that waits for more gets the end of the data).
class OpenPipe {
public:
    explicit OpenPipe(std::string record) {
        EXPECT_EQ(mkfifo("in", 0600), 0);
        writer_ = std::thread([this, record = std::move(record)] {
            const int fd = open("in", O_WRONLY);
            EXPECT_EQ(write(fd, record.data(), record.size()), static_cast<ssize_t>(record.size()));
            std::unique_lock lock(mutex_);
            done_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
            closed_ = true;
            close(fd);
        });
    }
    OpenPipe(const OpenPipe&) = delete;
    ~OpenPipe() {
        {
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        done_.notify_all();
        writer_.join();
    }

    bool closed() {
        const std::lock_guard lock(mutex_);
        return closed_;
    }

private:
    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool released_ = false;
    bool closed_ = false;
};

// The first text of the document, or what ended it.
std::string firstText(PullParser& parser) {
    for (;;) {
        const PullToken token = parser.nextToken();
        if (token == PullToken::Text) return QString::fromStdU16String(std::u16string(parser.text())).toStdString();
        if (token == PullToken::EndOfData || token == PullToken::Error) return "end";
    }
}

using FileSources = ScratchTest;

// A record of a few bytes is read while the writer keeps the pipe open: the guess of the encoding does not wait for
// more of them.
TEST_F(FileSources, GiveTheFirstRecordOfAPipeBeforeItsWriterCloses) {
    {
        OpenPipe pipe("<rows><row>1</row>");
        InputFile file("in");
        XMLFileSource source;
        source.setOptions({.encoding = "Auto"});
        source.setFile(&file);
        XMLPullParser parser(&source, 1 << 16);
        parser.setAutoDetectEncoding(false);
        (void)parser.setCharEncoding(CharEncoding::Utf16);
        EXPECT_EQ(firstText(parser), "1");
        EXPECT_FALSE(pipe.closed());
    }
    std::filesystem::remove("in");
    {
        OpenPipe pipe("{\"n\":1}\n");
        InputFile file("in");
        JsonFileSource source;
        source.setFile(&file);
        JSONPullParser parser(&source, 1 << 16);
        parser.setLinesAreDocuments(true);
        EXPECT_EQ(firstText(parser), "1");
        EXPECT_FALSE(pipe.closed());
    }
}

}  // namespace
}  // namespace brisvane
