#pragma once

// Told when the code in a one-time-code field may have changed, so that whatever acts on the code can follow it.
class OVSegmentedTextFieldViewControllerDelegate {
public:
    virtual ~OVSegmentedTextFieldViewControllerDelegate() = default;
    // Never sent by the field today; kept for delegates that answer it.
    virtual void didDeleteSegmentedText() {}
    virtual void didEndEditingSegmentedText() = 0;
};
