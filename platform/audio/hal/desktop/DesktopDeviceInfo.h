#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hal {

// What the desktop's server says about one sink or source, copied out of the client library's structures so that
// property answers never touch the library (or its lock).
struct DesktopDeviceInfo {
    enum class Position { Mono, Left, Right, Center, LFE, RearLeft, RearRight, SideLeft, SideRight, Other };
    // Port types as the server classes them.
    enum class PortType { Unknown, Speaker, Headphones, Microphone, Line, HDMI, Other };
    struct Port {
        std::string name;
        std::string description;
        PortType type = PortType::Unknown;
        bool available = true;
        bool operator==(const Port&) const = default;
    };

    bool isSink = true;
    uint32_t index = 0;
    std::string name;
    std::string description;
    std::string driver;
    // A sink's monitor source, which records what plays into it.
    std::string monitorName;
    uint32_t ownerModule = 0xFFFFFFFF;
    uint32_t sampleRate = 48000;
    std::vector<Position> channelMap;
    // The server's volume per channel (0x10000 is full volume).
    std::vector<uint32_t> volumes;
    bool muted = false;
    bool hasDecibelVolume = true;
    std::vector<Port> ports;
    std::string activePort;
    // Server-side buffering: the latency the device is configured for, in microseconds.
    uint64_t configuredLatencyMicros = 0;
    bool running = false;
    // The device's property list (device.bus, device.api, device.class, ...).
    std::map<std::string, std::string> properties;

    uint32_t channels() const { return static_cast<uint32_t>(channelMap.size()); }
    std::string property(const std::string& key) const {
        auto it = properties.find(key);
        return it == properties.end() ? std::string() : it->second;
    }
    const Port* port() const {
        for (const auto& p : ports) {
            if (p.name == activePort) {
                return &p;
            }
        }
        return nullptr;
    }
    bool operator==(const DesktopDeviceInfo&) const = default;
};

} // namespace hal
