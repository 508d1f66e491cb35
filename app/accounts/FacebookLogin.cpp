/*
 * Signs a user in to Facebook through the browser and hands the caller one result. A sheet is
 * shown, the dialog address is opened with a freshly issued state, and the redirect comes back as
 * a notification whose state must match. The access token in its fragment then buys the profile
 * from the Graph address. Results go through finish, with status 1 for a profile, 2 for a failure
 * and 0 for a closed sheet. A set completion_ marks a sign-in as under way, while state_ is set
 * only as long as a redirect is awaited.
 */
#include "app/accounts/FacebookLogin.h"

#include "app/accounts/OVFaceBookLoginWindowController.h"
#include "app/accounts/WebCacheCleaner.h"
#include "app/core/LTInterAppNotification.h"
#include "app/core/LTWebLoginState.h"
#include "app/settings/OVConfig.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/FormEncoding.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/HttpSession.h"
#include "platform/security/ConfigurationSecrets.h"
#include "platform/system/UrlOpener.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace {

constexpr const char* kLogComponent = "FacebookLogin";
constexpr const char* kProfileFields = "id,name,first_name,last_name,middle_name,link,email,location";

// No store, no such key and an empty value all come back as nullopt, so callers need a single
// check.
std::optional<std::string> setting(const char* key) {
    auto secrets = sec::ConfigurationSecrets::shared();
    if (!secrets) {
        return std::nullopt;
    }
    auto value = (*secrets)->secret(key);
    return value && !value->reveal().empty() ? std::optional<std::string>(value->reveal()) : std::nullopt;
}

bool isHttps(const std::string& text) {
    auto url = fnd::Url::parse(text);
    return url && url->scheme() == "https" && url->host() && !url->host()->empty();
}

fnd::Error error(const char* domain, int64_t code) {
    return fnd::Error(domain, code);
}

std::shared_ptr<net::HttpSession> makeSession(const std::vector<std::string>& trustAnchorsPem) {
    net::HttpSessionConfiguration configuration;
    configuration.additionalTrustAnchorsPem = trustAnchorsPem;
    return std::make_shared<net::HttpSession>(std::move(configuration));
}

// Plus signs are turned into spaces before the percent escapes are decoded, so an escaped plus
// survives: "a+b%2Bc" becomes "a b+c".
std::optional<std::string> decoded(std::string_view part) {
    std::string text(part);
    std::replace(text.begin(), text.end(), '+', ' ');
    return fnd::Url::removingPercentEncoding(text);
}

// The profile id as text, whether the answer gave it as text or as a number.
std::optional<std::string> idText(const fnd::Value& profile) {
    // A numeric id 42 gives "42". A missing id, an empty text or another type gives nullopt.
    const fnd::Value* id = profile.find("id");
    if (id && id->isString() && !id->stringValue().empty()) {
        return id->stringValue();
    }
    if (id && id->isInteger()) {
        return std::to_string(id->intValue());
    }
    return std::nullopt;
}

} // namespace

// Returns nullopt unless both the application id and the redirect are set. Given to make, that
// nullopt lets start end with status 2 before a sheet is shown.
std::optional<FacebookLogin::Configuration> FacebookLogin::Configuration::fromDeployment() {
    Configuration configuration;
    auto appId = setting("FacebookAppId");
    auto redirect = setting("FacebookRedirectURI");
    if (!appId || !redirect) {
        return std::nullopt;
    }
    auto redirectURL = fnd::Url::parse(*redirect);
    if (!redirectURL || !redirectURL->host() || redirectURL->host()->empty()) {
        fnd::Log::error(kLogComponent, "The setting \"FacebookRedirectURI\" is no address with a host");
        return std::nullopt;
    }
    configuration.appId = *appId;
    configuration.redirectURI = *redirect;
    for (auto [key, field] : {std::pair{"FacebookDialogURL", &configuration.dialogURL},
                              std::pair{"FacebookGraphURL", &configuration.graphURL}}) {
        // An absent key leaves the field at its initial value, whereas a value that is present but
        // not https voids the whole configuration.
        if (auto value = setting(key)) {
            if (!isHttps(*value)) {
                fnd::Log::error(kLogComponent, "The setting \"" + std::string(key) + "\" is not an https address");
                return std::nullopt;
            }
            *field = *value;
        }
    }
    configuration.trustAnchorsPem = OVConfig::deploymentTrustAnchorsPem();
    return configuration;
}

