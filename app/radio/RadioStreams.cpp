/*
 * Walks the answer's streams array once, drops the entries whose protocol spells "hls" in either
 * case and builds a RadioStream from each of the others.
 */
#include "app/radio/RadioStreams.h"

#include "app/radio/RadiolineJson.h"

#include <algorithm>

namespace {

// Case-blind: the service has been seen to send the protocol in either case.
bool isHls(const fnd::Value& stream) {
    const std::string* protocol = stream["protocol"].asString();
    // std::equal compares just as many characters as the protocol has, so without the length test
    // "hl" or an empty text would count as HLS. A missing or non-text protocol does not.
    if (!protocol || protocol->size() != 3) {
        return false;
    }
    return std::equal(protocol->begin(), protocol->end(), "hls", [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

} // namespace

RadioStreams::RadioStreams(const fnd::Value& json) {
    // No array at this path gives a null pointer, which leaves the list empty.
    if (const fnd::Array* streams = RadiolineJson::body(json)["content"]["streams"].asArray()) {
        for (const fnd::Value& stream : *streams) {
            if (!isHls(stream)) {
                streams_.push_back(RadioStream::make(stream));
            }
        }
    }
}

std::shared_ptr<RadioStreams> RadioStreams::make(const fnd::Value& json) {
    return std::make_shared<RadioStreams>(json);
}
