#pragma once

#include "app/accounts/FBLoginWCDelegate.h"
#include "app/accounts/OVSocialSignIn.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/security/SecretValue.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OVFaceBookLoginWindowController;
namespace net {
class HttpSession;
}

// The Facebook sign-in in the user's browser. The login dialog opens in the browser with a one-time state
// (LTWebLoginState) and asks for a token in the redirect's fragment; the redirect comes back through the product's
// link ("LTInterAppNotificationFacebookLogin") and is taken only while this sign-in waits and with its unused,
// unexpired state; then the profile is fetched. Meanwhile a sheet over the parent window says to continue in the
// browser. The token lives only in memory until the profile request and the sign-in's result; nothing of it is
// stored or logged.
//
// Status 0: the user closed the sheet (no error); 1: signed in, details given; 2: failed, error given. The first
// result is the only one.
class FacebookLogin : public OVSocialSignIn,
                      public FBLoginWCDelegate,
                      public std::enable_shared_from_this<FacebookLogin> {
public:
    static constexpr const char* kAuthErrorDomain = "FBAuthDomain";
    static constexpr const char* kUserInfoErrorDomain = "FBAuthUInfoDomain";
    static constexpr const char* kDeveloperErrorDomain = "FBDeveloeprErrorDomain";
    static constexpr int64_t kRefusedErrorCode = 0;
    static constexpr int64_t kLoginErrorCode = 1;
    static constexpr int64_t kProfileAddressErrorCode = 3;
    static constexpr int64_t kProfileAnswerErrorCode = 4;
    static constexpr int64_t kDeveloperErrorCode = 5;
    // What older builds kept in the user defaults; removed wherever it is found.
    static constexpr const char* kLeftoverTokenKey = "LTFbAccessTokenKey";
    static constexpr double kProfileTimeout = 30;
    static constexpr int64_t kMaxProfileBytes = 256 * 1024;

    struct Configuration {
        std::string appId;
        // Where the provider sends the browser back: the product's link, or an https page of the product's that
        // forwards to it.
        std::string redirectURI;
        // The login dialog and the profile API (https).
        std::string dialogURL = "https://www.facebook.com/v21.0/dialog/oauth";
        std::string graphURL = "https://graph.facebook.com";
        std::string scopes = "public_profile,email,user_location";
        std::vector<std::string> trustAnchorsPem;

        // "FacebookAppId" and "FacebookRedirectURI" (both needed), "FacebookDialogURL" and "FacebookGraphURL"
        // (https, optional), with the deployment's trust anchors; nullopt when a needed one is missing or unusable.
        static std::optional<Configuration> fromDeployment();
    };

    // How the dialog reaches the browser; the desktop's opener unless a test records.
    using Opener = std::function<fnd::Status(const std::string& url)>;

    // Without a configuration the sign-in fails at start (status 2, (FBAuthDomain, 1)) and opens nothing.
    static std::shared_ptr<FacebookLogin> make(std::optional<Configuration> configuration, Opener opener = {});
    ~FacebookLogin() override;

    void start(ui::Window* parentWindow, Completion completion) override;
    // Takes the sheet down and forgets the completion.
    void removeLoginWindow() override;
    void loginWindowDidClose() override;

    // Shows the sheet over the parent and opens the dialog in the browser.
    void loadFBLoginPageOnWindow(ui::Window* parentWindow);

    // The pairs of a fragment or query: split at "&", each piece at "=" (a third part is ignored, a piece without
    // one is a name with an empty value), each part percent-decoded ("+" a blank); a later name replaces an earlier
    // one; empty pieces and pieces that do not decode are skipped.
    static std::map<std::string, std::string, std::less<>> pairs(std::string_view text);
    // Removes the token older builds left in the user defaults.
    static void removeLeftoverToken();

    const std::shared_ptr<OVFaceBookLoginWindowController>& fbLoginWC() const { return fbLoginWC_; }
    bool isWaitingForRedirect() const { return state_.has_value(); }

private:
    FacebookLogin(std::optional<Configuration> configuration, Opener opener);
    void didTrigegrCallbackEvent(const std::string& total);
    void fetchProfile(sec::SecretValue token);
    void finish(int64_t status, std::optional<SocialUserDetails> details, std::optional<fnd::Error> error);
    // Ends whatever is under way: the wait for the redirect, its state, the profile request and the sheet.
    void tearDown();

    std::optional<Configuration> configuration_;
    Opener opener_;
    Completion completion_;
    std::optional<std::string> state_;
    std::shared_ptr<fnd::NotificationCenter::Observation> observation_;
    std::shared_ptr<OVFaceBookLoginWindowController> fbLoginWC_;
    std::shared_ptr<net::HttpSession> session_;
};
