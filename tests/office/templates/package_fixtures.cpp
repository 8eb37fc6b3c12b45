/*
 * Builds small Word and PowerPoint packages for the tests and reads packages back through other
 * programs. A package starts either as literal XML, where wordParts or slideParts gives the
 * entries and makePackage zips them with ZipWriter, or as a python-docx document, which
 * LibreOffice may save again and patchWordDocument may edit. The readers run a Python script or
 * LibreOffice in a shell and return what it prints, so a test compares plain text with what an
 * independent reader sees. Functions share no state but the files on disk, so a file must be made
 * before it is patched or read.
 */
#include "office/templates/package_fixtures.h"

#include <gtest/gtest.h>

#include "office/zip/zip_writer.h"
#include "support/shell.h"

namespace brisvane {
namespace {

// Only the opening of a relationships part: whoever uses it appends the relationships and then
// "</Relationships>", or the part is not well-formed.
const std::string kRelationshipsHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";

// Every XML part must parse; then the script's own lines follow.
std::string python(const std::string& file, const std::string& script) {
    // The whole script stands between single quotes in the shell command, so a script passed here
    // must not hold a single quote. The file name is appended without quotes and must be one plain
    // shell word. testzip reads every entry and checks its CRC. The open archive stays in "z" for
    // the script that follows.
    return outputOf(
        "/usr/bin/python3 -c '\nimport sys, zipfile, xml.dom.minidom as dom\nz = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for n in z.namelist():\n    if n.endswith((\".xml\", \".rels\")): dom.parseString(z.read(n))\n" +
        script + "' " + file);
}

std::string quoted(const std::string& text) {
    // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
    // quote is added and the string is opened again: it's becomes 'it'\''s'. Everything else
    // stands for itself.
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Calls LibreOffice once for all the files, with a profile of its own.
std::string libreOffice(const std::string& conversion, const std::vector<std::string>& files, const std::string& then) {
    // Starts with a space before each name, so that the list can follow "--outdir $out" directly.
    std::string names;
    for (const std::string& file : files) names += " " + quoted(file);
    // A separate profile keeps the call independent of a LibreOffice that is already running or of
    // the user's settings. The converter's own output is thrown away, so the result is what "then"
    // prints. "then" runs in the same shell, can use $out, and must read or move the converted
    // files itself, because the trap deletes both folders when the shell ends.
    return outputOf(
        "profile=$(mktemp -d); out=$(mktemp -d); trap 'rm -rf $profile $out' EXIT; "
        "soffice -env:UserInstallation=file://$profile --headless --convert-to " +
        quoted(conversion) + " --outdir $out" + names + " >/dev/null 2>&1; " + then);
}

}  // namespace

// The paragraphs travel as shell arguments, quoted one by one, so they may hold spaces, quotes and
// markup characters; python-docx does the XML escaping. With `resaved`, LibreOffice converts the
// file into its output folder and the result is moved over the original path.
void makeWordDocument(const std::string& file, const std::vector<std::string>& paragraphs, bool resaved) {
    std::string texts;
    for (const std::string& text : paragraphs) texts += " " + quoted(text);
    // With "-" Python reads its program from standard input, so this script is not bound by shell
    // quoting. sys.argv[1] is the file and the texts begin at sys.argv[2].
    outputOf("/usr/bin/python3 - " + quoted(file) + texts,
             "import sys, docx\nd = docx.Document()\nfor text in sys.argv[2:]: d.add_paragraph(text)\n"
             "d.save(sys.argv[1])\n");
    if (resaved) libreOffice("docx:MS Word 2007 XML", {file}, "mv $out/*.docx " + quoted(file));
}

void patchWordDocument(const std::string& file, const std::string& pattern, const std::string& replacement) {
    // All entries are read into memory first, since opening the same path with "w" empties it.
    // Passing the old info to writestr keeps an entry's name, date and compression. re.subn
    // replaces every match, so a pattern that fits two runs changes both, and the replacement may
    // use groups such as \1.
    outputOf("/usr/bin/python3 - " + quoted(file) + " " + quoted(pattern) + " " + quoted(replacement),
             "import sys, re, zipfile\n"
             "with zipfile.ZipFile(sys.argv[1]) as z: entries = [(i, z.read(i.filename)) for i in z.infolist()]\n"
             "with zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_DEFLATED) as z:\n"
             "    for info, data in entries:\n"
             "        if info.filename == \"word/document.xml\":\n"
             "            text, n = re.subn(sys.argv[2], sys.argv[3], data.decode(), flags=re.S)\n"
             "            assert n > 0, \"no match\"\n"
             "            data = text.encode()\n"
             "        z.writestr(info, data)\n");
}

// Returns void because the ASSERT macros leave the function with a plain return. They end this
// function but not the calling test.
void makePackage(const std::string& file, const Parts& parts) {
    const auto zip = ZipWriter::create(QString::fromStdString(file), QString::fromStdString(file));
    ASSERT_TRUE(zip);
    ZipEntryInfo info;
    // The high half is the DOS date and the low half the time: 0x5A21 is year 45 after 1980, month
    // 1, day 1, at 00:00:00. CopiesATemplateWithoutMarkers expects it as 20250101.000000.
    info.file.dosDate = 0x5A210000;  // a date of 2025, kept by copies
    for (const auto& [name, content] : parts) ASSERT_FALSE(failed(zip->addEntry(name, info, content)));
    ASSERT_FALSE(failed(zip->close()));
}

// The body, relationships and styles are pasted in as markup, so the caller must escape text and
// close its elements.
Parts wordParts(const std::string& body, const std::string& relationships, const std::string& styles) {
    const std::string main = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
    const std::string stylesType = "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml";
    const std::string stylesRelationship =
        "<Relationship Id=\"rIdStyles\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "styles\" Target=\"styles.xml\"/>";
    // A styles part needs three things that go together: the Override here, the relationship from
    // the document and the part itself. Each hangs on the same test of `styles`, so that none
    // points at a part that is not there.
    Parts parts = {
        {"[Content_Types].xml",
         kContentTypesHead +
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
             "ContentType=\"" +
             main + "\"/>" +
             (styles.empty() ? "" : "<Override PartName=\"/word/styles.xml\" ContentType=\"" + stylesType + "\"/>") +
             "</Types>"},
        {"_rels/.rels", kRelationshipsHead +
                            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                            "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
        {"word/document.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
         "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" +
             body + "</w:body></w:document>"},
        {"word/_rels/document.xml.rels",
         kRelationshipsHead + relationships + (styles.empty() ? "" : stylesRelationship) + "</Relationships>"},
    };
    if (!styles.empty()) {
        parts.push_back({"word/styles.xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles "
                         "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
                             styles + "</w:styles>"});
    }
    return parts;
}

// Holds content types, slides and their relationships but no presentation part, so tests look at
// single entries with entryOf instead of opening it as a presentation.
Parts slideParts(const std::vector<std::string>& slides, const std::string& relationships) {
    Parts parts = {{"[Content_Types].xml",
                    kContentTypesHead + "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"}};
    // Slide parts are numbered from 1 while the vector counts from 0: slides[0] becomes
    // slide1.xml.
    for (std::size_t i = 1; i <= slides.size(); ++i) {
        const std::string n = std::to_string(i);
        parts.push_back({"ppt/slides/slide" + n + ".xml",
                         "<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">" +
                             slides[i - 1] + "</p:sld>"});
        parts.push_back(
            {"ppt/slides/_rels/slide" + n + ".xml.rels", kRelationshipsHead + relationships + "</Relationships>"});
    }
    return parts;
}

std::string wordTextOf(const std::string& file) {
    // iter goes through all depths, so paragraphs inside table cells are printed too. An element
    // without text has None as its text, hence the `or ""`.
    return python(file,
                  "W = \"{http://schemas.openxmlformats.org/wordprocessingml/2006/main}\"\n"
                  "import xml.etree.ElementTree as ET\n"
                  "for p in ET.fromstring(z.read(\"word/document.xml\")).iter(W + \"p\"):\n"
                  "    line = \"\"\n"
                  "    for e in p.iter():\n"
                  "        if e.tag == W + \"t\": line += e.text or \"\"\n"
                  "        if e.tag == W + \"br\": line += \"|\"\n"
                  "    print(line)\n");
}

std::string docxBlocksOf(const std::string& file) {
    // Looks at the direct children of the body alone; a section's properties, for one, print
    // nothing.
    return python(
        file,
        "import docx\nfrom docx.table import Table\nfrom docx.text.paragraph import Paragraph\n"
        "d = docx.Document(sys.argv[1])\n"
        "for e in d.element.body:\n"
        "    if e.tag.endswith(\"}p\"): print(\"p \" + Paragraph(e, d).text.replace(\"\\n\", \"|\"))\n"
        "    if e.tag.endswith(\"}tbl\"):\n"
        "        t = Table(e, d)\n"
        "        print(\"table \" + str(t.style.name if t.style else None))\n"
        "        for r in t.rows: print(\"  \" + \" / \".join(c.text.replace(\"\\n\", \"|\") for c in r.cells))\n");
}

std::string wordBlocksOf(const std::string& file) {
    // Only "w:t" and "w:br" count as text, so a field's instruction in "w:instrText" is not shown.
    // Tables print without their style, which lets templates with different styles share one
    // expected text.
    return python(
        file,
        "import docx\nW = \"{http://schemas.openxmlformats.org/wordprocessingml/2006/main}\"\n"
        "def text(e): return \"\".join(\"|\" if t.tag == W + \"br\" else t.text or \"\" for t in e.iter() "
        "if t.tag in (W + \"t\", W + \"br\"))\n"
        "for e in docx.Document(sys.argv[1]).element.body:\n"
        "    if e.tag == W + \"p\": print(\"p \" + text(e))\n"
        "    if e.tag == W + \"tbl\":\n"
        "        print(\"table\")\n"
        "        for r in e.iter(W + \"tr\"): print(\"  \" + \" / \".join(text(c) for c in r.iter(W + \"tc\")))\n");
}

std::string libreOfficeTextOf(const std::vector<std::string>& files) {
    // The shell lists the files in the order of their names, not in that of the argument. sed
    // removes the UTF-8 byte order mark from the first line, which would otherwise stand before
    // the first word.
    return libreOffice("txt:Text (encoded):UTF8", files,
                       "for file in $out/*.txt; do echo \"== ${file##*/}\"; sed '1s/^\\xEF\\xBB\\xBF//' $file; done");
}

std::string entryOf(const std::string& file, const std::string& entry) {
    // Writes the bytes undecoded and adds no line end, so a test can compare binary parts and bare
    // carriage returns. The entry name goes into a Python string in double quotes and must not
    // hold one.
    return python(file, "sys.stdout.buffer.write(z.read(\"" + entry + "\"))\n");
}

std::string entriesOf(const std::string& file) { return python(file, "print(\"\\n\".join(z.namelist()))\n"); }

}  // namespace brisvane
