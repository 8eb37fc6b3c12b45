/*
 * Checks how a part is read up to a marker: which elements are open there, and where an element or
 * its leading properties end. A position that isn't in plain content is refused, as is wrong
 * nesting before it.
 */
#include "office/templates/open_elements.h"

#include <gmock/gmock.h>

namespace brisvane {
namespace {

// The names of the elements open where "%" stands, or "refused".
std::string openAtMarker(std::string_view part) {
    OpenElements elements(part);
    if (!elements.advanceTo(part.find('%'))) return "refused";
    std::string names;
    for (const auto& element : elements.elements()) names += std::string(element.name) + " ";
    return names;
}

TEST(OpenElements, FollowTheNestingOfThePart) {
    // A ">" in a quoted value, a comment and a CDATA section must not change the nesting, and b
    // closes itself, so a, c and f remain.
    const std::pair<std::string_view, std::string> cases[] = {
        {"<?xml version=\"1.0\"?><a><b/><c x=\"1>2\" y='<'><!-- <d> --><![CDATA[<e>]]><f>%</f></c></a>", "a c f "},
        {"<a><b></b><c>\n<d>%", "a c d "},
        {"<a><b></a>%", "refused"},
        {"<a x='%'>", "refused"},
        {"<a><!-- % --></a>", "refused"},
        {"<a>%<b x='1", "a "},  // what follows the marker is not read
    };
    for (const auto& [part, open] : cases) EXPECT_EQ(openAtMarker(part), open) << part;
}

TEST(OpenElements, PropertiesAreTakenWhole) {
    const std::string_view part = "<w:r> <w:rPr><w:rPrChange><w:rPr><w:i/></w:rPr></w:rPrChange></w:rPr><w:t>%</w:t>";
    OpenElements elements(part);
    ASSERT_TRUE(elements.advanceTo(part.find('%')));
    // The first "</w:rPr>" closes the inner element; stopping there would cut the properties in
    // half.
    EXPECT_EQ(part.substr(0, leadingPropertiesEnd(part, elements.elements().front())),
              "<w:r> <w:rPr><w:rPrChange><w:rPr><w:i/></w:rPr></w:rPrChange></w:rPr>");
    // w:r is never closed, so it has no end.
    EXPECT_EQ(elementEnd(part, 0), std::nullopt);
    EXPECT_EQ(elementEnd(part, part.find("<w:t>")), part.size());
}

}  // namespace
}  // namespace brisvane
