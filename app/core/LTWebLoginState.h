#pragma once

#include <optional>
#include <string>
#include <string_view>

// The one-time value that ties a web-login callback to a sign-in this program started. The login screens issue a
// value and hand it to the web-login page, which sends it back as the callback's "state"; a callback is acted on
// only when its state matches the value issued last, within kLifetime seconds of the process clock, and only once.
// Any web page can open the product's links, so without it a page could sign the user into an account it chose.
// Main thread only.
class LTWebLoginState {
public:
    static constexpr double kLifetime = 600.0;
    static constexpr size_t kValueBytes = 16;

    static LTWebLoginState& shared();

    // A new random value (32 lower-case hexadecimal digits); it replaces any value issued before.
    std::string issue();
    // Whether the text is the outstanding value and has not expired. A match uses the value up; an expired value
    // is dropped whatever the text.
    bool consume(std::string_view state);
    // Drops the outstanding value (the sign-in ended another way).
    void reset();
    bool hasOutstandingValue() const { return value_.has_value(); }

private:
    std::optional<std::string> value_;
    double issuedAt_ = 0;
};
