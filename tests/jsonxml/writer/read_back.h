#pragma once

#include <string>

#include "support/shell.h"

// What programs other than ours find in the files that the writers make, each as one line of compact JSON.
namespace brisvane {

// A strict parse: control characters and bytes that are not UTF-8 fail it.
inline std::string parsedJson(const std::string& file) {
    return outputOf("python3 - '" + file + "'", R"(
import json, sys
with open(sys.argv[1], encoding='utf-8') as f:
    print(json.dumps(json.load(f), separators=(',', ':')))
)");
}

// The tree as [tag, attributes, text, children], after xmllint and lxml have found the file well-formed, lxml also
// with namespaces.
inline std::string parsedXml(const std::string& file) {
    outputOf("xmllint --noout '" + file + "'");
    outputOf("/usr/bin/python3 -c 'import sys, lxml.etree as e; e.parse(sys.argv[1])' '" + file + "'");
    return outputOf("python3 - '" + file + "'", R"(
import json, sys, xml.etree.ElementTree as ET
def tree(e):
    return [e.tag, e.attrib, e.text, [tree(c) for c in e]]
print(json.dumps(tree(ET.parse(sys.argv[1]).getroot()), separators=(',', ':')))
)");
}

}  // namespace brisvane
