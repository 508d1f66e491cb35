/*
 * Tells leaf rows of built-in presets from groups sharing their type.
 */
#include "app/eqpanels/OVPresetNode.h"

bool OVPresetNode::isFactoryRow() const {
    return !hasChildren() && (presetType == OVEQPresetType::factory || presetType == OVEQPresetType::systemSpecific);
}
