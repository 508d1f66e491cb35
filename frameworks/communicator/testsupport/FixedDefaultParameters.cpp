/*
 * Pins the default parameters to known values for the lifetime of one object. The constructor
 * installs a source that returns the same facts on each call, and the destructor removes it.
 */
#include "frameworks/communicator/testsupport/FixedDefaultParameters.h"

namespace comm::test {

LTDefaultParameters::Facts FixedDefaultParameters::sample() {
    LTDefaultParameters::Facts facts;
    facts.macSerialNumber = "C02TEST0001";
    facts.deviceModel = "MacBookPro16,1";
    facts.timeZone = 3600;
    facts.osName = "OSX";
    facts.osVersion = "14.1.0";
    facts.countryCode = "DE";
    facts.countryName = "Germany";
    facts.languageCode = "de";
    facts.applicationId = "com.lumentide.Orvo3D";
    facts.applicationVersion = "3.0.0";
    return facts;
}

FixedDefaultParameters::FixedDefaultParameters(LTDefaultParameters::Facts facts) {
    LTDefaultParameters::setSource([facts] { return facts; });
}

FixedDefaultParameters::~FixedDefaultParameters() {
    // This brings back the system's facts, not a source installed earlier, so these objects do not
    // nest.
    LTDefaultParameters::setSource({});
}

} // namespace comm::test
