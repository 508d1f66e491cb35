#pragma once

#include "app/accounts/SocialUserDetails.h"
#include "platform/foundation/Error.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace ui {
class Window;
}

// One sign-in with an outside account service, run in the user's browser. The account client holds it until its
// result has come; the result is called at most once.
class OVSocialSignIn {
public:
    // Status 1: signed in (details may still be missing); any other status: failed or closed by the user.
    using Completion =
        std::function<void(int64_t status, std::optional<SocialUserDetails> details, std::optional<fnd::Error> error)>;

    virtual ~OVSocialSignIn() = default;

    virtual void start(ui::Window* parentWindow, Completion completion) = 0;
    // Closes whatever the sign-in shows; called once its result has been handled.
    virtual void removeLoginWindow() {}
};
