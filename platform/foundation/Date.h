#pragma once

#include <compare>

namespace fnd {

// An absolute point in time, kept as seconds since 2001-01-01 00:00:00 UTC: the reference date of the stores and
// property lists the product reads and writes.
class Date {
public:
    // Seconds from the Unix epoch to the reference date.
    static constexpr double kUnixToReference = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReferenceDate) : seconds_(secondsSinceReferenceDate) {}

    static Date now();
    static constexpr Date fromUnixTime(double unixSeconds) { return Date(unixSeconds - kUnixToReference); }
    static constexpr Date distantPast() { return Date(-63114076800.0); }
    static constexpr Date distantFuture() { return Date(63113904000.0); }

    constexpr double timeIntervalSinceReferenceDate() const { return seconds_; }
    constexpr double unixTime() const { return seconds_ + kUnixToReference; }
    constexpr double timeIntervalSince(Date other) const { return seconds_ - other.seconds_; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }

    constexpr auto operator<=>(const Date&) const = default;

private:
    double seconds_ = 0.0;
};

} // namespace fnd
