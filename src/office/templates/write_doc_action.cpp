/*
 * Fills a Word or PowerPoint template once per row. `begin` resolves the columns and builds the
 * marker tables, and `write` then copies the template while the rewrites replace markers in the
 * text and relationship parts. Rewriting relationships collects the pictures to embed in
 * `pictures_`, `addPictures` stores their files, and the content types, held back until then,
 * declare them. A picture's place in `pictures_` gives its number in all three steps, so the list
 * must not be reordered or shortened in between.
 */
#include "office/templates/write_doc_action.h"

#include <array>
#include <string_view>
#include <utility>

#include "action/settings.h"
#include "common/ascii.h"
#include "common/message.h"
#include "core/xml_values.h"
#include "io/readable_file.h"
#include "office/templates/markup_text.h"

namespace brisvane {
namespace {

// `stopsRun` keeps its default of true, so a package that fails stops the whole run.
constexpr TemplateMessages kMessages{
    .cannotReadTemplate = "\nERROR: cannot read Report Template file %1\n",
    .cannotWriteOutput = "\nERROR: Cannot write Ouput file '%1'.\n",
    .sameFile = "\nERROR: the output file '%1' is the template itself.\n",
    .emptyTemplate = "\nERROR: template file is empty.\n",
    .cannotOpenPart = "\nERROR: problem reading '%1' in the template file(1)\n",
    .cannotReadPart = "\nERROR: problem reading '%1' in the template file(2)\n",
    .cannotWritePart = "\nERROR: problem writing the output file (3)\n",
    .cannotCopyRead = "\nERROR: cannot open file '%1' in the zipfile for read",
    .cannotCopyWrite = "\nERROR: cannot open file '%1' in the zipfile for write",
    .cannotCloseOutput = "\nERROR: problem closing the output file\n",
};

// Ends the current Word text element and begins another in the same run, so the formatting stays
// while the new element keeps its blanks.
constexpr std::string_view kPreserveAgain = "</w:t><w:t xml:space=\"preserve\">";

// Without a "text" child, the node itself is read as the list of text columns and there are no
// pictures. An "image" list is looked for only beside a "text" one, which is why `saveSettings`
// writes both as soon as either has a name.
WriteDocSettings loadDocSettings(const XMLNode& node) {
    WriteDocSettings settings = loadSettings<WriteDocSettings>(node);
    const XMLNode text = node.getChildNode("text");
    if (text.isEmpty()) {
        settings.text = fromXMLSL(node);
    } else {
        settings.text = fromXMLSL(text);
        settings.image = fromXMLSL(node.getChildNode("image"));
    }
    return settings;
}

// The element that holds a marker, as far as the value that replaces it cares.
struct MarkerPlace {
    bool inText = false;     // a text element of the part's kind
    bool preserves = false;  // which keeps its blanks
    bool plainTag = false;   // written without attributes
    std::size_t open = 0;    // where its start tag begins
    std::size_t content = 0;
};

// Looks back from the marker to the nearest '<' and takes the tag found there. In "<w:t>Hi
// %n%</w:t>" that is "<w:t>", so the marker is in text. If the tag closes behind the position, the
// marker stands inside the tag itself, as in an attribute, and the default place is returned.
MarkerPlace placeOf(std::string_view part, std::size_t position, std::string_view textTag) {
    MarkerPlace place;
    const std::size_t open = part.rfind('<', position);
    if (open == std::string_view::npos) return place;
    const std::size_t close = part.find('>', open);
    if (close == std::string_view::npos || close > position) return place;
    const std::string_view tag = part.substr(open, close + 1 - open);
    // The character behind the name tells "<w:t>" from "<w:tab>" or "<w:tbl>". Indexing it is
    // within bounds: the tag ends with '>', which `textTag` does not contain, so a tag that starts
    // with `textTag` is longer.
    if (!tag.starts_with(textTag) || (tag[textTag.size()] != ' ' && tag[textTag.size()] != '>')) return place;
    place.inText = true;
    place.preserves = tag.find("xml:space=\"preserve\"") != std::string_view::npos;
    // "<w:t>" has 5 characters, one more than "<w:t". Only such a tag can be swapped for another
    // without losing attributes.
    place.plainTag = tag.size() == textTag.size() + 1;
    place.open = open;
    place.content = close + 1;
    return place;
}

// Expects the extension in lower case and without its dot.
std::string contentTypeOf(const std::string& extension) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {"jpeg", "image/jpeg"}, {"jpg", "image/jpeg"},    {"png", "image/png"},   {"gif", "image/gif"},
        {"bmp", "image/bmp"},   {"tif", "image/tiff"},    {"tiff", "image/tiff"}, {"emf", "image/x-emf"},
        {"wmf", "image/x-wmf"}, {"svg", "image/svg+xml"}, {"webp", "image/webp"},
    };
    for (const auto& [name, type] : kTypes)
        if (extension == name) return type;
    return "application/octet-stream";
}

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = asciiLower(c);
    return lower;
}

}  // namespace

