#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class OVAlertQueue;

// One waiting question of OVAlertsQueue: the service that asks ("ServiceClass") and the caller's context, whose
// optional "Selector" (a string) tells several questions of one service apart when they are removed.
struct OVAlertQueueEntry {
    static constexpr const char* kServiceClassKey = "ServiceClass";
    static constexpr const char* kSelectorKey = "Selector";

    std::shared_ptr<OVAlertQueue> service;
    // The context's keys and values; never holds "ServiceClass".
    fnd::Dictionary info;

    bool empty() const { return !service && info.empty(); }
};

// A service that puts its question on OVAlertsQueue. Only showAlertWithInfo is required; each optional query answers
// std::nullopt when the service does not implement it, and the queue then uses its own rule.
class OVAlertQueue {
public:
    virtual ~OVAlertQueue() = default;

    // Shows the question now (modally, on the main thread); the next entry waits until this returns.
    virtual void showAlertWithInfo(const OVAlertQueueEntry& entry) = 0;
    // false holds the entry back until the retry.
    virtual std::optional<bool> canShowAlert() { return std::nullopt; }
    // Seconds until the retry, in place of the queue's default.
    virtual std::optional<int64_t> scheduleInterval() { return std::nullopt; }
    // The identity entries are removed by; a service without one cannot be removed.
    virtual std::optional<std::string> serviceIdentifier() { return std::nullopt; }
};
