#pragma once

#include <QtPlugin>

#include <memory>

#include "core/action_item.h"

// What a library of actions offers the host. Qt knows it by name, so it stands outside the namespace.
class BrisvanePluginInterface {
public:
    virtual ~BrisvanePluginInterface() = default;

    // The action of that index with default settings, or null.
    virtual std::unique_ptr<brisvane::ActionItem> createAction(int index, int variant) = 0;
    virtual void notify(int event, int argument) = 0;
    virtual double pluginVersion() const = 0;

    // For libraries that bring property editors. The console calls none of these, nor notify.
    virtual int editorCount() const = 0;
    virtual int editorOf(int index) const = 0;
    virtual std::unique_ptr<brisvane::ActionItem> createFromSettings(brisvane::XMLNode node,
                                                                     brisvane::GlobalParameters* parameters,
                                                                     int variant) = 0;
};

#define BRISVANE_PLUGIN_IID "BrisvanePluginInterface/1.0"
Q_DECLARE_INTERFACE(BrisvanePluginInterface, BRISVANE_PLUGIN_IID)