// Gives the extension with its dot and in its own letter case, or an empty string. "a/b.PNG" gives
// ".PNG", while "b.p-g" gives nothing because of the hyphen. Since only ASCII letters and digits
// get through, the result needs no escaping in the markup and entry names it is put into.
std::string pictureExtension(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QStringView name = QStringView(path).mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A name without a dot, one whose only dot comes first, such as ".png", and one that ends in a
    // dot have no extension.
    if (dot <= 0 || dot + 1 == name.size()) return {};
    std::string extension = ".";
    for (const QChar c : name.mid(dot + 1)) {
        const char16_t unit = c.unicode();
        if (!isAsciiLetter(unit) && !isDigit(unit)) return {};
        extension += static_cast<char>(unit);
    }
    // Only the lower-case form is changed; ".JPG" stays and gets a content type of its own.
    return extension == ".jpg" ? ".jpeg" : extension;
}

QString linkedPictureTarget(QString path) {
    path.replace(u'\\', u'/');
    if (path.size() > 2 && path[1] == u':') {
        path.replace(u' ', QLatin1String("%20"));
        path.prepend(QLatin1String("file:///"));
    }
    return path;
}

WriteDocAction::WriteDocAction(const XMLNode& node, GlobalParameters* parameters)
    : RowWriterAction(node, parameters), settings_(loadDocSettings(node)) {}

void WriteDocAction::saveSettings(QTextStream& out, const QString& hostText) const {
    saveAI(out, hostText, settings_.image.isEmpty() ? 2.43 : 2.44);
    saveAttributes(out, settings_, globalParameters());
    if (settings_.text.isEmpty() && settings_.image.isEmpty()) {
        out << "/>\n";
        return;
    }
    out << ">\n<text>";
    toXML(settings_.text, out);
    out << "</text>\n<image>";
    toXML(settings_.image, out);
    out << "</image>\n</writeDoc>\n";
}

std::optional<int> WriteDocAction::requireColumn(const OneRow& row, const QString& name) {
    const int column = row.getIndexOfColumn(name);
    if (column >= 0) return column;
    abortRun("\nERROR: cannot find column '" + name + "' on input pin\n");
    return std::nullopt;
}

// A marker's number is its index in the settings list and in the column vector alike. One marker
// may have several spellings in the markup, and `markerOf` leads from a spelling back to that
// number.
Status WriteDocAction::begin(const OneRow& row) {
    for (const QString& name : settings_.text) {
        const auto column = requireColumn(row, name);
        if (!column) return Status::Failed;
        textColumns_.push_back(*column);
        textMarkers_.add(static_cast<int>(textColumns_.size()) - 1,
                         markupSpellings(u"%" + name.toStdU16String() + u"%"));
    }
    for (const QString& name : settings_.image) {
        const auto column = requireColumn(row, name);
        if (!column) return Status::Failed;
        imageColumns_.push_back(*column);
        imageMarkers_.add(static_cast<int>(imageColumns_.size()) - 1, markupSpellings(name.toStdU16String()));
    }
    const auto templateColumn = requireColumn(row, settings_.templateColumn);
    if (!templateColumn) return Status::Failed;
    const auto outputColumn = requireColumn(row, settings_.output);
    if (!outputColumn) return Status::Failed;
    templateColumn_ = *templateColumn;
    outputColumn_ = *outputColumn;
    // The text and the relationship passes share this heap, so it is sized for the larger of the
    // two sets of spellings.
    heap_.emplace(static_cast<int>(std::max(textMarkers_.texts.size(), imageMarkers_.texts.size())));
    return Status::Ok;
}

