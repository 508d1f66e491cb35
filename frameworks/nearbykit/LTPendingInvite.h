#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ValueFwd.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace net {
class LineReader;
}

// A connection the advertiser has taken but not accepted: it reads the peer's context line, puts the pairing
// challenge to a returning phone and waits for the user's decision, all on the run loop without blocking it, and
// hands the descriptor over only when the phone is accepted. Until then nothing the peer sends reaches a session:
// the only message a phone may send is its answer to the challenge (type 9); any other one ends the connection.
//
// Main thread only. Handlers may destroy the object from inside their call.
class LTPendingInvite {
public:
    struct Handlers {
        // The context line, or nothing when it did not come (closed, failed, too long, too slow).
        std::function<void(std::optional<std::string> line)> contextInfo;
        // Once per challenge: the phone's 32-byte answer, or nothing when it gave none in time or a malformed one.
        std::function<void(std::optional<fnd::Data> answer)> answer;
        // After the context line: the peer closed, failed or sent something it may not send now.
        std::function<void()> lost;
    };

    // Takes `fd` over; it is closed with the object unless taken.
    LTPendingInvite(int fd, Handlers handlers);
    ~LTPendingInvite();
    LTPendingInvite(const LTPendingInvite&) = delete;
    LTPendingInvite& operator=(const LTPendingInvite&) = delete;

    void start();
    // Sends the challenge (type 9) and waits for the answer; false when the socket did not take it.
    bool sendChallenge(const fnd::Data& challenge);
    // Tells the peer it was refused (type 6, "Rejected").
    bool sendRejection();
    // Stops watching and hands the descriptor to the caller.
    int takeDescriptor();
    int descriptor() const { return fd_; }

private:
    void contextArrived(std::optional<std::string> line);
    void watch();
    // Reads what has arrived; true when it called a handler (which may have destroyed this object).
    bool readable();
    void messageArrived(uint32_t type, fnd::Data payload);
    void answerTimedOut();
    void finishAnswer(std::optional<fnd::Data> answer);
    void stopWatching();
    // Calls a handler last: it may destroy this object.
    void fail();

    int fd_ = -1;
    Handlers handlers_;
    std::unique_ptr<net::LineReader> lineReader_;
    std::unique_ptr<fnd::RunLoop::Source> source_;
    // Bytes of the message being read: the 8-byte header, then the payload.
    std::vector<uint8_t> incoming_;
    bool awaitingAnswer_ = false;
    uint64_t answerTimer_ = 0;
    bool answerTimerPending_ = false;
};
