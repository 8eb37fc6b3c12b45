#include "io/wildcards.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "core/file_name_codec.h"
#include "io/file_names.h"
#include "io/file_system.h"

namespace brisvane {
namespace {

namespace fs = std::filesystem;

// The last component of a specification.
class Pattern {
public:
    explicit Pattern(const QString& specification)
        : text_(specification.section('/', -1)), recursive_(text_.contains("**")) {
        text_ = text_.isEmpty() ? "*" : text_.replace("**", "*");
        QString glob = wellFormed(text_);
        if (isHdfsName(specification)) glob.replace(QRegularExpression(R"(\\([*?[]))"), "[\\1]");
        expression_ = QRegularExpression::fromWildcard(glob, Qt::CaseInsensitive);
    }

    const QString& text() const { return text_; }
    bool isRecursive() const { return recursive_; }
    bool matches(const QString& name) const {
        return expression_.isValid() && expression_.match(wellFormed(name)).hasMatch();
    }

private:
    // A regular expression refuses the lone surrogates that stand for a name's odd bytes.
    static QString wellFormed(const QString& name) { return QString::fromUtf8(name.toUtf8()); }

    QString text_;
    bool recursive_;
    QRegularExpression expression_;
};

// Lists a folder by its path from the top one: "", "x/", "x/y/".
using Lister = std::function<std::optional<FolderListing>(const QString& prefix)>;

// Depth first, a folder's own files before those of its sub-folders.
QStringList walk(const Pattern& pattern, const Lister& list) {
    QStringList names;
    for (QStringList queue{QString()}; !queue.isEmpty();) {
        const QString prefix = queue.takeFirst();
        const auto listing = list(prefix);
        if (!listing) {
            if (!prefix.isEmpty()) names << prefix + pattern.text();
            continue;
        }
        for (const QString& file : listing->files) {
            if (pattern.matches(file)) names << prefix + file;
        }
        if (!pattern.isRecursive()) break;
        for (auto folder = listing->folders.rbegin(); folder != listing->folders.rend(); ++folder) {
            queue.prepend(prefix + *folder + '/');
        }
    }
    return names;
}

QStringList matchOnHdfs(const QString& folder, const Pattern& pattern) {
    const auto connection = hdfsConnect();
    if (!connection) return {};
    return walk(pattern, [&](const QString& prefix) {
        auto listing = listHdfsDirectory(*connection, folder + prefix);
        if (listing) std::ranges::reverse(listing->folders);  // the folder listed last is visited first
        return listing;
    });
}

QStringList matchLocally(const QString& folder, const Pattern& pattern) {
    std::set<fs::path> visited;  // links can lead to a folder again, also in a circle
    QStringList names = walk(pattern, [&](const QString& prefix) -> std::optional<FolderListing> {
        std::error_code error;
        const fs::path real = fs::canonical(encodeFileName(folder + prefix), error);
        if (!error && !visited.insert(real).second) return FolderListing();
        auto listing = listLocalDirectory(folder + prefix);
        if (listing) listing->folders.removeIf([](const QString& name) { return name.startsWith('.'); });
        return listing;
    });
    if (!pattern.isRecursive()) std::ranges::stable_sort(names, {}, [](const QString& name) { return name.toLower(); });
    return names;
}

// With a closing slash.
QString absoluteFolder(const QString& folder) {
    std::error_code error;
    const fs::path absolute = fs::absolute(encodeFileName(folder.isEmpty() ? "." : folder), error);
    const QString clean = QDir::cleanPath(decodeFileName(absolute.native()));
    return error ? folder : clean.endsWith('/') ? clean : clean + '/';
}

}  // namespace

QStringList expandWildcards(const QString& specification, QString& folder) {
    folder.clear();
    const bool onHdfs = isHdfsName(specification.trimmed());
    const bool isLocalFolder = !onHdfs && specification.endsWith('/');
    if (!specification.contains('*') && !specification.contains('?') && !isLocalFolder) return {specification};

    const QString trimmed = specification.trimmed();
    const Pattern pattern(trimmed);
    const QString given = trimmed.left(trimmed.lastIndexOf('/') + 1);
    const QString top = onHdfs ? given : absoluteFolder(given);
    QStringList names = onHdfs ? matchOnHdfs(top, pattern) : matchLocally(top, pattern);
    // The whole name as given, folder and pattern, so that no file of another folder is opened in its place.
    if (names.isEmpty()) return {trimmed};
    folder = top;
    return names;
}

}  // namespace brisvane
