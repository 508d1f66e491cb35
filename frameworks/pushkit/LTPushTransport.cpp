#include "frameworks/pushkit/LTPushTransport.h"

struct LTPushTransport::State {
    Configuration configuration;
    Delivery delivery;
    bool running = false;
};

LTPushTransport::LTPushTransport(Configuration configuration, Delivery delivery)
    : state_(std::make_shared<State>(State{std::move(configuration), std::move(delivery)})) {}

LTPushTransport::~LTPushTransport() {
    stop();
}

bool LTPushTransport::start() {
    return false;
}

void LTPushTransport::stop() {
    state_->running = false;
}

bool LTPushTransport::isRunning() const {
    return state_->running;
}

double LTPushTransport::currentBackOff() const {
    return 0;
}

std::optional<std::string> LTPushTransport::pendingAcknowledgement() const {
    return std::nullopt;
}

std::optional<std::vector<LTPushNotificationPayload>> LTPushTransport::parseAnswer(std::string_view) {
    return std::nullopt;
}
