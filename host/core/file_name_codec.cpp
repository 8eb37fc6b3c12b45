#include "core/file_name_codec.h"

#include <QStringDecoder>

namespace brisvane {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;

std::size_t sequenceLength(unsigned char lead) { return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

}  // namespace

QString decodeFileName(std::string_view bytes) {
    QString name = QString::fromUtf8(bytes);
    if (name.toStdString() == bytes) return name;

    name.clear();
    while (!bytes.empty()) {
        const auto lead = static_cast<unsigned char>(bytes.front());
        const std::string_view sequence = bytes.substr(0, sequenceLength(lead));
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        const QString character = decoder.decode(sequence);
        const bool valid = !decoder.hasError() && !character.isEmpty();
        name += valid ? character : QString(QChar(kEscapeBase + lead));
        bytes.remove_prefix(valid ? sequence.size() : 1);
    }
    return name;
}

std::string encodeFileName(QStringView name) {
    if (name.contains(QChar::Null)) return {};
    std::string bytes;
    qsizetype done = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const int byte = name[i].unicode() - kEscapeBase;
        if (byte < 0x80 || byte > 0xFF || (i > 0 && name[i - 1].isHighSurrogate())) continue;
        bytes += name.mid(done, i - done).toUtf8().toStdString() + static_cast<char>(byte);
        done = i + 1;
    }
    return bytes + name.mid(done).toUtf8().toStdString();
}

}  // namespace brisvane
