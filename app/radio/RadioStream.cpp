/*
 * Copies one stream of the service's answer into typed fields, each read by its key through the
 * RadiolineJson helpers; the address is not checked here, so it may be empty or have any scheme.
 */
#include "app/radio/RadioStream.h"

#include "app/radio/RadiolineJson.h"

RadioStream::RadioStream(const fnd::Value& json)
    : url_(RadiolineJson::text(json, "url")), protocol_(RadiolineJson::text(json, "protocol")),
      format_(RadiolineJson::text(json, "format")), codec_(RadiolineJson::text(json, "codec")),
      bitrate_(RadiolineJson::number<uint16_t>(json, "bitrate")),
      frequency_(RadiolineJson::number<uint32_t>(json, "frequency")),
      channels_(RadiolineJson::number<uint8_t>(json, "channels")), isStereo_(RadiolineJson::boolean(json, "isStereo")),
      isShoutcast_(RadiolineJson::boolean(json, "isShoutcast")) {}

std::shared_ptr<RadioStream> RadioStream::make(const fnd::Value& json) {
    return std::make_shared<RadioStream>(json);
}
