/*
 * Lists the reports the player sends its owner and converts errors to and from a dictionary that
 * can cross the link.
 */
#include "frameworks/helperlink/OrvoPlayerOwnerProtocol.h"

namespace {

using Type = ipc::Connection::ArgumentType;

} // namespace

const std::vector<OrvoPlayerOwnerProtocol::Report>& OrvoPlayerOwnerProtocol::reports() {
    static const std::vector<Report> table = {
        {kDidPrepareWithStatus, {Type::Integer}},
        {kPlayerStatusDidChange, {Type::Integer}},
        {kHandlePlaybackError, {Type::Dictionary}},
        {kShowProgress, {}},
        {kStopProgress, {}},
    };
    return table;
}

// Writes all three keys, the description included even when it is empty.
fnd::Value OrvoPlayerOwnerProtocol::encodeError(const fnd::Error& error) {
    fnd::Dictionary entry;
    entry.emplace(kErrorDomainKey, error.domain());
    entry.emplace(kErrorCodeKey, error.code());
    entry.emplace(kErrorDescriptionKey, error.localizedDescription());
    return fnd::Value(std::move(entry));
}

// Domain and code are required, the description is optional. Other keys in the dictionary are
// ignored.
std::optional<fnd::Error> OrvoPlayerOwnerProtocol::decodeError(const fnd::Value& value) {
    const fnd::Value* domain = value.find(kErrorDomainKey);
    const fnd::Value* code = value.find(kErrorCodeKey);
    const fnd::Value* description = value.find(kErrorDescriptionKey);
    // A description that is present but not a string spoils the whole value; it is not treated as
    // absent.
    if (!value.isDictionary() || !domain || !domain->isString() || !code || !code->isInteger() ||
        (description && !description->isString())) {
        return std::nullopt;
    }
    if (description) {
        return fnd::Error::make(*domain->asString(), code->intValue(), *description->asString());
    }
    // Without a description the error is built from domain and code alone.
    return fnd::Error(*domain->asString(), code->intValue());
}
