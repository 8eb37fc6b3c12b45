#pragma once

#include <QObject>

#include "core/plugin_interface.h"

// The plug-in object. The host knows it by its plain name, so it stands outside the namespace.
class BrisvaneWriteReport : public QObject, public BrisvanePluginInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID BRISVANE_PLUGIN_IID)
    Q_INTERFACES(BrisvanePluginInterface)

public:
    std::unique_ptr<brisvane::ActionItem> createAction(int index, int variant) override;
    void notify(int /*event*/, int /*argument*/) override {}
    double pluginVersion() const override { return 3.03; }
    int editorCount() const override { return 0; }
    int editorOf(int /*index*/) const override { return 0; }
    std::unique_ptr<brisvane::ActionItem> createFromSettings(brisvane::XMLNode /*node*/,
                                                             brisvane::GlobalParameters* /*parameters*/,
                                                             int /*variant*/) override {
        return nullptr;
    }
};