Status WriteDocAction::write(const OneRow& row) {
    const QString templateName = expandFile(row.col(templateColumn_));
    const QString outputName = expandFile(row.col(outputColumn_));
    outputName_ = outputName;
    // Any name that does not end in ".docx" is treated as a presentation.
    kind_ = hasSuffixIgnoringCase(templateName, ".docx") ? Kind::Word : Kind::Slides;
    pictures_.clear();

    const auto package = TemplatePackage::open(*this, kMessages, templateName, outputName);
    if (!package) return Status::Failed;
    // The content types wait for `finish`, because the pictures they must declare are known only
    // once all relationship parts have been rewritten and may come later in the template. The
    // rewrites hold `row` by reference, which is sound as the package does not outlive this call.
    if (failed(package->copyEntries([&](const std::string& entry) {
            return TemplatePackage::Rewrite{rewriteOf(entry, row), entry == "[Content_Types].xml"};
        })))
        return Status::Failed;
    if (failed(addPictures(*package))) return Status::Failed;
    return package->finish();
}

// An empty result has the entry copied as it is. That also covers text and relationship parts when
// no column of their kind is set, and markers in other parts, such as Word headers, stay as they
// are.
TemplatePackage::PartRewrite WriteDocAction::rewriteOf(const std::string& entry, const OneRow& row) {
    const bool word = kind_ == Kind::Word;
    const bool textPart = word ? entry == "word/document.xml" : entry.starts_with("ppt/slides/slide");
    const bool relationships =
        word ? entry == "word/_rels/document.xml.rels" : entry.starts_with("ppt/slides/_rels/slide");
    if (!textColumns_.empty() && textPart)
        return [this, &row](std::string_view part, ZipWriter& output) { return rewriteText(part, output, row); };
    if (!imageColumns_.empty() && relationships) {
        return
            [this, &row](std::string_view part, ZipWriter& output) { return rewriteRelationships(part, output, row); };
    }
    if (entry == "[Content_Types].xml")
        return [this](std::string_view part, ZipWriter& output) { return rewriteContentTypes(part, output); };
    return {};
}

// Converts each value at most once per part and context. Text elements have a cache of their own
// because a Word line break can be written only there; elsewhere in a Word part no break form is
// set. The returned reference holds until `rewriteText` resets the caches for the next part.
const WriteDocAction::TextValue& WriteDocAction::textValue(const OneRow& row, int marker, bool inText) {
    auto& cache = (inText ? textValues_ : otherValues_)[static_cast<std::size_t>(marker)];
    if (cache) return *cache;
    OneRow::NumberText scratch;
    // A column without a value counts as empty text, so its marker disappears.
    const std::u16string_view text = row.col(textColumns_[static_cast<std::size_t>(marker)], scratch).value_or(u"");
    LineBreaks breaks;
    if (kind_ == Kind::Slides) {
        breaks = {.crLf = false, .backslashN = settings_.processLF, .form = "\r"};
    } else if (inText) {
        breaks = {.crLf = settings_.processCR, .backslashN = settings_.processLF, .form = kWordBreak};
    }
    cache.emplace();
    if (appendMarkupText(cache->markup, text, breaks, true)) sayReplaced();
    // In Word text, blanks at the value's ends, and before or behind a break, need an element that keeps them.
    cache->needsPreserve =
        kind_ == Kind::Word && inText && (hasOuterBlanks(text) || cache->markup.find(kWordBreak) != std::string::npos);
    return *cache;
}