// The object has to be owned by a shared_ptr: the notification and profile callbacks hold
// weak_from_this(), which would be empty otherwise, and they would drop every answer.
std::shared_ptr<FacebookLogin> FacebookLogin::make(std::optional<Configuration> configuration, Opener opener) {
    if (!opener) {
        opener = [](const std::string& url) { return sys::UrlOpener().openURL(url); };
    }
    return std::shared_ptr<FacebookLogin>(new FacebookLogin(std::move(configuration), std::move(opener)));
}

FacebookLogin::FacebookLogin(std::optional<Configuration> configuration, Opener opener)
    : configuration_(std::move(configuration)), opener_(std::move(opener)) {}

// Takes the sheet, the observer and any request down without calling the completion.
FacebookLogin::~FacebookLogin() {
    tearDown();
}

// The completion is stored first because the failures below report through finish, so it can be
// called before start returns.
void FacebookLogin::start(ui::Window* parentWindow, Completion completion) {
    completion_ = std::move(completion);
    removeLeftoverToken();
    if (!configuration_) {
        fnd::Log::info(kLogComponent, "no Facebook sign-in is configured");
        finish(2, std::nullopt, error(kAuthErrorDomain, kLoginErrorCode));
        return;
    }
    WebCacheCleaner::clean();
    loadFBLoginPageOnWindow(parentWindow);
}

void FacebookLogin::loadFBLoginPageOnWindow(ui::Window* parentWindow) {
    const std::optional<fnd::Url> dialog = configuration_ ? fnd::Url::parse(configuration_->dialogURL) : std::nullopt;
    if (!dialog) {
        finish(2, std::nullopt, error(kAuthErrorDomain, kLoginErrorCode));
        return;
    }
    fbLoginWC_ = std::make_shared<OVFaceBookLoginWindowController>();
    // The controller is handed a plain pointer to this object, which is why tearDown clears the
    // delegate.
    fbLoginWC_->setDelegate(this);
    ui::Rect frame{0, 0, OVFaceBookLoginWindowController::kWidth, OVFaceBookLoginWindowController::kHeight};
    // The sheet's own size wins over the constants when the controller already has a window.
    if (const std::shared_ptr<ui::Window>& sheet = fbLoginWC_->window()) {
        frame.size = sheet->frame().size;
    }
    if (parentWindow) {
        frame.origin = {parentWindow->frame().minX() + OVFaceBookLoginWindowController::kOffsetX,
                        parentWindow->frame().minY() + OVFaceBookLoginWindowController::kOffsetY};
    }
    fbLoginWC_->beginSheet(parentWindow, frame);
    if (!parentWindow) {
        fbLoginWC_->window()->center();
    }

    // Observing begins before the browser is opened, so a quick redirect is not missed. The weak
    // pointer keeps the observer from prolonging this object's life.
    std::weak_ptr<FacebookLogin> weak = weak_from_this();
    observation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        LTInterAppNotification::kFacebookLoginNotification, nullptr, nullptr,
        [weak](const fnd::NotificationCenter::Notification& note) {
            if (auto self = weak.lock()) {
                self->didTrigegrCallbackEvent(note.userInfo[LTInterAppNotification::kTotalKey].stringValue());
            }
        });
    // The state ties the redirect to this attempt: it travels in the dialog address and has to
    // come back unchanged.
    state_ = LTWebLoginState::shared().issue();
    const fnd::Url page = net::FormEncoding::appendingQuery(*dialog, {{"client_id", configuration_->appId},
                                                                      {"scope", configuration_->scopes},
                                                                      {"display", "popup"},
                                                                      {"response_type", "token"},
                                                                      {"redirect_uri", configuration_->redirectURI},
                                                                      {"state", *state_}});
    fbLoginWC_->showProgress();
    if (fnd::Status opened = opener_(page.absoluteString()); !opened) {
        finish(2, std::nullopt, opened.error());
    }
}

