#pragma once

#include <QStringList>
#include <QTextStream>

#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/action_item.h"
#include "core/xml_values.h"

// An action declares its settings once, as a struct whose initialisers are the defaults, with a member
//
//     template <class Visitor>
//     void visit(Visitor& setting) {
//         setting("bufferSize", bufferSize);     // saved when it differs from its default
//         setting.always("autoDate", autoDate);
//         setting.file("fileName", fileName);    // always saved, contracted
//         setting.optionalFile("source", source); // saved, contracted, unless it is empty
//         setting.list("ToWrite", toWrite);      // a child element, saved unless it is empty
//     }
//
// that names them in the order in which they are saved. Loading and saving follow from that. An attribute may be a
// bool, int, std::int64_t, double, QString, or an enum over int, which keeps values that have no name.
namespace brisvane {

// A text as it must stand in a settings element.
QString settingsEscaped(QStringView text);

namespace detail {

class SettingsLoader {
public:
    explicit SettingsLoader(const XMLNode& node) : node_(node) {}

    void operator()(const char* name, bool& value) { value = xmltob(node_.getAttribute(name), value); }
    void operator()(const char* name, int& value) { value = xmltoi(node_.getAttribute(name), value); }
    void operator()(const char* name, std::int64_t& value) { value = xmltol(node_.getAttribute(name), value); }
    void operator()(const char* name, double& value) { value = xmltof(node_.getAttribute(name), value); }
    void operator()(const char* name, QString& value) { value = xmltoa(node_.getAttribute(name), value); }
    template <class Enum>
    requires std::is_enum_v<Enum>
    void operator()(const char* name, Enum& value) {
        value = static_cast<Enum>(xmltoi(node_.getAttribute(name), static_cast<int>(value)));
    }

    void always(const char* name, auto& value) { (*this)(name, value); }
    void file(const char* name, QString& value) { (*this)(name, value); }
    void optionalFile(const char* name, QString& value) { (*this)(name, value); }
    void list(const char* name, QStringList& value) { value = fromXMLSL(node_.getChildNode(name)); }

private:
    const XMLNode& node_;
};

// Settings as the texts in which they are saved.
class SettingsTexts {
public:
    template <class Settings>
    SettingsTexts(Settings settings, const GlobalParameters* parameters) : parameters_(parameters) {
        settings.visit(*this);
    }

    void operator()(const char* name, const auto& value) { attributes_.push_back({name, textOf(value), false}); }
    void always(const char* name, const auto& value) { attributes_.push_back({name, textOf(value), true}); }
    void file(const char* name, const QString& value);
    void optionalFile(const char* name, const QString& value);
    void list(const char* name, const QStringList& value);

    void writeAttributes(QTextStream& out, const SettingsTexts& defaults) const;
    const QString& lists() const { return lists_; }

private:
    struct Attribute {
        const char* name;
        QString text;
        bool always;
    };

    static QString textOf(const QString& value) { return value; }
    static QString textOf(double value);
    template <class Whole>
    static QString textOf(Whole value) {
        return QString::number(static_cast<std::int64_t>(value));
    }

    const GlobalParameters* parameters_;
    std::vector<Attribute> attributes_;
    QString lists_;
};

}  // namespace detail

// What the element does not have keeps the value that it has in `settings`.
template <class Settings>
Settings loadSettings(const XMLNode& node, Settings settings = {}) {
    detail::SettingsLoader loader(node);
    settings.visit(loader);
    return settings;
}

// Writes the attributes alone, for an element with a form of its own. `parameters` may be null.
template <class Settings>
void saveAttributes(QTextStream& out, const Settings& settings, const GlobalParameters* parameters) {
    detail::SettingsTexts(settings, parameters).writeAttributes(out, {Settings{}, nullptr});
}

// Writes an action's whole element. `moreChildren` is markup that follows the lists.
template <class Settings>
void saveElement(QTextStream& out, const QString& hostText, double minVersion, const ActionItem& action,
                 const Settings& settings, const QString& moreChildren = {}) {
    action.saveAI(out, hostText, minVersion);
    saveAttributes(out, settings, action.globalParameters());
    const QString children = detail::SettingsTexts(settings, nullptr).lists() + moreChildren;
    out << (children.isEmpty() ? "/>\n" : ">\n" + children + "</" + action.getTagName() + ">\n");
}

}  // namespace brisvane
