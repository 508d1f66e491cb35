/*
 * Holds one stream's description as it was read from JSON; there are no setters, so a stream keeps
 * its values once it is built.
 */
#pragma once

#include "app/radio/RadiolineObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fnd {
class Value;
}

// One stream of a station. The address is the service's text: whoever plays it checks it first.
class RadioStream : public RadiolineObject {
public:
    explicit RadioStream(const fnd::Value& json);
    static std::shared_ptr<RadioStream> make(const fnd::Value& json);

    const std::string& url() const { return url_; }
    const std::string& protocol() const { return protocol_; }
    const std::string& format() const { return format_; }
    const std::string& codec() const { return codec_; }
    // 0 when the answer gave no bitrate, so treat 0 as unknown.
    uint16_t bitrate() const { return bitrate_; }
    // Needs more than 16 bits, which end at 65535, to hold a rate such as 96000.
    uint32_t frequency() const { return frequency_; }
    uint8_t channels() const { return channels_; }
    bool isStereo() const { return isStereo_; }
    bool isShoutcast() const { return isShoutcast_; }

private:
    std::string url_;
    std::string protocol_;
    std::string format_;
    std::string codec_;
    uint16_t bitrate_ = 0;
    uint32_t frequency_ = 0;
    uint8_t channels_ = 0;
    bool isStereo_ = false;
    bool isShoutcast_ = false;
};