// A value whose blanks would be lost takes the start tag of its text element along, to make it preserve them; when
// that tag has been written already, the element is closed and opened again around the value.
Status WriteDocAction::rewriteText(std::string_view part, ZipWriter& output, const OneRow& row) {
    textValues_.assign(textColumns_.size(), std::nullopt);
    otherValues_.assign(textColumns_.size(), std::nullopt);
    const std::string_view textTag = kind_ == Kind::Word ? "<w:t" : "<a:t";
    // `spanOf` sets this and `writeReplacement` reads it, so the two must be called in turn for
    // each marker.
    MarkerPlace place;
    const MarkerRules rules{
        .spanOf = [&](std::size_t position, int spelling, std::size_t copied) -> std::optional<MarkerSpan> {
            place = placeOf(part, position, textTag);
            const std::size_t end = position + textMarkers_.length(spelling);
            // The tag can be taken along only while nothing from it onward has been written, which
            // `copied` tells. With two markers in one element, the second finds the tag already
            // gone and goes the other way, through `kPreserveAgain`.
            const bool takeTag = place.inText && !place.preserves && place.plainTag && place.open >= copied &&
                                 textValue(row, textMarkers_.markerOf(spelling), true).needsPreserve;
            return MarkerSpan{takeTag ? place.open : position, end};
        },
        .writeReplacement =
            [&](int spelling, const MarkerSpan& span) {
                const TextValue& value = textValue(row, textMarkers_.markerOf(spelling), place.inText);
                const std::size_t position = span.end - textMarkers_.length(spelling);
                // `needsPreserve` is set for Word text only, so slides and markers outside text
                // elements leave here and never receive "w:t" tags.
                if (!value.needsPreserve || place.preserves) return output.write(value.markup);
                const bool tookTag = span.begin < position;
                const std::string_view before =
                    tookTag ? part.substr(place.content, position - place.content) : std::string_view();
                // With the value " A", "<w:t>Hi %n%!</w:t>" becomes an element with "Hi  A" and a
                // second one with "!", both preserving. The second is opened here and closed by
                // the template's own end tag, which is copied later.
                return okIf(!failed(output.write(tookTag ? "<w:t xml:space=\"preserve\">" : kPreserveAgain)) &&
                            !failed(output.write(before)) && !failed(output.write(value.markup)) &&
                            !failed(output.write(kPreserveAgain)));
            },
        .write = [&output](std::string_view piece) { return output.write(piece); },
    };
    return replaceMarkers(part, textMarkers_.texts, *heap_, rules);
}

const QString& WriteDocAction::imagePath(const OneRow& row, int marker) {
    auto& path = imagePaths_[static_cast<std::size_t>(marker)];
    if (!path) path = expandFile(row.col(imageColumns_[static_cast<std::size_t>(marker)]));
    return *path;
}

Status WriteDocAction::rewriteRelationships(std::string_view part, ZipWriter& output, const OneRow& row) {
    imagePaths_.assign(imageColumns_.size(), std::nullopt);
    links_.assign(imageColumns_.size(), std::nullopt);
    // An occurrence replaces the attribute value that holds it, up to the end of its element.
    const MarkerRules rules{
        .spanOf = [part](std::size_t position, int, std::size_t) -> std::optional<MarkerSpan> {
            // The span runs from the '=' to just before the '>', so attributes behind the value
            // are dropped with it. Otherwise a TargetMode already there could appear twice in the
            // linked form.
            const std::size_t equals = part.rfind('=', position);
            const std::size_t end = part.find('>', position);
            if (equals == std::string_view::npos || end == std::string_view::npos) return std::nullopt;
            return MarkerSpan{equals, end};
        },
        .writeReplacement =
            [&](int spelling, const MarkerSpan& span) {
                const int marker = imageMarkers_.markerOf(spelling);
                // The element keeps its form: closed by itself, or by an end tag.
                const std::string_view close = part[span.end - 1] == '/' ? "\"/" : "\"";
                if (!settings_.inlineImg) {
                    auto& link = links_[static_cast<std::size_t>(marker)];
                    if (!link) {
                        link.emplace("=\"");
                        const std::u16string target = linkedPictureTarget(imagePath(row, marker)).toStdU16String();
                        if (appendMarkupText(*link, target, {}, true)) sayReplaced();
                        // The closing quote is left off on purpose: `close` supplies it, with the
                        // slash where the element had one.
                        link->append("\" TargetMode=\"External");
                    }
                    return okIf(!failed(output.write(*link)) && !failed(output.write(close)));
                }
                const QString& path = imagePath(row, marker);
                // Each occurrence adds a picture, even when the path repeats. The size after
                // adding is its number, from 1: if the second one is "x.jpg", a Word document gets
                // "media/__Kemo_img2.jpeg". Slides need "../" because targets are relative to the
                // folder of the part they belong to.
                pictures_.push_back({path, pictureExtension(path)});
                const std::string target = (kind_ == Kind::Word ? "=\"media/__Kemo_img" : "=\"../media/__Kemo_img") +
                                           std::to_string(pictures_.size()) + pictures_.back().extension;
                return okIf(!failed(output.write(target)) && !failed(output.write(close)));
            },
        .write = [&output](std::string_view piece) { return output.write(piece); },
    };
    return replaceMarkers(part, imageMarkers_.texts, *heap_, rules);
}