// Redirects that arrive while none is awaited, and texts that do not parse as an address, are
// ignored without ending the sign-in.
void FacebookLogin::didTrigegrCallbackEvent(const std::string& total) {
    if (!completion_ || !state_) {
        return;
    }
    const std::optional<fnd::Url> url = fnd::Url::parse(total);
    if (!url) {
        return;
    }
    const std::string fragment = url->percentEncodedFragment().value_or("");
    const std::string query = url->percentEncodedQuery().value_or("");
    if (fragment.empty() && query.empty()) {
        // The provider always sends something back; a bare redirect means the forwarding page lost it.
        fnd::Log::error(kLogComponent, "a Facebook redirect arrived with neither fragment nor query");
        finish(2, std::nullopt, error(kDeveloperErrorDomain, kDeveloperErrorCode));
        return;
    }
    auto fragmentPairs = pairs(fragment);
    const auto queryPairs = pairs(query);
    std::optional<std::string> state;
    // A state in the fragment takes precedence, and the query is looked at only when the fragment
    // has none.
    if (auto found = fragmentPairs.find("state"); found != fragmentPairs.end()) {
        state = found->second;
    } else if (auto found = queryPairs.find("state"); found != queryPairs.end()) {
        state = found->second;
    }
    // A redirect that this sign-in did not start is not taken, whatever page opened it.
    if (!state || *state != *state_ || !LTWebLoginState::shared().consume(*state)) {
        // There is no finish here, so the sign-in goes on waiting for its own redirect. The
        // comparison comes before consume, so a foreign state does not use up the issued one.
        fnd::Log::info(kLogComponent, "a Facebook redirect without this sign-in's state is dropped");
        return;
    }
    // With state_ empty, a repeat of the same redirect stops at the first check of this method.
    state_.reset();
    observation_.reset();
    // The state is taken out so that the size check further down counts only the other fragment
    // fields.
    fragmentPairs.erase("state");
    if (auto token = fragmentPairs.find("access_token"); token != fragmentPairs.end() && !token->second.empty()) {
        sec::SecretValue secret(token->second);
        // Zeros of the same length overwrite the map's copy once the token is held as a
        // SecretValue.
        token->second.assign(token->second.size(), '\0');
        fetchProfile(std::move(secret));
        return;
    }
    const auto code = queryPairs.find("error_code");
    // One leftover fragment field is tolerated: "_=_" parses to the single pair "_" and "_", and
    // the refusal in the query still counts.
    if (fragmentPairs.size() <= 1 && code != queryPairs.end() && code->second == "200") {
        finish(2, std::nullopt, error(kAuthErrorDomain, kRefusedErrorCode));
        return;
    }
    finish(2, std::nullopt, error(kAuthErrorDomain, kLoginErrorCode));
}

void FacebookLogin::fetchProfile(sec::SecretValue token) {
    std::optional<fnd::Url> me = fnd::Url::parse(configuration_->graphURL);
    if (me) {
        me = me->appendingPathComponent("me");
    }
    // The scheme is checked here as well, because a configuration can be passed to make without
    // going through fromDeployment.
    if (!me || me->scheme() != "https") {
        finish(2, std::nullopt, error(kUserInfoErrorDomain, kProfileAddressErrorCode));
        return;
    }
    net::HttpRequest request = net::HttpRequest::get(
        net::FormEncoding::appendingQuery(*me, {{"fields", kProfileFields}, {"access_token", token.reveal()}}));
    request.timeout = kProfileTimeout;
    request.maxResponseBytes = kMaxProfileBytes;
    // The session is created on first use and lasts until tearDown cancels it.
    if (!session_) {
        session_ = makeSession(configuration_->trustAnchorsPem);
    }
    if (fbLoginWC_) {
        fbLoginWC_->showProgress();
    }
    std::weak_ptr<FacebookLogin> weak = weak_from_this();
    const std::string graph = configuration_->graphURL;
    session_->dataTask(std::move(request), [weak, graph, token = std::move(token)](const net::HttpResponse& response) {
        auto self = weak.lock();
        // A sheet closed during the request has already cleared completion_, so a late answer is
        // dropped here.
        if (!self || !self->completion_) {
            return;
        }
        if (response.error) {
            self->finish(2, std::nullopt, response.error);
            return;
        }
        auto profile = fnd::Json::parse(response.body);
        // Only a 2xx answer holding a JSON dictionary is a profile. Anything else fails with the
        // status code attached to the error.
        if (response.statusCode < 200 || response.statusCode >= 300 || !profile || !profile->isDictionary()) {
            self->finish(2, std::nullopt,
                         fnd::Error(kUserInfoErrorDomain, kProfileAnswerErrorCode,
                                    fnd::Value{{"statusCode", static_cast<int64_t>(response.statusCode)}}));
            return;
        }
        std::string base = graph;
        while (!base.empty() && base.back() == '/') {
            base.pop_back();
        }
        const std::optional<std::string> id = idText(*profile);
        // A numeric id is written back as text, so the details are built from one form of it.
        // Without an id the picture address stays empty.
        if (id) {
            profile->set("id", *id);
        }
        const std::optional<std::string> encodedId =
            id ? fnd::Url::addingPercentEncoding(*id, fnd::Url::AllowedCharacters::user()) : std::nullopt;
        profile->set("imageUrl", encodedId ? base + "/" + *encodedId + "/picture?height=60" : std::string());
        // The token joins the profile because the details are built from this dictionary alone.
        profile->set("accessToken", token.reveal());
        SocialUserDetails details = SocialUserDetails::fromDictionary(*profile);
        self->finish(1, std::move(details), std::nullopt);
    });
}

