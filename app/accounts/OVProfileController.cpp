/*
 * Talks to an account server on behalf of a caller: password and code logins, sign-up, mail
 * requests, social logins, account checks and logout. A request is a dictionary of parameters sent
 * as JSON; a reader method turns its answer into an error, an account or a state, which then goes
 * to the caller's completion. Most requests hold just that completion and do not need the
 * controller to stay alive. A social login runs in two stages, the sign-in object first and the
 * server second, and reports through callbacks stored in the controller, which cancelLogin clears.
 * Logout stores its task so that cancelRequest can reach it.
 */
#include "app/accounts/OVProfileController.h"

#include "app/accounts/FacebookLogin.h"
#include "app/accounts/LTAPIFactory.h"
#include "app/accounts/LTGoogleSignIn.h"
#include "app/accounts/OVAccountsTextUtilities.h"
#include "app/settings/OVConfig.h"
#include "frameworks/communicator/LTCommunicationManager.h"
#include "frameworks/communicator/LTCommunicationRequest.h"
#include "frameworks/communicator/LTCommunicationResponse.h"
#include "frameworks/communicator/LTCommunicationTask.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"
#include "platform/security/Bcrypt.h"

#include <cctype>
#include <limits>
#include <vector>

namespace {

constexpr const char* kLogComponent = "OVProfileController";

// The identity parameters a request may copy from LTAPIInfo.
enum class Identity { AccessToken, DeviceId, AppType, Country, IdToken };

// One line of an answer's status table: the server's number, then the domain and code of the error
// it becomes. statusError searches the rows from the top and takes the first match. Status 1 is
// handled before the search, so a row for 1 would have no effect.
struct StatusRow {
    int64_t status;
    std::string domain;
    int64_t code;
};

// This helper and the two after it fix the error domain, so a call site chooses just the code. The
// status tables name the domain in their rows instead, because one table mixes several domains.
fnd::Error parameterError(int64_t code) {
    return fnd::Error(LTAPIFactory::parameterErrorDomainKey(), code);
}

fnd::Error serverError(int64_t code) {
    return fnd::Error(LTAPIFactory::apiServerErrorDomainKey(), code);
}

fnd::Error responseError(int64_t code) {
    return fnd::Error(LTAPIFactory::apiResponseErrorDomainKey(), code);
}

// Adds the identity values in the order given, then "product" when the record has one and `withProduct`. False
// when a value the request needs is missing: such a request is not sent.
bool addIdentity(fnd::Value& parameters, const LTAPIInfo& info, std::initializer_list<Identity> keys,
                 bool withProduct) {
    for (Identity key : keys) {
        // Points at the optional inside the record, so no text is copied until the value has
        // passed the test below.
        const std::optional<std::string>* value = nullptr;
        const char* name = "";
        switch (key) {
        case Identity::AccessToken:
            value = &info.deviceToken();
            name = "appaccesstoken";
            break;
        case Identity::DeviceId:
            value = &info.deviceId();
            name = "deviceid";
            break;
        case Identity::AppType:
            value = &info.appType();
            name = "dv";
            break;
        case Identity::Country:
            value = &info.countryCode();
            name = "country";
            break;
        case Identity::IdToken:
            value = &info.userDeviceId();
            name = "id_token";
            break;
        }
        // An empty text counts as missing, just like an absent one. Keys earlier in the list have
        // been set by then, so after false the dictionary is half filled and the caller has to
        // drop it.
        if (!value->has_value() || (*value)->empty()) {
            return false;
        }
        parameters.set(name, **value);
    }
    // A record without a product does not fail the request; the key is simply left out. There is
    // no test for an empty text here, unlike for the identity values.
    if (withProduct && info.product()) {
        parameters.set("product", *info.product());
    }
    return true;
}

void addAll(fnd::Value& parameters, const fnd::Dictionary& extra) {
    for (const auto& [key, value] : extra) {
        parameters.set(key, value);
    }
}

// Null when the answer's data is not a dictionary. The pointer refers to data held by the
// response, so use it while the response is alive and do not carry it into a queued block.
const fnd::Value* answerObject(const LTCommunicationResponse& response) {
    const fnd::Value& data = response.responseData();
    return data.isDictionary() ? &data : nullptr;
}

// The answer's "status" when it is an integer.
std::optional<int64_t> integerStatus(const LTCommunicationResponse& response) {
    const fnd::Value* answer = answerObject(response);
    if (!answer) {
        return std::nullopt;
    }
    const fnd::Value* status = answer->find("status");
    // The type has to match: a text "1" or a real 1.0 gives no status here. Answers whose status
    // is text are read by their own methods, readOTPRequestAnswer and readSocialLoginAnswer.
    if (!status || !status->isInteger()) {
        return std::nullopt;
    }
    return status->intValue();
}

// The shared reading: status 1 is success, a listed status its error, any other integer (Server, status), no
// integer status the transport's error else (Server, unknownCode).
std::optional<fnd::Error> statusError(const LTCommunicationResponse& response, const std::vector<StatusRow>& rows,
                                      int64_t unknownCode) {
    const std::optional<int64_t> status = integerStatus(response);
    if (!status) {
        // The transport's error is consulted only in this branch. An answer that carries an
        // integer status is judged by that status, even if the response also holds an error.
        return response.responseError() ? *response.responseError() : serverError(unknownCode);
    }
    if (*status == 1) {
        return std::nullopt;
    }
    // With the password login's table, status 1004 gives the response domain with
    // loginPasswordErrorCode. Status 2000 has no row, so the loop ends and the result is the
    // server domain with 2000 itself as the code.
    for (const StatusRow& row : rows) {
        if (row.status == *status) {
            return fnd::Error(row.domain, row.code);
        }
    }
    return serverError(*status);
}

// Nothing for a missing key or a value of another type. An empty text is still a value and is
// returned as one, so callers that care about empty have to test for it. The result is a copy and
// outlives the answer.
std::optional<std::string> textField(const fnd::Value& answer, std::string_view key) {
    const fnd::Value* value = answer.find(key);
    if (!value || !value->isString()) {
        return std::nullopt;
    }
    return value->stringValue();
}

// The account of a login answer: "session" and "userid" both text.
std::shared_ptr<LTUserAccount> accountFrom(const fnd::Value& answer) {
    const std::optional<std::string> session = textField(answer, "session");
    const std::optional<std::string> userId = textField(answer, "userid");
    // One text without the other makes no account, so a returned account has both its user id and
    // its auth info set. Their contents are not examined.
    if (!session || !userId) {
        return nullptr;
    }
    auto account = std::make_shared<LTUserAccount>();
    account->setUserId(*userId);
    // The session of the answer becomes the access token of the account's auth info.
    auto authInfo = std::make_shared<LTAuthInfo>();
    authInfo->setAccessToken(*session);
    account->setAuthInfo(std::move(authInfo));
    return account;
}

// The account rows shared by the password login and the code login: status 1 with both texts, else data missing.
std::pair<std::shared_ptr<LTUserAccount>, std::optional<fnd::Error>>
readAccountAnswer(const LTCommunicationResponse& response, const std::vector<StatusRow>& rows) {
    std::optional<fnd::Error> error = statusError(response, rows, LTAPIFactory::loginUnknownErrorCode());
    if (error) {
        return {nullptr, std::move(error)};
    }
    // The dereference relies on the check above: statusError returns no error only after it has
    // read status 1 out of a dictionary, so answerObject cannot be null here. Moving this line
    // before that check would break the guarantee.
    if (auto account = accountFrom(*answerObject(response))) {
        return {std::move(account), std::nullopt};
    }
    return {nullptr, serverError(LTAPIFactory::loginUserAccountDataMissingCode())};
}

// A strict signed decimal: an optional sign, then digits only; -1 for anything else or an overflow.
int64_t strictInteger(const std::string& text) {
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Catches both the empty text and a sign with nothing after it, which the digit loop would
    // otherwise turn into 0.
    if (at == text.size()) {
        return -1;
    }
    int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (!std::isdigit(static_cast<unsigned char>(text[at]))) {
            return -1;
        }
        const int digit = text[at] - '0';
        // Tests before multiplying, since signed overflow is undefined in C++. The largest value
        // is 9223372036854775807: with 922337203685477580 gathered, a digit 7 gives a limit of
        // 922337203685477580 and is accepted, while a digit 8 gives 922337203685477579 and the
        // result is -1.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) {
            return -1;
        }
        value = value * 10 + digit;
    }
    // Examples: "+1006" gives 1006 and "1006 " gives -1 because of the space. A text "-1" gives
    // the same result as a failure, so the caller cannot tell the two apart.
    return negative ? -value : value;
}

