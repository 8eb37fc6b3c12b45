/*
 * Splits file names into path, HDFS options and extension, and encodes texts for use in them. An
 * HDFS name's options begin at its first '|', which pathEnd finds for the functions that need the
 * path alone; in a local name a '|' is an ordinary character and the path is the whole name.
 * Nothing here touches a file.
 */
#include "io/file_names.h"

#include <algorithm>
#include <array>

#include "common/utf.h"
#include "core/file_name_codec.h"

namespace brisvane {
namespace {

constexpr QStringView kHdfsPrefix = u"hdfs:";

qsizetype pathEnd(QStringView name) {
    const qsizetype bar = isHdfsName(name) ? name.indexOf('|') : -1;
    return bar < 0 ? name.size() : bar;
}

bool mayStandInName(char32_t codePoint) {
    const QChar::Category category = QChar::category(codePoint);
    return category != QChar::Other_Control && category != QChar::Other_Surrogate &&
           std::u32string_view(U"/\\|%").find(codePoint) == std::u32string_view::npos;
}

}  // namespace

bool isHdfsName(QStringView name) { return name.startsWith(kHdfsPrefix, Qt::CaseInsensitive); }

QByteArray hdfsPath(QStringView name) { return hdfsPathWithOptions(name.left(pathEnd(name))); }

QByteArray hdfsPathWithOptions(QStringView name) {
    return QByteArray::fromStdString(encodeFileName(name.mid(kHdfsPrefix.size())));
}

QString insertBeforeHdfsOptions(const QString& name, const QString& suffix) {
    return QString(name).insert(pathEnd(name), suffix);
}

qsizetype extensionStart(const QString& name) {
    const QStringView path = QStringView(name).left(pathEnd(name));
    const qsizetype dot = path.lastIndexOf('.');
    // A dot counts only behind the last separator: in "a.b/c" the dot at 1 comes before the '/' at
    // 3, so the answer is 5, the path's end.
    return dot > std::max(path.lastIndexOf('/'), path.lastIndexOf('\\')) ? dot : path.size();
}

QString encodeFileNamePiece(QStringView value) {
    // Dots alone are encoded because "." and ".." name folders; ".." becomes "%2E%2E".
    const bool onlyDots = value.count('.') == value.size();
    QString piece;
    for (std::u16string_view rest(value.utf16(), value.size()); !rest.empty();) {
        const char32_t codePoint = takeCodePoint(rest);
        if (!onlyDots && mayStandInName(codePoint)) {
            piece += QStringView(QChar::fromUcs4(codePoint));
        } else {
            // Each UTF-8 byte gets its own '%': U+0085 becomes "%C2%85".
            std::array<char, 4> bytes;
            const QByteArray utf8(bytes.data(), appendUtf8(bytes.data(), codePoint) - bytes.data());
            piece += '%' + utf8.toHex('%').toUpper();
        }
    }
    return piece;
}

}  // namespace brisvane
