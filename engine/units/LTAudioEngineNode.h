#pragma once

#include <cstdint>

namespace au {
class AudioUnit;
}

// One audio unit of an engine, as the chain and the units hold it. Each engine has its own node class.
class LTAudioEngineNode {
public:
    virtual ~LTAudioEngineNode() = default;

    // The node's platform audio unit, or null when it has none (yet).
    virtual au::AudioUnit* audioUnit() const = 0;
    virtual bool supportsParameter(uint32_t parameterId) const = 0;

    // The node's input was connected at unit level, outside the engine's own connections.
    bool isPropertyTypeInputBusConnection() const { return isPropertyTypeInputBusConnection_; }
    void setIsPropertyTypeInputBusConnection(bool value) { isPropertyTypeInputBusConnection_ = value; }
    // The node belongs to the engine from the start and is never detached.
    bool isDefaultAttached() const { return isDefaultAttached_; }
    void setIsDefaultAttached(bool value) { isDefaultAttached_ = value; }

private:
    bool isPropertyTypeInputBusConnection_ = false;
    bool isDefaultAttached_ = false;
};
