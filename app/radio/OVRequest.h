#pragma once

#include "app/radio/RadiolineObject.h"

#include <utility>

// The cancellable token of one radio request: once cancelled, whoever waits on it drops the answer.
class OVRequest {
public:
    // From the handle a request returned, or from none.
    explicit OVRequest(RadiolineRequestHandle dataRequest) : dataRequest_(std::move(dataRequest)) {}
    OVRequest(const OVRequest&) = delete;
    OVRequest& operator=(const OVRequest&) = delete;

    bool isCancelled() const { return isCancelled_; }
    const RadiolineRequestHandle& dataRequest() const { return dataRequest_; }

    // Marks the token cancelled and cancels the request when there is one.
    void cancel();

private:
    bool isCancelled_ = false;
    RadiolineRequestHandle dataRequest_;
};
