#pragma once

#include <ostream>
#include <string>

namespace sec {

// A secret held in memory (a key, a pass phrase, an application secret). Its description is always redacted, so a
// secret that reaches a log line, an error text or a test failure message shows nothing of itself; only reveal()
// hands out the text, at the one place that must use it.
class SecretValue {
public:
    static constexpr const char* kRedacted = "<redacted>";

    SecretValue() = default;
    explicit SecretValue(std::string value) : value_(std::move(value)) {}
    ~SecretValue();
    SecretValue(const SecretValue&) = default;
    SecretValue& operator=(const SecretValue&) = default;
    SecretValue(SecretValue&&) noexcept = default;
    SecretValue& operator=(SecretValue&&) noexcept = default;

    const std::string& reveal() const { return value_; }
    bool empty() const { return value_.empty(); }
    std::string description() const { return kRedacted; }

    // Compares in time independent of where the texts differ.
    bool operator==(const SecretValue& other) const;

private:
    std::string value_;
};

inline std::ostream& operator<<(std::ostream& out, const SecretValue& value) { return out << value.description(); }

} // namespace sec
