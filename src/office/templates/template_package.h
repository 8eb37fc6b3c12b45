#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "action/action.h"
#include "io/pending_file.h"
#include "io/zip_reader.h"
#include "office/zip/zip_writer.h"

namespace brisvane {

// The words with which a template writer reports what goes wrong with its packages. "%1" is the template, the
// output or the entry, as each says.
struct TemplateMessages {
    const char* cannotReadTemplate;  // %1: the template
    const char* cannotWriteOutput;   // %1: the output
    const char* sameFile;            // %1: the output
    const char* emptyTemplate;
    const char* cannotOpenPart;   // %1: the entry
    const char* cannotReadPart;   // %1: the entry
    const char* cannotWritePart;  // %1: the entry
    const char* cannotCopyRead;   // %1: the entry
    const char* cannotCopyWrite;  // %1: the entry
    const char* cannotCloseOutput;
    bool stopsRun = true;  // or only sets the action's error flag
};

// A copy of a template package in which some parts are rewritten. The copy is written under a temporary name and
// moved into place by `finish`; until then the output's old file, if any, stays as it was. Every failure is
// reported through the action as an error.
class TemplatePackage {
public:
    // Writes a rewritten part's new content, which `content` holds the old one of.
    using PartRewrite = std::function<Status(std::string_view content, ZipWriter& output)>;
    struct Rewrite {
        PartRewrite rewrite;  // none: the entry is copied as it is
        bool atEnd = false;   // written behind the new entries, for a part that lists them
    };
    // For an entry's name: how to rewrite it.
    using RewriteChoice = std::function<Rewrite(const std::string& name)>;

    // Null, after reporting, when the template cannot be read or the output cannot be made, or is the template.
    static std::unique_ptr<TemplatePackage> open(Action& action, const TemplateMessages& messages,
                                                 const QString& templateName, const QString& outputName);

    // Every entry of the template, in its order.
    Status copyEntries(const RewriteChoice& rewriteOf);
    // For entries that the template does not have.
    ZipWriter& output() { return *output_; }
    Status failToWrite(const std::string& entry);
    // Writes the parts held for the end, completes the package and moves it into place.
    Status finish();

private:
    TemplatePackage(Action& action, const TemplateMessages& messages, ZipReader source, QString outputName)
        : action_(action),
          messages_(messages),
          source_(std::move(source)),
          pending_(*action.globalParameters(), outputName) {}

    struct HeldPart {
        ZipReader::Entry entry;
        std::string content;
        PartRewrite rewrite;
    };

    Status fail(const QString& message);
    Status rewritePart(const Rewrite& rewrite);
    Status writePart(const ZipReader::Entry& entry, std::string_view content, const PartRewrite& rewrite);
    Status copyEntry();

    Action& action_;
    const TemplateMessages& messages_;
    ZipReader source_;
    PendingFile pending_;
    std::unique_ptr<ZipWriter> output_;
    QString templateName_;
    std::vector<HeldPart> heldParts_;
};

// Whether a path ends with a suffix, in any letter case.
bool hasSuffixIgnoringCase(const QString& path, const char* suffix);

}  // namespace brisvane
