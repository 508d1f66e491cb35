#pragma once

namespace net {

// What a session's retrier decided about a failed request.
struct RetryDecision {
    enum class Kind { DoNotRetry, Retry, RetryAfterDelay };
    Kind kind = Kind::DoNotRetry;
    double delay = 0; // seconds, for RetryAfterDelay

    static RetryDecision doNotRetry() { return {}; }
    static RetryDecision retry() { return {Kind::Retry, 0}; }
    static RetryDecision retryAfter(double seconds) { return {Kind::RetryAfterDelay, seconds}; }
};

} // namespace net
