/*
 * Collects facts about the computer and the application and merges them into a request's
 * parameters. current() asks the installed source if there is one and otherwise reads the device
 * and the main bundle; appendTo() writes such facts into a dictionary under the shared key names.
 * The source is one process-wide function guarded by a mutex, so replacing it affects later calls
 * of current() everywhere.
 */
#include "frameworks/communicator/LTDefaultParameters.h"

#include "frameworks/bundle/BundleServices.h"
#include "frameworks/communicator/LTCommunicatorConstants.h"
#include "frameworks/devicekit/LTDeviceInfo.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"

#include <mutex>

namespace {

std::mutex& sourceMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hold sourceMutex() for as long as the returned reference is used.
LTDefaultParameters::Source& installedSource() {
    static LTDefaultParameters::Source source;
    return source;
}

LTDefaultParameters::Facts systemFacts() {
    LTDefaultParameters::Facts facts;
    facts.macSerialNumber = LTDeviceInfo::serialNumber();
    facts.deviceModel = LTDeviceInfo::deviceModel();
    facts.timeZone = LTDeviceInfo::timeZone();
    facts.osName = LTDeviceInfo::osName();
    facts.osVersion = LTDeviceInfo::osVersion();
    facts.countryCode = LTDeviceInfo::countryCode();
    facts.countryName = LTDeviceInfo::countryName();
    facts.languageCode = LTDeviceInfo::languageCode();
    // Without a main bundle both application facts stay unset, and appendTo() sends them as ""
    // unless the caller gave its own.
    if (auto bundle = fnd::Bundle::main()) {
        facts.applicationId = applicationIdentifier(*bundle);
        facts.applicationVersion = applicationVersion(*bundle);
    }
    return facts;
}

fnd::Value textOrEmpty(const std::optional<std::string>& text) {
    return fnd::Value(text.value_or(std::string()));
}

} // namespace

LTDefaultParameters::Facts LTDefaultParameters::current() {
    Source source;
    {
        // The source is copied under the lock and called after its release, so a source that
        // itself calls setSource() does not deadlock on this non-recursive mutex.
        std::lock_guard lock(sourceMutex());
        source = installedSource();
    }
    return source ? source() : systemFacts();
}

void LTDefaultParameters::setSource(Source source) {
    std::lock_guard lock(sourceMutex());
    installedSource() = std::move(source);
}

void LTDefaultParameters::appendTo(fnd::Value& dictionary, const Facts& facts) {
    // A value of another type is replaced by an empty dictionary, and what it held is lost.
    if (!dictionary.isDictionary())
        dictionary = fnd::Value::dictionary();
    dictionary.set(kLTCommunicator_MacSerialNumber, textOrEmpty(facts.macSerialNumber));
    dictionary.set(kLTCommunicator_DeviceModel, textOrEmpty(facts.deviceModel));
    // The one numeric fact: 3600 stays a number in the body, while an absent one becomes text.
    dictionary.set(kLTCommunicator_TimeZone, facts.timeZone ? fnd::Value(*facts.timeZone) : fnd::Value(""));
    dictionary.set(kLTCommunicator_OSName, textOrEmpty(facts.osName));
    dictionary.set(kLTCommunicator_OSVersion, textOrEmpty(facts.osVersion));
    dictionary.set(kLTCommunicator_CountryCode, textOrEmpty(facts.countryCode));
    dictionary.set(kLTCommunicator_CountryName, textOrEmpty(facts.countryName));
    dictionary.set(kLTCommunicator_LanguageCode, textOrEmpty(facts.languageCode));
    // Presence decides, not content: an identifier the caller gave as "" is kept.
    if (!dictionary.contains(kLTCommunicator_ApplicationID))
        dictionary.set(kLTCommunicator_ApplicationID, textOrEmpty(facts.applicationId));
    if (!dictionary.contains(kLTCommunicator_ApplicationVersion))
        dictionary.set(kLTCommunicator_ApplicationVersion, textOrEmpty(facts.applicationVersion));
}