void FacebookLogin::finish(int64_t status, std::optional<SocialUserDetails> details, std::optional<fnd::Error> error) {
    // The first result is the only one: a close during the profile request ends the sign-in, and the request's
    // answer then finds no completion.
    Completion completion = std::move(completion_);
    // A move does not promise an empty source, and later calls rely on null to see that the result
    // was already given.
    completion_ = nullptr;
    if (!completion) {
        return;
    }
    // Everything is taken down before the caller hears of it, and no member is touched after the
    // completion, so the caller may start again or let go of this object from inside it.
    tearDown();
    completion(status, std::move(details), std::move(error));
}

// May run more than once, for example from finish and later from the destructor, so each part is
// checked first.
void FacebookLogin::tearDown() {
    observation_.reset();
    if (state_) {
        LTWebLoginState::shared().reset();
        state_.reset();
    }
    if (session_) {
        session_->invalidateAndCancel();
        session_.reset();
    }
    if (fbLoginWC_) {
        // Clearing the delegate before the sheet ends keeps this closing from coming back as a
        // close by the user.
        fbLoginWC_->setDelegate(nullptr);
        fbLoginWC_->endSheet();
    }
}

// Dropping the completion first makes this a silent end: unlike a close by the user, the caller
// gets no result.
void FacebookLogin::removeLoginWindow() {
    completion_ = nullptr;
    tearDown();
}

// Status 0 with neither details nor error tells the caller that the user gave up.
void FacebookLogin::loginWindowDidClose() {
    finish(0, std::nullopt, std::nullopt);
}

// Splits "a=1&&b" into a with "1" and b with an empty value. A repeated name keeps its last value,
// and a pair that cannot be decoded is left out.
std::map<std::string, std::string, std::less<>> FacebookLogin::pairs(std::string_view text) {
    std::map<std::string, std::string, std::less<>> result;
    size_t start = 0;
    while (start <= text.size()) {
        // Without a further "&" the end is the text's size, so the next start lies one past it and
        // the loop stops. Empty text takes one round and yields nothing.
        const size_t end = std::min(text.find('&', start), text.size());
        const std::string_view piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) {
            continue;
        }
        const size_t equals = piece.find('=');
        const std::string_view rawName = piece.substr(0, equals);
        std::string_view rawValue;
        if (equals != std::string_view::npos) {
            rawValue = piece.substr(equals + 1);
            // The value ends at a second equals sign, so "a=b=c" gives "b".
            rawValue = rawValue.substr(0, rawValue.find('='));
        }
        auto name = decoded(rawName);
        auto value = decoded(rawValue);
        if (name && value) {
            result[*name] = std::move(*value);
        }
    }
    return result;
}

// Called at each start, even when no sign-in is configured, and touches the defaults only if the
// key is there.
void FacebookLogin::removeLeftoverToken() {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    if (defaults && !defaults->object(kLeftoverTokenKey).isNull()) {
        defaults->removeObject(kLeftoverTokenKey);
    }
}
