#pragma once

class OVEQLineView;

// What a band line tells the curve about a value typed into its dB box; the curve answers all three.
class OVEqLineViewDelegate {
public:
    virtual ~OVEqLineViewDelegate() = default;

    // A typed value is about to be committed.
    virtual void eqLineValueChangeDidBegin() = 0;
    // The typed value was committed (an empty field keeps the value and still tells).
    virtual void valueDidChangeForLine(OVEQLineView& line) = 0;
    // Whether the dB box may be typed into.
    virtual bool shouldEnableEQEditing() = 0;
};
