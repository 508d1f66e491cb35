/*
 * Sets an entry when object and key are present and the target is null or already a dictionary;
 * otherwise it logs the call stack and changes nothing.
 */
#include "app/core/OVDictionaryUtilities.h"

#include "app/core/OVCallStack.h"
#include "platform/foundation/Log.h"

bool OVDictionaryUtilities::setObjectNew(fnd::Value& dictionary, const std::optional<fnd::Value>& object,
                                         std::optional<std::string_view> key) {
    if (!object || !key || !(dictionary.isNull() || dictionary.isDictionary())) {
        fnd::Log::writef(fnd::LogLevel::Error, "OVUtilities", "call logs %s", OVCallStack::symbols(1).c_str());
        return false;
    }
    dictionary.set(*key, *object);
    return true;
}
