/*
 * Tests how settings are loaded from and saved to XML through one visit function that names each
 * setting and its field. The sample covers the kinds of value that a visitor handles, with
 * defaults taken from the field initializers. Saving is checked against the exact text, and a
 * clone must save the same text as its original.
 */
#include "action/settings.h"

#include "action/hosted.h"
#include "action/idle_action.h"
#include "support/flow_test.h"

namespace brisvane {
namespace {

struct SampleSettings {
    enum class Mode : int { First = 0, Second = 1 };

    bool flag = true;
    bool recent = true;
    int count = 1;
    std::int64_t big = 0;
    double factor = 1;
    Mode mode = Mode::First;
    QString text = "default";
    QString fileName;
    QStringList names;
    QStringList others;

    template <class Visitor>
    void visit(Visitor& setting) {
        setting("flag", flag);
        // Saved even when it equals the default, since that default depends on the version of the
        // document and cannot be told from the element alone.
        setting.always("recent", recent);
        setting("count", count);
        setting("big", big);
        setting("factor", factor);
        setting("mode", mode);
        setting("text", text);
        setting.file("fileName", fileName);
        setting.list("Names", names);
        setting.list("Others", others);
    }
};

class SampleAction : public IdleAction {
public:
    SampleAction(const XMLNode& node, GlobalParameters* parameters) : IdleAction(node, parameters) {
        // The default must be set before loading, which starts from these settings and overrides
        // what the node states.
        settings_.recent = documentIsAtLeast(2.81);
        settings_ = loadSettings(node, settings_);
    }

    void saveSettings(QTextStream& out, const QString& hostText) const override {
        saveElement(out, hostText, 2.8, *this, settings_);
    }

private:
    SampleSettings settings_;
};

class Settings : public FlowTest {
protected:
    Settings() { catalog.add(Hosted<SampleAction>::create(XMLNode::emptyNode(), nullptr)); }
};

TEST_F(Settings, DefaultsAreNotSavedUnlessTheyDependOnTheVersion) {
    EXPECT_EQ(save("<idle count='1' text='default'/>"), "<idle minVersion='2.8' recent='1' fileName=''/>\n");
    // 2.8 is below 2.81, so recent now defaults to false and is saved as 0.
    documentVersion = "2.8";
    EXPECT_EQ(save("<idle/>"), "<idle minVersion='2.8' recent='0' fileName=''/>\n");
}

TEST_F(Settings, EveryKindOfValueSurvives) {
    // The values are chosen to break on a careless way through: 9007199254740993 is 2^53 + 1,
    // which a double cannot hold; the factor needs 17 digits; mode 7 has no enumerator; the empty
    // text differs from its default; and the list items keep their spaces and an empty entry.
    const std::string element =
        "<idle idx='4' minVersion='2.8' flag='0' recent='0' count='-3' big='9007199254740993' "
        "factor='0.30000000000000004' mode='7' text='' fileName='a&amp;&apos;&#10;'>\n"
        "  <Names><c>a</c><c> &lt; </c></Names>\n"
        "  <Others><c></c></Others>\n"
        "</idle>\n";
    EXPECT_EQ(save(element), element);

    const auto flow = load(element);
    QString cloned;
    QTextStream out(&cloned);
    flow->parameters().actions.front()->clone()->saveSettings(out, {});
    EXPECT_EQ(cloned.toStdString(), element);
}

}  // namespace
}  // namespace brisvane
