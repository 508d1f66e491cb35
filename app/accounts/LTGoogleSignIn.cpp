/*
 * Carries one browser sign-in from the opened page to a single result. start() issues a state and
 * opens the provider's page; the redirect comes back as a notification, its code is exchanged for
 * tokens, and the access token then fetches the claims that finish() hands over. completion_
 * doubles as the sign that a result is still wanted, so the later steps check it before going on.
 * Callbacks hold weak references, so dropping the object ends the flow silently.
 */
#include "app/accounts/LTGoogleSignIn.h"

#include "app/accounts/OVAccountsTextUtilities.h"
#include "app/core/LTInterAppNotification.h"
#include "app/core/LTWebLoginState.h"
#include "platform/system/UrlOpener.h"

std::shared_ptr<LTGoogleSignIn> LTGoogleSignIn::make(LTOAuth2Configuration configuration, Opener opener) {
    if (!opener) {
        opener = [](const std::string& url) { return sys::UrlOpener().openURL(url); };
    }
    // The constructor is private, which std::make_shared cannot reach. Shared ownership is
    // required: without it weak_from_this() would be empty and the callbacks would do nothing.
    return std::shared_ptr<LTGoogleSignIn>(new LTGoogleSignIn(std::move(configuration), std::move(opener)));
}

LTGoogleSignIn::LTGoogleSignIn(LTOAuth2Configuration configuration, Opener opener)
    : session_(std::move(configuration)), opener_(std::move(opener)) {}

void LTGoogleSignIn::start(ui::Window* parentWindow, Completion completion) {
    // Stored before the window check, because finish() delivers through completion_.
    completion_ = std::move(completion);
    if (!parentWindow) {
        finish(0, std::nullopt, fnd::Error(kErrorDomain, 1));
        return;
    }
    std::weak_ptr<LTGoogleSignIn> weak = weak_from_this();
    // Observed before the page opens, so a quick redirect is not missed. A strong capture would
    // form a cycle, as this object owns the observation.
    observation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        LTInterAppNotification::kGoogleLoginNotification, nullptr, nullptr, [weak](const fnd::NotificationCenter::Notification& note) {
            if (auto self = weak.lock()) {
                self->didTrigegrCallbackEvent(note.userInfo[LTInterAppNotification::kTotalKey].stringValue());
            }
        });
    state_ = LTWebLoginState::shared().issue();
    const fnd::Url page = session_.beginAuthorization(*state_);
    if (fnd::Status opened = opener_(page.absoluteString()); !opened) {
        finish(2, std::nullopt, remade("GAuth", opened.error()));
    }
}

void LTGoogleSignIn::didTrigegrCallbackEvent(const std::string& total) {
    if (!completion_ || !state_) {
        return;
    }
    const auto pairs = queryDictionary(total);
    // The comparison with state_ runs before consume(), so a redirect with a foreign state spends
    // nothing and the wait goes on.
    const auto state = pairs.find("state");
    // A redirect that no sign-in of ours started is not taken, whatever page opened it.
    if (state == pairs.end() || state->second != *state_ || !LTWebLoginState::shared().consume(state->second)) {
        return;
    }
    // completion_ stays set during the requests that follow, so the emptied state_ is what turns
    // away a repeated redirect.
    state_.reset();
    observation_.reset();
    if (auto error = pairs.find("error"); error != pairs.end()) {
        if (error->second == "access_denied") {
            finish(0, std::nullopt, std::nullopt);
        } else {
            finish(2, std::nullopt, remade("GAuth", fnd::Error(LTOAuth2Session::kErrorDomain,
                                                               LTOAuth2Session::kRefusedErrorCode,
                                                               fnd::Value{{"error", error->second}})));
        }
        return;
    }
    const auto code = pairs.find("code");
    if (code == pairs.end() || code->second.empty()) {
        finish(2, std::nullopt,
               remade("GAuth", fnd::Error(LTOAuth2Session::kErrorDomain, LTOAuth2Session::kBadAnswerErrorCode)));
        return;
    }
    std::weak_ptr<LTGoogleSignIn> weak = weak_from_this();
    // removeLoginWindow() may have run meanwhile; the completion_ check then stops the chain
    // before user information is requested.
    session_.exchangeCode(code->second, [weak](auto tokens, auto error) {
        auto self = weak.lock();
        if (!self || !self->completion_) {
            return;
        }
        if (!tokens) {
            self->finish(2, std::nullopt, remade("GAuth", *error));
            return;
        }
        // The tokens are copied into the callback because the claims arrive after this one has
        // returned.
        self->session_.fetchUserInfo(tokens->accessToken, [weak, tokens = *tokens](auto userInfo, auto error) {
            auto self = weak.lock();
            if (!self || !self->completion_) {
                return;
            }
            if (!userInfo) {
                self->finish(2, std::nullopt, remade("GAuthUInfo", *error));
                return;
            }
            fnd::Value dictionary = convertUserInfoWithUserInfo(*userInfo);
            dictionary.set("refreshToken", tokens.refreshToken.reveal());
            dictionary.set("accessToken", tokens.accessToken.reveal());
            dictionary.set("idToken", tokens.idToken.reveal());
            self->finish(1, SocialUserDetails::fromDictionary(dictionary), std::nullopt);
        });
    });
}

void LTGoogleSignIn::finish(int64_t status, std::optional<SocialUserDetails> details, std::optional<fnd::Error> error) {
    // Exactly one result: later answers find no completion.
    Completion completion = std::move(completion_);
    // A moved-from std::function has an unspecified value, so it is nulled explicitly. Doing so
    // before the call lets a completion start another sign-in without losing the new completion.
    completion_ = nullptr;
    if (completion) {
        completion(status, std::move(details), std::move(error));
    }
}

void LTGoogleSignIn::removeLoginWindow() {
    // Cleared before session_.cancel(), whose cancelled requests still call back and must find
    // nobody to report to.
    completion_ = nullptr;
    observation_.reset();
    // With state_ empty the shared store is left alone, since it holds nothing this sign-in still
    // waits for.
    if (state_) {
        LTWebLoginState::shared().reset();
        state_.reset();
    }
    session_.cancel();
}

fnd::Value LTGoogleSignIn::convertUserInfoWithUserInfo(const fnd::Value& userInfo) {
    fnd::Value converted = fnd::Value::dictionary();
    const std::pair<const char*, const char*> keys[] = {{"given_name", "first_name"}, {"family_name", "last_name"},
                                                        {"name", "name"},             {"picture", "imageUrl"},
                                                        {"locale", "location"},       {"email", "email"},
                                                        {"sub", "id"}};
    for (const auto& [from, to] : keys) {
        // A claim that is not a string counts as missing: "sub": 42 gives "id" as "", while "sub":
        // "g-42" gives "g-42".
        const fnd::Value* value = userInfo.isDictionary() ? userInfo.find(from) : nullptr;
        converted.set(to, value && value->isString() ? value->stringValue() : std::string());
    }
    return converted;
}

// Code and userInfo are kept: "LTOAuth2ErrorDomain" with code 2 becomes
// "GAuth:LTOAuth2ErrorDomain" with code 2.
fnd::Error LTGoogleSignIn::remade(const std::string& prefix, const fnd::Error& error) {
    return fnd::Error(prefix + ":" + error.domain(), error.code(), error.userInfo());
}