std::string currentLanguage() {
    return fnd::Locale::current().identifier();
}

fnd::Error missingIdentityError() {
    return parameterError(LTAPIFactory::deviceIDMissingErrorCode());
}

// Completions never run inside the call that asked.
void later(std::function<void()> block) {
    // The block is queued even when the caller is already on the main queue. Such a caller
    // therefore sees its own call return before the completion runs, and can finish setting up its
    // state first.
    fnd::DispatchQueue::main()->async(std::move(block));
}

} // namespace

// Stores factories and runs none of them. The hash is computed at sign-up, and the deployment's
// settings are read when a social login asks for its sign-in object. Replacing these members
// replaces the hashing and the sign-ins without touching the rest of the controller.
OVProfileController::Dependencies OVProfileController::standardDependencies() {
    Dependencies dependencies;
    dependencies.hashPassword = [](const sec::SecretValue& password) {
        return sec::Bcrypt::hash(password, kPasswordHashCost);
    };
    // Without its settings the Facebook sign-in still starts, and fails at once with its own error.
    dependencies.makeFacebookSignIn = []() -> std::shared_ptr<OVSocialSignIn> {
        return FacebookLogin::make(FacebookLogin::Configuration::fromDeployment());
    };
    // A Google sign-in the deployment gives no settings for cannot start: the social login then ends at its first
    // step instead of waiting for it.
    dependencies.makeGoogleSignIn = []() -> std::shared_ptr<OVSocialSignIn> {
        auto configuration = LTOAuth2Configuration::fromDeployment();
        return configuration ? LTGoogleSignIn::make(std::move(*configuration)) : nullptr;
    };
    return dependencies;
}

// The social login reaches the controller through weak_from_this, which is empty unless a
// shared_ptr owns the object. A controller created without one would drop its sign-in results
// silently.
std::shared_ptr<OVProfileController> OVProfileController::make(Dependencies dependencies) {
    return std::shared_ptr<OVProfileController>(new OVProfileController(std::move(dependencies)));
}

