/*
 * Keeps at most one outstanding value with its time of issue; issue overwrites both, and consume
 * checks age before text.
 */
#include "app/core/LTWebLoginState.h"

#include "platform/foundation/Clock.h"
#include "platform/security/Encoding.h"
#include "platform/security/Random.h"

LTWebLoginState& LTWebLoginState::shared() {
    static LTWebLoginState state;
    return state;
}

std::string LTWebLoginState::issue() {
    value_ = sec::Encoding::hex(sec::Random::bytes(kValueBytes));
    issuedAt_ = fnd::Clock::current()->now();
    return *value_;
}

bool LTWebLoginState::consume(std::string_view state) {
    if (!value_) {
        return false;
    }
    // An age of exactly kLifetime still passes.
    if (fnd::Clock::current()->now() - issuedAt_ > kLifetime) {
        value_.reset();
        return false;
    }
    // A mismatch keeps the value, so a wrong link cannot cancel a sign-in.
    if (state.empty() || !sec::Encoding::constantTimeEquals(*value_, state)) {
        return false;
    }
    value_.reset();
    return true;
}

void LTWebLoginState::reset() {
    value_.reset();
}
