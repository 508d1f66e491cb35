#pragma once

#include <memory>

namespace net {
class HttpTask;
}

// The handle of a radio request in flight; cancel() ends it and its completion receives the cancellation error.
using RadiolineRequestHandle = std::shared_ptr<net::HttpTask>;

// The base of every record the radio service's answers are read into. Each record class is built from a JSON value
// by `explicit X(const fnd::Value&)` (and `X::make`), so that a request can build a record from its class alone.
class RadiolineObject {
public:
    RadiolineObject() = default;
    RadiolineObject(const RadiolineObject&) = delete;
    RadiolineObject& operator=(const RadiolineObject&) = delete;
    // Cancels the request still in flight: nobody is left to take its answer.
    virtual ~RadiolineObject();

    // The last request this record started. Replacing it releases the former handle without cancelling it.
    RadiolineRequestHandle currentRequest;
};
