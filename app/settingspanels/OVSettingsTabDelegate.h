#pragma once

// What the settings tab bar asks of the page below it (the settings table is the one adopter): rebuild the page's
// content for the tab now active. Main thread only.
class OVSettingsTabDelegate {
public:
    virtual ~OVSettingsTabDelegate() = default;

    virtual void reloadSections() = 0;
};
