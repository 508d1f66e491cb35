/*
 * Copies the host's client info; a null bundle identifier stays unset.
 */
#include "driver/LTClient.h"

LTClient::LTClient(const hal::PlugInClientInfo& info) : clientID_(info.clientID), processID_(info.processID) {
    if (info.bundleID != nullptr) {
        bundleID_ = info.bundleID;
    }
}
