/*
 * Links nodes into a tree, strongly downwards and weakly upwards, so parent and child form no
 * ownership cycle.
 */
#include "app/browser/OVBrowserRootNode.h"

void OVBrowserRootNode::addChild(const std::shared_ptr<OVBrowserRootNode>& parent,
                                 const std::shared_ptr<OVBrowserRootNode>& child) {
    if (!parent || !child) {
        return;
    }
    child->parentNode = parent;
    parent->childNodes.push_back(child);
}
