#pragma once

// What the radio gate asks of the browser controller: whether its sources have loaded, and to rebuild them after
// the account changed (true: an account is signed in now).
class OVRadioExtensionDataSource {
public:
    virtual ~OVRadioExtensionDataSource() = default;
    virtual bool isBrowserLoaded() const = 0;
    virtual void rebuildSources(bool loggedIn) = 0;
};
