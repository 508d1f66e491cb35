#pragma once

#include "app/browser/OVBrowserRootNode.h"

#include "platform/foundation/NotificationCenter.h"

// What a root row's cell tells its section: the expand button was clicked on its node, or editing of its title ended.
class OVBrowserRootCellActionDelegate {
public:
    virtual ~OVBrowserRootCellActionDelegate() = default;

    virtual void expandItem(const OVBrowserRootNodeRef& /*node*/) {}
    virtual void textDidEndEditing(const fnd::NotificationCenter::Notification& /*notification*/) {}
};
