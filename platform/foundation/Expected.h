#pragma once

#include "platform/foundation/Error.h"

#include <utility>
#include <variant>

namespace fnd {

namespace detail {
// Reports a read of the side an Expected does not hold as a broken precondition. Out of line so that this header,
// which most of the tree sees, need not carry the check's own.
[[gnu::cold, gnu::noinline]] void reportExpectedMisuse(const char* condition, const char* what) noexcept;
} // namespace detail

// A value or the error that prevented it. Decoders of outside data return this instead of throwing.
template <typename T>
class Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Expected(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Reading the value of a failure (or the error of a success) is a caller's misuse: it is reported, and a handler
    // that lets the program go on meets the variant's own std::bad_variant_access (or an empty error).
    T& value() & {
        requireValue();
        return std::get<0>(state_);
    }
    const T& value() const& {
        requireValue();
        return std::get<0>(state_);
    }
    T&& value() && {
        requireValue();
        return std::get<0>(std::move(state_));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const {
        if (ok()) {
            detail::reportExpectedMisuse("!ok()", "error() read from a successful Expected");
            static const Error kNone;
            return kNone;
        }
        return std::get<1>(state_);
    }

private:
    void requireValue() const {
        if (!ok()) {
            detail::reportExpectedMisuse("ok()", "value() read from a failed Expected");
        }
    }

    std::variant<T, Error> state_;
};

// The outcome of an operation that yields nothing but can fail.
class Status {
public:
    Status() = default;
    Status(Error error) : failed_(true), error_(std::move(error)) {}
    static Status success() { return Status(); }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return error_; }

private:
    bool failed_ = false;
    Error error_;
};

} // namespace fnd
