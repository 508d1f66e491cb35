#pragma once

// What an engine hands a data-pull unit to fill with its render block, when the engine renders sources through
// blocks; each engine knows its own concrete kind.
class LTAudioEngineNodeRenderCallback {
public:
    virtual ~LTAudioEngineNodeRenderCallback() = default;
};
