#pragma once

#include "platform/foundation/ValueFwd.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The facts of the computer and of the application that a request carries when it asks for the default
// parameters. Read afresh for every body, from the device and main-bundle facts, unless a test fixed them.
class LTDefaultParameters {
public:
    struct Facts {
        std::optional<std::string> macSerialNumber;
        std::optional<std::string> deviceModel;
        std::optional<int64_t> timeZone;
        std::optional<std::string> osName;
        std::optional<std::string> osVersion;
        std::optional<std::string> countryCode;
        std::optional<std::string> countryName;
        std::optional<std::string> languageCode;
        std::optional<std::string> applicationId;
        std::optional<std::string> applicationVersion;
    };
    using Source = std::function<Facts()>;

    // The facts as the system and the main bundle give them now (or as the installed source gives them).
    static Facts current();
    // Replaces where the facts come from; an empty source restores the system's. For tests
    // (comm::test::FixedDefaultParameters).
    static void setSource(Source source);

    // Merges the facts into a dictionary value: the eight device facts overwrite what the caller gave, the
    // application's identifier and version only fill gaps; an absent fact is sent as "".
    static void appendTo(fnd::Value& dictionary, const Facts& facts);
};
