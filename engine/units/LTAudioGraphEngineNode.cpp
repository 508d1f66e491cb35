/*
 * Gives a node ownership of a unit made outside the graph, graphUnit_ pointing at it.
 */
#include "engine/units/LTAudioGraphEngineNode.h"

#include "platform/audio/units/AudioUnit.h"

LTAudioGraphEngineNode::~LTAudioGraphEngineNode() = default;

void LTAudioGraphEngineNode::setOwnedUnit(std::unique_ptr<au::AudioUnit> unit) {
    ownedUnit_ = std::move(unit);
    graphUnit_ = ownedUnit_.get();
}
