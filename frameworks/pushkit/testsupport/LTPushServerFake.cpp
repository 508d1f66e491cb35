#include "frameworks/pushkit/testsupport/LTPushServerFake.h"

// Not yet serving: the contract first, so that callers build.
struct LTPushServerFake::State {
    Options options;
};

LTPushServerFake::LTPushServerFake() : LTPushServerFake(Options{}) {}
LTPushServerFake::LTPushServerFake(Options options) : state_(std::make_shared<State>(State{options})) {}
LTPushServerFake::~LTPushServerFake() = default;
fnd::Url LTPushServerFake::registerURL() const { return {}; }
fnd::Url LTPushServerFake::pollURL() const { return {}; }
std::vector<std::string> LTPushServerFake::trustAnchorsPem() const { return {}; }
LTPushConfiguration LTPushServerFake::configuration() const { return {}; }
bool LTPushServerFake::writeTrustAnchor(const std::string&) const { return false; }
void LTPushServerFake::setTokenAnswer(int, std::string) {}
void LTPushServerFake::queueNotification(const LTPushNotificationPayload&) {}
void LTPushServerFake::queueRawPollAnswer(int, std::string) {}
std::vector<LTPushServerFake::Request> LTPushServerFake::requests() const { return {}; }
std::vector<LTPushServerFake::Request> LTPushServerFake::requests(Request::Kind) const { return {}; }
std::vector<std::string> LTPushServerFake::registeredTokens() const { return {}; }
bool LTPushServerFake::waitFor(const std::function<bool()>&, double) const { return false; }
void LTPushServerFake::stop() {}