OVProfileController::OVProfileController(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

OVProfileController::~OVProfileController() = default;

// The single way out for the requests here except logout. It touches no member of the controller,
// so the answer is read even after the controller is gone, as long as the handler itself does not
// need it.
void OVProfileController::send(const std::string& url, fnd::Value parameters, Handler handler) {
    auto parsed = fnd::Url::parse(url);
    if (!parsed) {
        // A URL that does not parse still reaches the handler, with a response made here that has
        // no data and a server error. Callers thus need one path for answers and failures alike,
        // and that path starts after this call has returned.
        later([handler = std::move(handler)] {
            handler(LTCommunicationResponse(std::nullopt, serverError(LTAPIFactory::unknownErrorCode())));
        });
        return;
    }
    LTCommunicationRequest request(*parsed);
    request.setRequestDataFormat(LTRequestDataFormatJSON);
    request.setRequestParameters(std::move(parameters));
    request.setShouldAppendDefaultParameters(false);
    auto task = LTCommunicationTask::make(std::move(request));
    auto manager = std::make_shared<LTCommunicationManager>();
    // The handler keeps the manager, so the request lives until its answer has been read even when the caller
    // dropped the client.
    manager->addCommunicationTask(task, [manager, handler = std::move(handler)](
                                            const LTCommunicationResponse& response) mutable {
        handler(response);
        // The manager holds the task, whose handler holds the manager: a cycle that keeps the
        // request alive while it waits. Letting go here ends the cycle, and it comes after the
        // handler because the response is still being read until then. The lambda is mutable for
        // this line.
        manager.reset();
    });
}

// ---------------------------------------------------------------------------------------------------- logins --

void OVProfileController::loginWithEmailId(const std::string& email, const sec::SecretValue& password,
                                           const LTAPIInfo& apiInfo, const fnd::Dictionary& additionalInfo,
                                           AccountCompletion completion) {
    fnd::Value parameters = fnd::Value::dictionary();
    if (!addIdentity(parameters, apiInfo,
                     {Identity::AccessToken, Identity::DeviceId, Identity::AppType, Identity::Country,
                      Identity::IdToken},
                     true)) {
        later([completion = std::move(completion)] { completion(nullptr, missingIdentityError()); });
        return;
    }
    parameters.set("email", email);
    parameters.set("password", password.reveal());
    // Added after the fixed parameters, so where a caller's key repeats one of them, the caller's
    // value is the last one set.
    addAll(parameters, additionalInfo);
    // The lambda keeps the completion and not the controller; this works because readLoginAnswer
    // needs no object. A reader that used members would need a weak pointer, as the social login
    // has.
    send(LTAPIFactory::loginURL().absoluteString(), std::move(parameters),
         [completion = std::move(completion)](const LTCommunicationResponse& response) {
             auto [account, error] = readLoginAnswer(response);
             completion(std::move(account), std::move(error));
         });
}

std::pair<std::shared_ptr<LTUserAccount>, std::optional<fnd::Error>>
OVProfileController::readLoginAnswer(const LTCommunicationResponse& response) {
    // The table sorts errors by domain: 1001 blames a parameter, 1002, 1003 and 1006 the server,
    // and 1004, 1005 and 1007 describe the account or its password. For 1005 the caller gets no
    // account and the response domain with loginAccountNotExistErrorCode. A number outside the
    // table, say 1008, comes back as a server error with code 1008.
    return readAccountAnswer(
        response, {
                      {1001, LTAPIFactory::parameterErrorDomainKey(), LTAPIFactory::invalidTokenErrorCode()},
                      {1002, LTAPIFactory::apiServerErrorDomainKey(), LTAPIFactory::loginErrorCode()},
                      {1003, LTAPIFactory::apiServerErrorDomainKey(), LTAPIFactory::loginServerErrorCode()},
                      {1004, LTAPIFactory::apiResponseErrorDomainKey(), LTAPIFactory::loginPasswordErrorCode()},
                      {1005, LTAPIFactory::apiResponseErrorDomainKey(),
                       LTAPIFactory::loginAccountNotExistErrorCode()},
                      {1006, LTAPIFactory::apiServerErrorDomainKey(), LTAPIFactory::loginBackendErrorCode()},
                      {1007, LTAPIFactory::apiResponseErrorDomainKey(),
                       LTAPIFactory::loginAccountCreationVerificationPendingErrorCode()},
                  });
}

// ------------------------------------------------------------------------------------ sign-up and the mails --

void OVProfileController::createAccountWithEmailId(const std::string& email, const sec::SecretValue& password,
                                                   const std::string& userName, const LTAPIInfo& apiInfo,
                                                   const fnd::Dictionary& additionalInfo,
                                                   SuccessCompletion completion) {
    fnd::Value parameters = fnd::Value::dictionary();
    // Checked before the password is hashed, so a request that cannot be sent does not pay for the
    // hash.
    if (!addIdentity(parameters, apiInfo,
                     {Identity::AccessToken, Identity::DeviceId, Identity::AppType, Identity::Country,
                      Identity::IdToken},
                     true)) {
        later([completion = std::move(completion)] { completion(false, missingIdentityError()); });
        return;
    }
    // Without a hash the request would create an account nobody can sign in to: it is not sent.
    fnd::Expected<std::string> hash = dependencies_.hashPassword(password);
    if (!hash) {
        // The hash's own error goes to the log. The caller gets an internal-domain error with a
        // fixed code instead and has no other trace of the cause.
        fnd::Log::error(kLogComponent, "Error: " + hash.error().localizedDescription());
        later([completion = std::move(completion)] {
            completion(false, fnd::Error(LTAPIFactory::internalErrorDomain(),
                                         LTAPIFactory::internalHandlerCreationErrorCode()));
        });
        return;
    }
    parameters.set("email", lowercased(email));
    parameters.set("password", *hash);
    parameters.set("name", userName);
    // The same hash text is used for both fields on purpose. Bcrypt salts its hashes, so hashing
    // the password a second time would give a different text and the two fields would no longer
    // match.
    parameters.set("confirmPassword", *hash);
    parameters.set("source", "custom");
    parameters.set("screen", kLoginSourceScreen);
    parameters.set("lang", currentLanguage());
    addAll(parameters, additionalInfo);
    send(LTAPIFactory::signupURL().absoluteString(), std::move(parameters),
         [completion = std::move(completion)](const LTCommunicationResponse& response) {
             std::optional<fnd::Error> error = readSignupAnswer(response);
             // Both arguments read the same optional, in an order the language leaves open. This
             // works because an optional that has been moved from still counts as holding a value,
             // so the flag comes out the same either way.
             completion(!error, std::move(error));
         });
}

std::optional<fnd::Error> OVProfileController::readSignupAnswer(const LTCommunicationResponse& response) {
    // Status 1 yields no error and so a true flag for the caller. Status 1003 is an error here,
    // although it concerns a sign-up whose address awaits verification, so the completion gets
    // false with signupEmailVerificationPendingErrorCode.
    return statusError(
        response,
        {
            {1001, LTAPIFactory::parameterErrorDomainKey(), LTAPIFactory::invalidTokenErrorCode()},
            {1002, LTAPIFactory::apiResponseErrorDomainKey(), LTAPIFactory::signupEmailExistisErrorCode()},
            {1003, LTAPIFactory::apiResponseErrorDomainKey(), LTAPIFactory::signupEmailVerificationPendingErrorCode()},
            {1004, LTAPIFactory::apiServerErrorDomainKey(), LTAPIFactory::signupBackendErrorCode()},
        },
        LTAPIFactory::signupUnknownErrorCode());
}

void OVProfileController::executeResendEmailWithEmailId(const std::string& email, const LTAPIInfo& apiInfo,
                                                        SuccessCompletion completion) {
    // The short form passes an empty dictionary, so both forms build and read the request in one
    // place.
    executeResendEmailWithEmailId(email, apiInfo, fnd::Dictionary(), std::move(completion));
}

void OVProfileController::executeResendEmailWithEmailId(const std::string& email, const LTAPIInfo& apiInfo,
                                                        const fnd::Dictionary& additionalInfo,
                                                        SuccessCompletion completion) {
    fnd::Value parameters = fnd::Value::dictionary();
    // Country is not in this list, so a record without a country can still ask for the mail, while
    // a password login or a sign-up with the same record would be stopped.
    if (!addIdentity(parameters, apiInfo, {Identity::AccessToken, Identity::DeviceId, Identity::AppType,
                                           Identity::IdToken},
                     true)) {
        later([completion = std::move(completion)] { completion(false, missingIdentityError()); });
        return;
    }
    parameters.set(LTAPIFactory::emailIdKey(), email);
    parameters.set("e", email);
    parameters.set("st", "ot");
    addAll(parameters, additionalInfo);
    // The handler takes its own copy of the address because the error for status 1003 carries it
    // back to the caller, and the caller's string may be gone by then.
    send(LTAPIFactory::resendEmailURL().absoluteString(), std::move(parameters),
         [completion = std::move(completion), email](const LTCommunicationResponse& response) {
             std::optional<fnd::Error> error = readResendEmailAnswer(response, email);
             completion(!error, std::move(error));
         });
}

std::optional<fnd::Error> OVProfileController::readResendEmailAnswer(const LTCommunicationResponse& response,
                                                                     const std::string& email) {
    // Handled ahead of the shared reading because a StatusRow has room for a domain and a code but
    // not for the extra dictionary with the address. An answer without an integer status compares
    // unequal to 1003 and goes on to statusError.
    if (integerStatus(response) == 1003) {
        return fnd::Error(LTAPIFactory::apiResponseErrorDomainKey(),
                          LTAPIFactory::verificationEmailNotExistErrorCode(), fnd::Value{{"email", email}});
    }
    return statusError(response,
                       {{1001, LTAPIFactory::parameterErrorDomainKey(), LTAPIFactory::invalidTokenErrorCode()}},
                       LTAPIFactory::resendEmailUnknownErrorCode());
}

void OVProfileController::executeForgotPasswordWithEmailId(const std::string& email, const LTAPIInfo& apiInfo,
                                                           SuccessCompletion completion) {
    fnd::Value parameters = fnd::Value::dictionary();
    // The same four values as for the resent mail, again without the country.
    if (!addIdentity(parameters, apiInfo, {Identity::AccessToken, Identity::DeviceId, Identity::AppType,
                                           Identity::IdToken},
                     true)) {
        later([completion = std::move(completion)] { completion(false, missingIdentityError()); });
        return;
    }
    parameters.set(LTAPIFactory::emailIdKey(), email);
    parameters.set("email", email);
    send(LTAPIFactory::forgotPasswordURL().absoluteString(), std::move(parameters),
         [completion = std::move(completion)](const LTCommunicationResponse& response) {
             std::optional<fnd::Error> error = readForgotPasswordAnswer(response);
             completion(!error, std::move(error));
         });
}

std::optional<fnd::Error> OVProfileController::readForgotPasswordAnswer(const LTCommunicationResponse& response) {
    // Status 1003 and an answer with neither a status nor a transport error share one code but
    // differ in domain: response for the first, server for the second. Compare the domain as well
    // as the code to tell them apart.
    return statusError(
        response,
        {
            {1001, LTAPIFactory::parameterErrorDomainKey(), LTAPIFactory::invalidTokenErrorCode()},
            {1002, LTAPIFactory::apiResponseErrorDomainKey(), LTAPIFactory::recoveryEmailNotExistErrorCode()},
            {1003, LTAPIFactory::apiResponseErrorDomainKey(), LTAPIFactory::forgotPasswordUnknownErrorCode()},
        },
        LTAPIFactory::forgotPasswordUnknownErrorCode());
}

// ------------------------------------------------------------------------------------------ one-time codes --

int64_t OVProfileController::leadingInteger(const std::string& text) {
    // Reads as much of a number as the text starts with and ignores the rest: "1200 OK" gives
    // 1200, " -12x" gives -12, and a text without leading digits gives 0. strictInteger rejects
    // such texts with -1, so the two are not interchangeable.
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    int64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        const int digit = text[at] - '0';
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) {
            // A number too large for the type stops at the limit on its side of zero instead of
            // wrapping. For "-9223372036854775808" the last digit trips the test, and the limit
            // returned is the very number written.
            return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// No identity values go into this request, so unlike its neighbours it has no early exit for a
// missing one. The product is the constant kOTPProduct and does not come from the caller's record.
void OVProfileController::requestOTPFor(const std::string& email, const LTAPIInfo&, SuccessCompletion completion) {
    fnd::Value parameters = fnd::Value::dictionary();
    parameters.set("email", email);
    parameters.set("product", kOTPProduct);
    send(LTAPIFactory::requestOTPURL().absoluteString(), std::move(parameters),
         [completion = std::move(completion)](const LTCommunicationResponse& response) {
             std::optional<fnd::Error> error = readOTPRequestAnswer(response);
             completion(!error, std::move(error));
         });
}

std::optional<fnd::Error> OVProfileController::readOTPRequestAnswer(const LTCommunicationResponse& response) {
    // This answer's status is text; a number there counts as none.
    const fnd::Value* answer = answerObject(response);
    const fnd::Value* status = answer ? answer->find("status") : nullptr;
    // statusError cannot be used for this answer: it wants an integer and takes 1 as success,
    // while here the status is text and success is 1200.
    if (!status || !status->isString()) {
        return response.responseError() ? *response.responseError()
                                        : serverError(LTAPIFactory::loginUnknownErrorCode());
    }
    // The leading number decides, so "1200" and "1200 sent" both succeed. A text such as "failed"
    // reads as 0 and ends in the default branch as a server error with code 0.
    switch (leadingInteger(status->stringValue())) {
    case 1200:
        return std::nullopt;
    case 1030:
        return responseError(LTAPIFactory::otpGenerationErrorCode());
    case 1031:
        return responseError(LTAPIFactory::otpSendErrorErrorCode());
    case 1400:
        return parameterError(LTAPIFactory::paramMissingErrorCode());
    case 1401:
        return responseError(LTAPIFactory::loginAccountNotExistErrorCode());
    default:
        return serverError(leadingInteger(status->stringValue()));
    }
}

void OVProfileController::loginWithOTPFor(const std::string& email, const sec::SecretValue& otp,
                                          const LTAPIInfo& apiInfo, AccountCompletion completion) {
    fnd::Value parameters = fnd::Value::dictionary();
    // Three values suffice here. Country and id_token are not required, and the product is left
    // out even when the record has one.
    if (!addIdentity(parameters, apiInfo, {Identity::AccessToken, Identity::DeviceId, Identity::AppType}, false)) {
        later([completion = std::move(completion)] { completion(nullptr, missingIdentityError()); });
        return;
    }
    parameters.set("email", email);
    parameters.set("otp", otp.reveal());
    parameters.set("srcsreen", kLoginSourceScreen);
    parameters.set("lang", currentLanguage());
    // This URL is already text, whereas the other callers turn a Url into text first. It is parsed
    // in send, and a failure there arrives as an ordinary error answer.
    send(LTAPIFactory::loginWithOTPURL(), std::move(parameters),
         [completion = std::move(completion)](const LTCommunicationResponse& response) {
             auto [account, error] = readOTPLoginAnswer(response);
             completion(std::move(account), std::move(error));
         });
}

std::pair<std::shared_ptr<LTUserAccount>, std::optional<fnd::Error>>
OVProfileController::readOTPLoginAnswer(const LTCommunicationResponse& response) {
    // A status has its meaning per answer, which is why the tables are not merged: 1401 is an
    // invalid parameter here but a missing account in readOTPRequestAnswer. Statuses 1023, 1024
    // and 1401 give the same error, so the caller cannot tell them apart. Success is integer
    // status 1 again, not 1200.
    return readAccountAnswer(
        response, {
                      {1023, LTAPIFactory::parameterErrorDomainKey(), LTAPIFactory::paramInvalidErrorCode()},
                      {1024, LTAPIFactory::parameterErrorDomainKey(), LTAPIFactory::paramInvalidErrorCode()},
                      {1032, LTAPIFactory::apiResponseErrorDomainKey(), LTAPIFactory::invalidOTPErrorCode()},
                      {1400, LTAPIFactory::parameterErrorDomainKey(), LTAPIFactory::invalidRequestDataErrorCode()},
                      {1401, LTAPIFactory::parameterErrorDomainKey(), LTAPIFactory::paramInvalidErrorCode()},
                      {1404, LTAPIFactory::parameterErrorDomainKey(), LTAPIFactory::dvMissingErrorCode()},
                      {1500, LTAPIFactory::apiServerErrorDomainKey(), LTAPIFactory::unknownErrorCode()},
                  });
}

// ------------------------------------------------------------------------------------------- social logins --

void OVProfileController::handleFacebookLogin(ui::Window* parentWindow, const LTAPIInfo& apiInfo,
                                              LoginCallback loginCallback, RegisterStartCallback registerStart) {
    // Calling an empty std::function throws, so an unset factory is turned into a null sign-in,
    // which handleSocialLogin ends at its first stage. The Google variant below works the same
    // way.
    handleSocialLogin(dependencies_.makeFacebookSignIn ? dependencies_.makeFacebookSignIn() : nullptr, parentWindow,
                      apiInfo, kLoginTypeFacebook, std::move(loginCallback), std::move(registerStart));
}

void OVProfileController::handleGoogleLogin(ui::Window* parentWindow, const LTAPIInfo& apiInfo,
                                            LoginCallback loginCallback, RegisterStartCallback registerStart) {
    handleSocialLogin(dependencies_.makeGoogleSignIn ? dependencies_.makeGoogleSignIn() : nullptr, parentWindow,
                      apiInfo, kLoginTypeGoogle, std::move(loginCallback), std::move(registerStart));
}

void OVProfileController::handleSocialLogin(std::shared_ptr<OVSocialSignIn> signIn, ui::Window* parentWindow,
                                            const LTAPIInfo& apiInfo, int64_t loginType, LoginCallback loginCallback,
                                            RegisterStartCallback registerStart) {
    // Stored before the null check and before the start, because both outcomes are delivered
    // through these members. The controller holds one pair, so a new social login takes the place
    // of the previous one's callbacks.
    loginCallback_ = std::move(loginCallback);
    socialLoginRegisterStartCallback_ = std::move(registerStart);
    std::weak_ptr<OVProfileController> weak = weak_from_this();
    if (!signIn) {
        // No sign-in can run here: the login ends at its first step rather than waiting for good.
        later([weak] {
            if (auto self = weak.lock()) {
                self->finishSocialLogin(nullptr, std::nullopt, LTSocialLoginStage::socialSignIn);
            }
        });
        return;
    }
    // The set owns the sign-in while it runs; without this entry it could be destroyed as soon as
    // this method returns. Its handler gets a weak pointer, because a sign-in that stores a
    // handler owning it would keep itself alive for good.
    signIns_.insert(signIn);
    std::weak_ptr<OVSocialSignIn> weakSignIn = signIn;
    signIn->start(parentWindow, [weak, weakSignIn, apiInfo, loginType](int64_t status,
                                                                        std::optional<SocialUserDetails> details,
                                                                        std::optional<fnd::Error> error) {
        // The sign-in is alive while it reports; from here on the hop keeps it until its window is removed.
        std::shared_ptr<OVSocialSignIn> reporting = weakSignIn.lock();
        // The hop matters for lifetime: socialSignInEnded drops the set's reference, and doing so
        // directly would risk destroying the sign-in while its own code is still on the stack.
        later([weak, reporting, status, details = std::move(details), error = std::move(error), apiInfo,
               loginType]() mutable {
            auto self = weak.lock();
            if (!self) {
                // Without a controller there is nobody to report to, but the Google window still
                // has to be taken down. The test mirrors the one in socialSignInEnded.
                if (reporting && loginType == kLoginTypeGoogle) {
                    reporting->removeLoginWindow();
                }
                return;
            }
            self->socialSignInEnded(reporting, status, std::move(details), std::move(error), apiInfo, loginType);
        });
    });
}

void OVProfileController::socialSignInEnded(const std::shared_ptr<OVSocialSignIn>& signIn, int64_t status,
                                            std::optional<SocialUserDetails> details,
                                            std::optional<fnd::Error> error, const LTAPIInfo& apiInfo,
                                            int64_t loginType) {
    // Cleaning up comes before the check of the callbacks, so a cancelled login also closes its
    // window and gives up its sign-in. A null pointer means the sign-in had already gone, and then
    // there is nothing to release.
    if (signIn) {
        if (loginType == kLoginTypeGoogle) {
            signIn->removeLoginWindow();
        }
        signIns_.erase(signIn);
    }
    // This is how a cancelled login ends: cancelLogin emptied both members, so nothing is reported
    // and nothing is sent. A login started with either callback empty stops here as well.
    if (!loginCallback_ || !socialLoginRegisterStartCallback_) {
        return;
    }
    // Only status 1 goes on to the server. Otherwise the sign-in's error is passed on as it came,
    // and it may be empty.
    if (status != 1) {
        finishSocialLogin(nullptr, std::move(error), LTSocialLoginStage::socialSignIn);
        return;
    }
    const std::optional<std::string> email = details ? std::optional<std::string>(details->email) : std::nullopt;
    // The go-ahead may cancel the login from inside; it is asked on a copy.
    RegisterStartCallback registerStart = socialLoginRegisterStartCallback_;
    // The callback is asked first and the details are tested second, so the caller hears of the
    // finished sign-in even when there are no details; the address it gets is then empty.
    if (!registerStart(email) || !details) {
        // A no, or a yes without details to send: nothing goes to the server.
        finishSocialLogin(nullptr, std::nullopt, LTSocialLoginStage::socialSignIn);
        return;
    }
    socialLoginWithUserDetails(*details, apiInfo, loginType);
}

void OVProfileController::socialLoginWithUserDetails(const SocialUserDetails& details, const LTAPIInfo& apiInfo,
                                                     int64_t loginType) {
    fnd::Value parameters = fnd::Value::dictionary();
    std::weak_ptr<OVProfileController> weak = weak_from_this();
    if (!addIdentity(parameters, apiInfo,
                     {Identity::AccessToken, Identity::DeviceId, Identity::AppType, Identity::Country,
                      Identity::IdToken},
                     true)) {
        // Reported with the serverLogin stage although nothing was sent: the stage tells the
        // caller that the sign-in itself had succeeded. The hop keeps the callback from running
        // inside the method that found the gap.
        later([weak] {
            if (auto self = weak.lock()) {
                self->finishSocialLogin(nullptr, missingIdentityError(), LTSocialLoginStage::serverLogin);
            }
        });
        return;
    }
    parameters.set(LTAPIFactory::emailIdKey(), details.email);
    // Google is the one type tested for; another login type is sent as "Facebook". A third
    // provider would need its own case here and in readSocialLoginAnswer.
    parameters.set("source", loginType == kLoginTypeGoogle ? "gplus" : "Facebook");
    parameters.set("screen", kLoginSourceScreen);
    parameters.set("username", details.name);
    parameters.set("refresh_token", details.refreshToken.reveal());
    parameters.set("access_token", details.accessToken.reveal());
    parameters.set("id_token", details.idToken.reveal());
    parameters.set("user_info", fnd::Value{{"emailid", details.email},
                                           {"name", details.name},
                                           {"firstname", details.firstName},
                                           {"lastname", details.lastName},
                                           {"imageurl", details.imageUrl},
                                           {"userid", details.userId}});
    // The handler copies the details because the answer supplies just the session and the user id;
    // address, name and account type are filled in from what is captured here.
    send(LTAPIFactory::socialLoginURL().absoluteString(), std::move(parameters),
         [weak, details, loginType](const LTCommunicationResponse& response) {
             auto [account, error] = readSocialLoginAnswer(response, details, loginType);
             // The answer is read first, while the response exists, and the finished result then
             // moves to the main queue. The controller is looked up there, so if it has gone in
             // the meantime the result is dropped.
             later([weak, account = std::move(account), error = std::move(error)]() mutable {
                 if (auto self = weak.lock()) {
                     self->finishSocialLogin(std::move(account), std::move(error), LTSocialLoginStage::serverLogin);
                 }
             });
         });
}

std::pair<std::shared_ptr<LTUserAccount>, std::optional<fnd::Error>>
OVProfileController::readSocialLoginAnswer(const LTCommunicationResponse& response, const SocialUserDetails& details,
                                           int64_t loginType) {
    const fnd::Value* answer = answerObject(response);
    // The fallback for answers that cannot be understood: the transport's error if there is one,
    // otherwise a fixed server code. It captures by reference and is used only within this method.
    const auto unknown = [&] {
        return response.responseError() ? *response.responseError()
                                         : serverError(LTAPIFactory::socialLoginRegistrationErrorCode());
    };
    if (!answer) {
        return {nullptr, unknown()};
    }
    if (auto account = accountFrom(*answer)) {
        // A session and a user id sign the user in whatever the status says.
        account->setEmail(details.email);
        account->setUserName(details.username);
        account->setAccountType(loginType == kLoginTypeGoogle     ? LTUserAccount::kAccountTypeGoogle
                                : loginType == kLoginTypeFacebook ? LTUserAccount::kAccountTypeFacebook
                                                                  : LTUserAccount::kAccountTypeCustom);
        return {std::move(account), std::nullopt};
    }
    const std::optional<std::string> status = textField(*answer, "status");
    // The status of this answer is text, and a reason is read just for "error". An integer status
    // counts as absent here, so such an answer ends in the fallback even if it has a reason.
    if (!status || *status != "error") {
        return {nullptr, unknown()};
    }
    // The value -1 stands for a reason that is missing, of another type or not a clean number. It
    // matches no case below and reaches the caller as a server error with code -1.
    int64_t reason = -1;
    if (const fnd::Value* value = answer->find("reason")) {
        if (value->isInteger()) {
            reason = value->intValue();
        } else if (value->isString()) {
            // The reason may come as an integer, a text or a real. 1006, "1006" and 1006.0 all
            // lead to invalidSecretErrorCode, while "1006x" fails the strict reading and becomes
            // -1.
            reason = strictInteger(value->stringValue());
        } else if (value->type() == fnd::Value::Type::Real) {
            reason = static_cast<int64_t>(value->doubleValue());
        }
    }
    switch (reason) {
    case 1006:
        return {nullptr, parameterError(LTAPIFactory::invalidSecretErrorCode())};
    case 1001:
        return {nullptr, parameterError(LTAPIFactory::invalidTokenErrorCode())};
    default:
        // A reason without a case of its own is handed on as the code, so 1010 becomes a server
        // error with code 1010.
        return {nullptr, serverError(reason)};
    }
}

void OVProfileController::finishSocialLogin(std::shared_ptr<LTUserAccount> account, std::optional<fnd::Error> error,
                                            LTSocialLoginStage stage) {
    // Calls a copy, because the callback may call cancelLogin or start another login, and either
    // would overwrite the stored function while it is running. After a cancel the copy is empty
    // and the result is dropped. The stored callback is not cleared here.
    if (LoginCallback callback = loginCallback_) {
        callback(std::move(account), std::move(error), stage);
    }
}

// Stops the reporting and not the work: a sign-in or request already under way goes on, and its
// result finds no callback in socialSignInEnded or finishSocialLogin. Both members are cleared
// together because either one missing ends the login.
void OVProfileController::cancelLogin() {
    loginCallback_ = nullptr;
    socialLoginRegisterStartCallback_ = nullptr;
}

// -------------------------------------------------------------------------------- account check and logout --

void OVProfileController::checkAccountStateWithEmailId(const std::string& email, const LTAPIInfo& apiInfo,
                                                       AccountStateCompletion completion) {
    fnd::Value parameters = fnd::Value::dictionary();
    if (!addIdentity(parameters, apiInfo, {Identity::AccessToken, Identity::DeviceId, Identity::AppType,
                                           Identity::IdToken},
                     true)) {
        later([completion = std::move(completion)] {
            // The two flags and the login type are mere placeholders beside an error; the caller
            // has to look at the error first.
            completion(missingIdentityError(), false, false, kLoginTypeEmail);
        });
        return;
    }
    parameters.set("email", email);
    send(LTAPIFactory::checkUserURL().absoluteString(), std::move(parameters),
         [completion = std::move(completion)](const LTCommunicationResponse& response) {
             AccountState state = readAccountStateAnswer(response);
             // The state is worked out while the response is still there, and its copy travels to
             // the main queue. The completion is copied too, since the enclosing lambda is not
             // mutable and cannot move it out.
             later([completion, state = std::move(state)] {
                 completion(state.error, state.accountExists, state.emailKnown, state.loginType);
             });
         });
}

OVProfileController::AccountState OVProfileController::readAccountStateAnswer(const LTCommunicationResponse& response) {
    AccountState state;
    const std::optional<int64_t> status = integerStatus(response);
    if (!status) {
        // An answer without a status is no answer about the account: never read as "no account".
        state.error = response.responseError() ? *response.responseError()
                                                : serverError(LTAPIFactory::accountStateCheckErrorCode());
        return state;
    }
    switch (*status) {
    case 1001:
        state.error = parameterError(LTAPIFactory::invalidTokenErrorCode());
        break;
    // A valid answer, not a failure: no error is set and the state keeps its initial values.
    // Status 1011 differs from it by marking the address as known.
    case 1005:
        break;
    case 1011:
        state.emailKnown = true;
        break;
    case 1012:
        state.error = serverError(LTAPIFactory::accountStateCheckEmptyResponseCode());
        break;
    case 1013:
        // Replaces the whole state in the order of its members: no error, account exists, address
        // known, then the login type. Statuses 1013, 1014 and 1015 differ in that last value,
        // which tells the caller how the account signs in.
        state = {std::nullopt, true, true, kLoginTypeGoogle};
        break;
    case 1014:
        state = {std::nullopt, true, true, kLoginTypeFacebook};
        break;
    case 1015:
        state = {std::nullopt, true, true, kLoginTypeEmail};
        break;
    default:
        // Unlike in statusError, an unlisted number is not passed on as the code: status 1020 and
        // an answer without any status or transport error give the same error.
        state.error = serverError(LTAPIFactory::accountStateCheckErrorCode());
        break;
    }
    return state;
}

std::string OVProfileController::logoutWithUserId(const std::string& userId, const sec::SecretValue& session,
                                                  const LTAPIInfo& apiInfo, LogoutCompletion completion) {
    fnd::Value parameters = fnd::Value::dictionary();
    // The tests run from left to right and stop at the first failure. An empty user id or session
    // is reported with the same missing-value error as an absent identity value, and nothing is
    // sent. The product is added by the second call.
    if (!addIdentity(parameters, apiInfo, {Identity::AccessToken, Identity::DeviceId}, false) ||
        !addIdentity(parameters, apiInfo, {Identity::AppType, Identity::IdToken}, true) || userId.empty() ||
        session.reveal().empty()) {
        later([completion = std::move(completion)] { completion(std::nullopt, missingIdentityError()); });
        // The identifier is a constant, returned here as well, so getting one back does not prove
        // that a request went out.
        return kLogoutRequestIdentifier;
    }
    parameters.set("userid", userId);
    parameters.set("session", session.reveal());
    const fnd::Url url = LTAPIFactory::logoutURL();
    if (OVConfig::isTestBuild()) {
        // The keys only: the values carry the session and the API token.
        std::string keys;
        // The parameters are moved into the request further down, so the keys have to be gathered
        // before that. The dereference holds because the value was created as a dictionary above.
        for (const auto& [key, value] : *parameters.asDictionary()) {
            keys += (keys.empty() ? "" : ", ") + key;
        }
        fnd::Log::info(kLogComponent, "Request Url: " + LTCommunicationRequest::loggableURL(url));
        fnd::Log::info(kLogComponent, "Request Parameters: " + keys);
    }
    // Built here and not through send, because send keeps its task to itself and this one has to
    // be stored for cancelRequest.
    LTCommunicationRequest request(url);
    request.setRequestDataFormat(LTRequestDataFormatJSON);
    request.setRequestParameters(std::move(parameters));
    request.setShouldAppendDefaultParameters(false);
    auto task = LTCommunicationTask::make(std::move(request));
    // Our manager drops its tasks when it goes, so the answer's handler keeps it until the answer has been read.
    auto manager = std::make_shared<LTCommunicationManager>();
    manager->addCommunicationTask(task, [manager, completion = std::move(completion)](
                                            const LTCommunicationResponse& response) mutable {
        // Stays empty when the data is not a dictionary. The data is copied, since the completion
        // runs later on the main queue, when the response may be gone.
        std::optional<fnd::Value> answer;
        if (response.responseData().isDictionary()) {
            answer = response.responseData();
        }
        std::optional<fnd::Error> error = readLogoutAnswer(response);
        later([completion = std::move(completion), answer = std::move(answer), error = std::move(error)] {
            completion(answer, error);
        });
        manager.reset();
    });
    // Holds one task: a further logout replaces it, and cancelRequest then reaches the newer one.
    logoutRequest_ = task;
    return kLogoutRequestIdentifier;
}

std::optional<fnd::Error> OVProfileController::readLogoutAnswer(const LTCommunicationResponse& response) {
    // Only status 1 is a logout: a server that answered anything else did not end the session.
    return statusError(response,
                       {
                           {1001, LTAPIFactory::parameterErrorDomainKey(), LTAPIFactory::invalidTokenErrorCode()},
                           {1003, LTAPIFactory::parameterErrorDomainKey(), LTAPIFactory::invalidSessionIdErrorCode()},
                       },
                       LTAPIFactory::unknownErrorCode());
}

// Does nothing for another identifier or when no logout is stored. The task is forgotten after the
// cancel, so a second call with the same identifier has no effect.
void OVProfileController::cancelRequest(const std::string& identifier) {
    if (identifier != kLogoutRequestIdentifier || !logoutRequest_) {
        return;
    }
    logoutRequest_->cancel();
    logoutRequest_.reset();
}