// Every stored picture needs a content type, by its extension or, without one, by its name.
Status WriteDocAction::rewriteContentTypes(std::string_view part, ZipWriter& output) const {
    // The additions go right behind the start tag of "Types"; a part without one is written
    // unchanged.
    const std::size_t types = part.find("<Types");
    const std::size_t opened = types == std::string_view::npos ? types : part.find('>', types);
    if (opened == std::string_view::npos) return output.write(part);
    // Extensions are matched without regard to letter case, so an existing "PNG" entry counts as
    // "png". This copy serves for searching only, and the output is cut from the original.
    const std::string lowerPart = lowerAscii(part);

    std::string added;
    std::vector<std::string> extensions = {"jpeg", "png"};
    for (const Picture& picture : pictures_)
        if (!picture.extension.empty()) extensions.push_back(lowerAscii(picture.extension.substr(1)));
    // Skips an extension that occurred earlier in the list or is declared by the template. With
    // pictures ".PNG" and ".gif" the list is jpeg, png, png, gif; if the template declares jpeg,
    // one png and one gif are added.
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        const std::string& extension = extensions[i];
        if (std::find(extensions.begin(), extensions.begin() + static_cast<std::ptrdiff_t>(i), extension) !=
                extensions.begin() + static_cast<std::ptrdiff_t>(i) ||
            lowerPart.find("extension=\"" + extension + "\"") != std::string::npos)
            continue;
        added += "<Default Extension=\"" + extension + "\" ContentType=\"" + contentTypeOf(extension) + "\"/>";
    }
    const char* const folder = kind_ == Kind::Word ? "/word/media/__Kemo_img" : "/ppt/media/__Kemo_img";
    // A picture without an extension cannot be covered by a default, so it is declared by its full
    // part name, which must match the entry that `addPictures` writes.
    for (std::size_t n = 1; n <= pictures_.size(); ++n) {
        if (pictures_[n - 1].extension.empty())
            added += "<Override PartName=\"" + (folder + std::to_string(n)) +
                     "\" ContentType=\"application/octet-stream\"/>";
    }
    return okIf(!failed(output.write(part.substr(0, opened + 1))) && !failed(output.write(added)) &&
                !failed(output.write(part.substr(opened + 1))));
}

// Must run after `copyEntries`, which fills `pictures_`, and before `finish`, which closes the
// archive. The entry names are built again from number and extension and must equal the targets
// written into the relationships.
Status WriteDocAction::addPictures(TemplatePackage& package) {
    ZipWriter& output = package.output();
    std::vector<char> chunk(1 << 20);
    for (std::size_t n = 1; n <= pictures_.size(); ++n) {
        const Picture& picture = pictures_[n - 1];
        const std::string entry = (kind_ == Kind::Word ? "word/media/__Kemo_img" : "ppt/media/__Kemo_img") +
                                  std::to_string(n) + picture.extension;
        // The file is opened before its entry, so a missing picture is reported by its path with
        // no entry begun.
        ReadableFileHandle file;
        if (failed(file.open(picture.path, ReadableFileHandle::Access::Sequential)))
            return fail(formatMessage("\nERROR: cannot open the file '%1'\n", picture.path));
        if (failed(output.openEntry(entry, kNewEntryInfo)))
            return fail("\nERROR: problem writing the output file(5)\n");
        for (;;) {
            const auto count = file->read(chunk);
            if (!count) return fail(formatMessage("\nERROR: cannot read the file '%1'\n", picture.path));
            // A read of zero bytes marks the end of the file, so an empty file gives an empty
            // entry.
            if (*count == 0) break;
            if (failed(output.write({chunk.data(), *count})))
                return fail("\nERROR: problem writing the output file(6)\n");
        }
        if (failed(output.closeEntry())) return fail("\nERROR: problem writing the output file(6)\n");
    }
    return Status::Ok;
}

void WriteDocAction::sayReplaced() {
    // The flag is set by the first call and cleared in `release`, so the warning names only the
    // first document concerned.
    if (std::exchange(replacedSaid_, true)) return;
    warn(
        formatMessage("\nWARNING writing to file '%1': some values hold characters that XML cannot hold; each is "
                      "written as U+FFFD\n",
                      outputName_));
}

// Brings back the state that `begin` expects: it appends to the marker tables and column lists, so
// leftovers would shift the marker numbers of the next run.
void WriteDocAction::release() {
    replacedSaid_ = false;
    textMarkers_.clear();
    imageMarkers_.clear();
    textColumns_.clear();
    imageColumns_.clear();
    heap_.reset();
    pictures_.clear();
    textValues_.clear();
    otherValues_.clear();
    imagePaths_.clear();
    links_.clear();
}

}  // namespace brisvane
