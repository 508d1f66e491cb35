#pragma once

// Told about a drawn pop-over's resigning and closing. Only popOverDidClose must be answered.
class OVPopOverWindowControllerDelegate {
public:
    virtual ~OVPopOverWindowControllerDelegate() = default;
    virtual void popOverDidClose() = 0;
    // Asked when the window resigns key or main; true lets it hide.
    virtual bool shouldHideWindow() { return true; }
    virtual void willResignPopOverWindow() {}
    virtual void didResignPopOverWindow() {}
};
