#include "frameworks/nearbykit/LTPendingInvite.h"

#include "frameworks/nearbykit/LTPairingSecret.h"
#include "frameworks/nearbykit/LTSocket.h"
#include "frameworks/nearbykit/NearbyKitConstants.h"
#include "platform/foundation/Value.h"
#include "platform/net/LineReader.h"
#include "platform/net/SendAll.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::size_t kHeaderBytes = 8;
// A late or repeated answer is let through up to this size; anything larger is not an answer.
constexpr std::size_t kLargestAnswer = 64;

void putUInt32(fnd::Data& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

uint32_t readUInt32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

fnd::Data message(int64_t type, const uint8_t* payload, std::size_t size) {
    fnd::Data bytes;
    bytes.reserve(kHeaderBytes + size);
    putUInt32(bytes, static_cast<uint32_t>(type));
    putUInt32(bytes, static_cast<uint32_t>(size));
    bytes.insert(bytes.end(), payload, payload + size);
    return bytes;
}

} // namespace

LTPendingInvite::LTPendingInvite(int fd, Handlers handlers) : fd_(fd), handlers_(std::move(handlers)) {}

LTPendingInvite::~LTPendingInvite() {
    lineReader_.reset();
    stopWatching();
    LTSocket::closeSocketWithDescriptor(fd_);
}

void LTPendingInvite::start() {
    lineReader_ = LTSocket::readContextInfoFromSocket(
        fd_, [this](std::optional<std::string> line) { contextArrived(std::move(line)); });
}

void LTPendingInvite::contextArrived(std::optional<std::string> line) {
    if (line) {
        watch();
    }
    auto handler = handlers_.contextInfo;
    if (handler) {
        handler(std::move(line));
    }
}

void LTPendingInvite::watch() {
    source_ = fnd::RunLoop::current().addFileDescriptor(fd_, POLLIN, [this](short) { readable(); },
                                                        {fnd::kRunLoopCommonModes});
}

bool LTPendingInvite::sendChallenge(const fnd::Data& challenge) {
    const fnd::Data bytes = message(kPacketTypePairingChallenge, challenge.data(), challenge.size());
    if (!net::sendAll(fd_, bytes.data(), bytes.size())) {
        return false;
    }
    awaitingAnswer_ = true;
    answerTimerPending_ = true;
    answerTimer_ = fnd::RunLoop::current().performAfterDelay(LTPairingSecret::kAnswerTimeout,
                                                             [this] { answerTimedOut(); }, {fnd::kRunLoopCommonModes});
    return true;
}

bool LTPendingInvite::sendRejection() {
    const std::string_view text = kConnectionRejected;
    const fnd::Data bytes = message(kPacketTypeAcceptInfo, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return net::sendAll(fd_, bytes.data(), bytes.size());
}

int LTPendingInvite::takeDescriptor() {
    lineReader_.reset();
    stopWatching();
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool LTPendingInvite::readable() {
    // Whole messages only: the header first, then exactly the payload it announces, so the socket is left at a
    // message boundary for the session that may take it over.
    while (true) {
        const std::size_t wanted = incoming_.size() < kHeaderBytes
                                       ? kHeaderBytes - incoming_.size()
                                       : kHeaderBytes + readUInt32(incoming_.data() + 4) - incoming_.size();
        uint8_t buffer[kHeaderBytes + kLargestAnswer];
        ssize_t got;
        do {
            got = ::recv(fd_, buffer, std::min(wanted, sizeof buffer), MSG_DONTWAIT);
        } while (got < 0 && errno == EINTR);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            fail();
            return true;
        }
        if (got < 0) {
            return false;
        }
        incoming_.insert(incoming_.end(), buffer, buffer + got);
        if (incoming_.size() == kHeaderBytes) {
            const uint32_t type = readUInt32(incoming_.data());
            const uint32_t size = readUInt32(incoming_.data() + 4);
            if (type != kPacketTypePairingChallenge || size > kLargestAnswer) {
                fail();
                return true;
            }
        }
        if (incoming_.size() >= kHeaderBytes && incoming_.size() == kHeaderBytes + readUInt32(incoming_.data() + 4)) {
            const uint32_t type = readUInt32(incoming_.data());
            fnd::Data payload(incoming_.begin() + kHeaderBytes, incoming_.end());
            incoming_.clear();
            messageArrived(type, std::move(payload));
            return true; // the handler may have ended this object; the next message comes with the next event
        }
    }
}

void LTPendingInvite::messageArrived(uint32_t /*type*/, fnd::Data payload) {
    if (!awaitingAnswer_) {
        return; // a late or repeated answer: the question was already settled
    }
    if (payload.size() != LTPairingSecret::kAnswerBytes) {
        finishAnswer(std::nullopt);
        return;
    }
    finishAnswer(std::move(payload));
}

// A loop held up past the deadline fires its due timers before it looks at descriptors: an answer already waiting in
// the socket came in time and is read before the phone is taken for one that gave none.
void LTPendingInvite::answerTimedOut() {
    answerTimerPending_ = false;
    if (!awaitingAnswer_ || readable()) {
        return;
    }
    finishAnswer(std::nullopt);
}

void LTPendingInvite::finishAnswer(std::optional<fnd::Data> answer) {
    awaitingAnswer_ = false;
    if (answerTimerPending_) {
        answerTimerPending_ = false;
        fnd::RunLoop::current().cancelPerform(answerTimer_);
    }
    auto handler = handlers_.answer;
    if (handler) {
        handler(std::move(answer));
    }
}

void LTPendingInvite::stopWatching() {
    source_.reset();
    awaitingAnswer_ = false;
    if (answerTimerPending_) {
        answerTimerPending_ = false;
        fnd::RunLoop::current().cancelPerform(answerTimer_);
    }
}

void LTPendingInvite::fail() {
    stopWatching();
    auto handler = handlers_.lost;
    if (handler) {
        handler();
    }
}
