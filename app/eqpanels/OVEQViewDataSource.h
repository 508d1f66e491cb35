#pragma once

#include <cstdint>
#include <memory>

class OVEQLineView;

// What the equalizer curve asks of the panel: it keeps no bands of its own and asks for them at every draw and
// every hit test.
class OVEQViewDataSource {
public:
    virtual ~OVEQViewDataSource() = default;

    virtual int64_t numberOfLines() = 0;
    // The band line of an index, 0 the left-most; nullptr ends the list there.
    virtual std::shared_ptr<OVEQLineView> lineAtIndex(int64_t index) = 0;
    // The pointer came within a knob's zone and its dB box shows.
    virtual void hoveredOnEqKnob() = 0;
    // Whether the dB box may be typed into.
    virtual bool shouldEnableEditing() = 0;
};
