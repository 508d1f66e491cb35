#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/Connection.h"

#include <optional>
#include <string_view>
#include <vector>

// What the main program serves to the player program: the player's reports, each a one-way message the owner
// answers nothing to, sent in the order the player's events happened.
class OrvoPlayerOwnerProtocol {
public:
    static constexpr const char* kDidPrepareWithStatus = "didPrepareWithStatus:";
    static constexpr const char* kPlayerStatusDidChange = "playerStatusDidChange:";
    static constexpr const char* kHandlePlaybackError = "handlePlaybackError:";
    static constexpr const char* kShowProgress = "showProgress";
    static constexpr const char* kStopProgress = "stopProgress";

    struct Report {
        const char* selector;
        std::vector<ipc::Connection::ArgumentType> argumentTypes;
    };
    static const std::vector<Report>& reports();

    // An error as it crosses: its domain, code and description.
    static constexpr const char* kErrorDomainKey = "domain";
    static constexpr const char* kErrorCodeKey = "code";
    static constexpr const char* kErrorDescriptionKey = "description";
    static fnd::Value encodeError(const fnd::Error& error);
    // Nullopt for a value that is not an error's.
    static std::optional<fnd::Error> decodeError(const fnd::Value& value);
};
