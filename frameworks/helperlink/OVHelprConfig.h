#pragma once

// Which transport the helper links use. The only one there is: named connections of the IPC layer.
class OVHelprConfig {
public:
    static bool shouldUseXPCConnection() { return false; }
};
