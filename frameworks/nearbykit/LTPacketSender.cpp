/*
 * Turns packets and files into messages and writes them to an output stream from a thread of its
 * own. A send call builds its messages on the caller's thread and hands them over; the first one
 * also starts the thread, which opens the stream. From there on has-space events drive the work:
 * the message at the head of the queue is cut into chunks, each written out before the next is
 * staged. Timers beside this report congestion and give up a peer that stopped reading. Stopping
 * is final: later sends do nothing.
 */
#include "frameworks/nearbykit/LTPacketSender.h"

#include "frameworks/nearbykit/LTPacketSenderDelegate.h"
#include "frameworks/nearbykit/LTStreamThread.h"
#include "frameworks/nearbykit/NearbyKitConstants.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/net/OutputStream.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kLogComponent = "NearbyKit";
constexpr const char* kStreamError = "Stream Error";
// The size travels as a 32-bit number, so 4294967295 bytes is the most a message can announce.
constexpr uint64_t kWireSizeLimit = uint64_t{1} << 32;

constexpr size_t kHeaderBytes = 8;

// Owns an open descriptor. It cannot be copied, because a second copy would close the same number
// again.
struct FileDescriptor {
    explicit FileDescriptor(int descriptor) : fd(descriptor) {}
    ~FileDescriptor() { ::close(fd); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    const int fd;
};

} // namespace

// The atomics and the delegate, which has its own mutex, are shared with the calling threads; the
// queue, the chunk and the counters belong to the sender thread and need no lock.
struct LTPacketSender::State {
    // One queued message: three entries (type, size, payload) until its type and size are out.
    struct Message {
        int64_t type = 0;
        uint64_t size = 0;
        fnd::Data bytes;
        // An open file to read the payload from, closed with the last copy of the message.
        std::shared_ptr<FileDescriptor> file;
        // The context information goes out without type or size.
        bool raw = false;
        ProgressBlock progress;
        uint64_t entries = kNumberOfMessageComponents;
    };

    State(std::shared_ptr<net::OutputStream> outputStream, std::string reciever)
        : stream(std::move(outputStream)), recieverDevice(std::move(reciever)), thread("NearbyKit send") {}

    // Sender thread from here on.
    void begin();
    void enqueue(std::vector<Message> messages);
    void writeStep();
    // Fills the chunk with the head message's next bytes; false when its file gave out.
    bool stageChunk(Message& message);
    void complete();
    void streamEnd();
    void shutdown();
    void qualityOfServiceTick();
    void pollTick();
    uint64_t queuedEntries() const;
    void reportOnMain(std::function<void(LTPacketSenderDelegate&, LTPacketSender&)> report);
    std::shared_ptr<LTPacketSenderDelegate> liveDelegate() const;

    LTPacketSender* owner = nullptr;
    std::weak_ptr<State> self;
    std::shared_ptr<net::OutputStream> stream;
    const std::string recieverDevice;
    std::atomic<bool> shouldDropDelayedMessages{false};
    std::atomic<bool> shouldMonitorNetwork{false};
    std::atomic<bool> stopThread{false};
    mutable std::mutex delegateMutex;
    std::weak_ptr<LTPacketSenderDelegate> delegate;
    LTStreamThread thread;

    std::deque<Message> queue;
    // The chunk being written: a message's header with its first piece, or a further piece. A write the stream takes
    // only in part is finished on the next event before anything new is staged.
    std::array<uint8_t, kHeaderBytes + kPacketSize> chunk{};
    size_t chunkLength = 0;
    size_t chunkWritten = 0;
    size_t chunkHeaderLength = 0;
    // Set when the header is staged, which may be before the stream has taken it.
    bool headerSent = false;
    uint64_t totalBytesWritten = 0;
    uint64_t bytesStaged = 0;
    // True when a has-space event found the queue empty. The next enqueue() must then write by
    // itself.
    bool shouldSendData = false;
    bool ended = false;
    // Counts the sends that met a backlog since the last tick, including those that were queued
    // all the same.
    uint64_t numberOfMessagesDropped = 0;
    int stalledPolls = 0;
    std::shared_ptr<fnd::Timer> qualityOfServiceTimer;
    std::shared_ptr<fnd::Timer> outputStreamPollingTimer;
};

// Gives null once stopping has begun, so callers report nothing after that. The returned pointer
// keeps the delegate alive during the call.
std::shared_ptr<LTPacketSenderDelegate> LTPacketSender::State::liveDelegate() const {
    if (stopThread.load()) {
        return nullptr;
    }
    std::lock_guard lock(delegateMutex);
    return delegate.lock();
}

void LTPacketSender::State::reportOnMain(std::function<void(LTPacketSenderDelegate&, LTPacketSender&)> report) {
    // Holds the state weakly and looks again on the main queue, because the sender may be stopped
    // or destroyed before the block runs.
    fnd::DispatchQueue::main()->async([weak = self, report = std::move(report)] {
        std::shared_ptr<State> state = weak.lock();
        if (!state || !state->owner) {
            return;
        }
        if (std::shared_ptr<LTPacketSenderDelegate> delegate = state->liveDelegate()) {
            report(*delegate, *state->owner);
        }
    });
}

void LTPacketSender::State::begin() {
    // Installed before the stream is scheduled and opened, so the first event finds it.
    stream->setEventHandler([this](net::StreamEvent event) {
        switch (event) {
        case net::StreamEvent::HasSpaceAvailable:
            writeStep();
            break;
        case net::StreamEvent::ErrorOccurred:
        case net::StreamEvent::EndEncountered:
            streamEnd();
            break;
        default:
            break;
        }
    });
    fnd::RunLoop& loop = fnd::RunLoop::current();
    stream->schedule(loop, fnd::kDefaultRunLoopMode);
    stream->open();
    // Looked at once, when the thread starts: a flag set after the first send still steers
    // enqueue() but gets no timer and so no reports.
    if (shouldMonitorNetwork.load() || shouldDropDelayedMessages.load()) {
        qualityOfServiceTimer =
            fnd::Timer::scheduled(kQualityOfServiceInterval, true, [this](fnd::Timer&) { qualityOfServiceTick(); });
    }
    stalledPolls = 0;
    outputStreamPollingTimer = fnd::Timer::scheduled(kPollInterval, true, [this](fnd::Timer&) { pollTick(); });
}

// An untouched message counts three, one whose header is out counts one. A head in progress with
// one more waiting gives 1 + 3 = 4.
uint64_t LTPacketSender::State::queuedEntries() const {
    uint64_t entries = 0;
    for (const Message& message : queue) {
        entries += message.entries;
    }
    return entries;
}

// A name and its file's data arrive here together, so nothing can come between them.
void LTPacketSender::State::enqueue(std::vector<Message> messages) {
    if (ended || stopThread.load()) {
        return;
    }
    const bool dropping = shouldDropDelayedMessages.load();
    // A head in progress alone (1) is no backlog, so one message may wait behind it; a message not
    // yet begun (3) is. Dropping takes the whole batch, so a file name is never queued without its
    // data.
    if ((dropping || shouldMonitorNetwork.load()) && queuedEntries() >= kNumberOfMessageComponents) {
        ++numberOfMessagesDropped;
        if (dropping) {
            return;
        }
    }
    for (Message& message : messages) {
        queue.push_back(std::move(message));
    }
    // The has-space event for an idle stream has already been used up; without this call the
    // message could wait for one that does not come.
    if (shouldSendData) {
        writeStep();
    }
}

// A message's type and size go out with its first piece, so a short message is one segment on the wire.
bool LTPacketSender::State::stageChunk(Message& message) {
    chunkLength = 0;
    chunkWritten = 0;
    chunkHeaderLength = 0;
    if (!headerSent && !message.raw) {
        // Lowest byte first: type 5 with 5000 bytes goes out as 05 00 00 00 88 13 00 00 in hex.
        for (uint32_t value : {static_cast<uint32_t>(message.type), static_cast<uint32_t>(message.size)}) {
            for (int i = 0; i < 4; ++i) {
                chunk[chunkLength++] = static_cast<uint8_t>(value >> (8 * i));
            }
        }
        chunkHeaderLength = chunkLength;
    } else if (!headerSent) {
        message.entries = 1;
    }
    headerSent = true;
    // A payload of 5000 bytes goes in pieces of 2048, 2048 and 904. An empty one gives 0, so no
    // payload is added to the chunk. A file that has grown is cut at its announced size.
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(kPacketSize, message.size - bytesStaged));
    if (wanted > 0 && message.file) {
        ssize_t got;
        do {
            got = ::read(message.file->fd, chunk.data() + chunkLength, wanted);
        } while (got < 0 && errno == EINTR);
        // A short read only makes a shorter chunk; zero or an error is final, as the announced
        // size can no longer be met.
        if (got <= 0) {
            // The file shrank or failed under us: the peer waits for bytes that will never come.
            fnd::Log::error(kLogComponent, "The file being sent ended before its announced size");
            return false;
        }
        chunkLength += static_cast<size_t>(got);
        bytesStaged += static_cast<uint64_t>(got);
    } else if (wanted > 0) {
        std::copy_n(message.bytes.data() + bytesStaged, wanted, chunk.data() + chunkLength);
        chunkLength += wanted;
        bytesStaged += wanted;
    }
    return true;
}

// One write per has-space event, of at most a header and 2,048 payload bytes. A write that finds the socket buffer
// full takes nothing and waits for the next event; only a failed write ends the stream.
void LTPacketSender::State::writeStep() {
    if (ended || stopThread.load()) {
        return;
    }
    if (queue.empty()) {
        shouldSendData = true;
        return;
    }
    shouldSendData = false;
    Message& message = queue.front();
    // A chunk taken only in part goes out to its end first; staging now would overwrite its rest.
    if (chunkWritten == chunkLength && !stageChunk(message)) {
        fnd::Log::error(kLogComponent, kStreamError);
        return streamEnd();
    }
    const std::ptrdiff_t taken = stream->write(chunk.data() + chunkWritten, chunkLength - chunkWritten);
    if (taken < 0) {
        fnd::Log::error(kLogComponent, kStreamError);
        return streamEnd();
    }
    const size_t before = chunkWritten;
    chunkWritten += static_cast<size_t>(taken);
    if (before < chunkHeaderLength && chunkWritten >= chunkHeaderLength) {
        message.entries = 1;
    }
    // Leaves the header out of the progress. With an 8-byte header, a write that takes 5 bytes
    // counts 0; the next one taking 100 moves from 5 to 105, which is 0 to 97 payload bytes.
    const size_t payloadBefore = std::max(before, chunkHeaderLength) - chunkHeaderLength;
    const size_t payloadNow = std::max(chunkWritten, chunkHeaderLength) - chunkHeaderLength;
    if (payloadNow > payloadBefore) {
        totalBytesWritten += payloadNow - payloadBefore;
        if (message.progress) {
            message.progress(payloadNow - payloadBefore, totalBytesWritten, message.size);
        }
    }
    // The byte count alone is not enough: an empty payload matches its size of 0 before the header
    // is out. After complete() the reference to the head is dead.
    if (chunkWritten == chunkLength && totalBytesWritten == message.size) {
        complete();
    }
}

// Each message reports for itself, by its own type.
void LTPacketSender::State::complete() {
    Message message = std::move(queue.front());
    queue.pop_front();
    chunkLength = chunkWritten = chunkHeaderLength = 0;
    headerSent = false;
    totalBytesWritten = 0;
    bytesStaged = 0;
    message.file.reset();
    switch (message.type) {
    case kPacketTypeFileData:
        reportOnMain([](LTPacketSenderDelegate& delegate, LTPacketSender&) { delegate.didFinishedSendingFile(); });
        break;
    case kPacketTypeDisconnectInfo:
        if (std::shared_ptr<LTPacketSenderDelegate> delegate = liveDelegate()) {
            delegate->didFinishedSendingDiconnectInfo();
        }
        break;
    case kPacketTypeContextInfo:
    case kPacketTypeFileName:
    case kPacketTypeAcceptInfo:
    case kPacketTypePairingSecret:
    case kPacketTypePairingChallenge:
        break;
    default:
        reportOnMain([type = message.type](LTPacketSenderDelegate& delegate, LTPacketSender&) {
            delegate.didFinishedSendingPacket(type);
        });
        break;
    }
}

void LTPacketSender::State::streamEnd() {
    if (ended) {
        return;
    }
    // Set before the report, so a second error or a later timeout stays silent. After an error the
    // stream and timers remain until pollTick() or stopStreaming() takes them down.
    ended = true;
    if (std::shared_ptr<LTPacketSenderDelegate> delegate = liveDelegate()) {
        delegate->streamEndOccured();
    }
}

// Timers and event handler go first because they call into this state, and closing must not start
// another write. Clearing the queue drops what was not sent and lets go of its files.
void LTPacketSender::State::shutdown() {
    if (outputStreamPollingTimer) {
        outputStreamPollingTimer->invalidate();
        outputStreamPollingTimer.reset();
    }
    if (qualityOfServiceTimer) {
        qualityOfServiceTimer->invalidate();
        qualityOfServiceTimer.reset();
    }
    stream->setEventHandler({});
    stream->close();
    stream.reset();
    queue.clear();
}

void LTPacketSender::State::qualityOfServiceTick() {
    if (numberOfMessagesDropped > 0) {
        if (shouldDropDelayedMessages.load()) {
            reportOnMain([](LTPacketSenderDelegate& delegate, LTPacketSender& sender) {
                delegate.didDropConsiderableAmountOfPackets(sender);
            });
        }
        if (shouldMonitorNetwork.load()) {
            reportOnMain(
                [](LTPacketSenderDelegate& delegate, LTPacketSender& sender) { delegate.didQueuePackets(sender); });
        }
    }
    numberOfMessagesDropped = 0;
}

// A peer that stops reading fills the socket buffer; one that has not drained it at six polls in a row is given
// up. A poll that finds room starts the count again.
void LTPacketSender::State::pollTick() {
    if (!stream) {
        return;
    }
    const bool open = stream->status() == net::StreamStatus::Open;
    if (open && stream->hasSpaceAvailable()) {
        stalledPolls = 0;
        return;
    }
    // A stream that is not open is given up at the first poll that sees it. An open one without
    // room is waited out for five polls and given up at the sixth.
    if (open && ++stalledPolls < kStalledPollLimit) {
        return;
    }
    stalledPolls = 0;
    shutdown();
    thread.stopFromInside();
    streamEnd();
}

LTPacketSender::LTPacketSender(std::shared_ptr<net::OutputStream> stream, std::string recieverDevice)
    : state_(std::make_shared<State>(std::move(stream), std::move(recieverDevice))) {
    state_->owner = this;
    state_->self = state_;
}

LTPacketSender::~LTPacketSender() {
    stopStreaming();
    state_->owner = nullptr;
    // The sender can be destroyed from a delegate call on its own thread. The state has to outlive
    // the call that is still running, so the thread is given a reference to it.
    if (state_->thread.isCurrent()) {
        state_->thread.releaseOnExit(state_);
    }
    state_->thread.join();
}

void LTPacketSender::setDelegate(std::weak_ptr<LTPacketSenderDelegate> delegate) {
    std::lock_guard lock(state_->delegateMutex);
    state_->delegate = std::move(delegate);
}

void LTPacketSender::setShouldDropDelayedMessages(bool value) {
    state_->shouldDropDelayedMessages = value;
}

bool LTPacketSender::shouldDropDelayedMessages() const {
    return state_->shouldDropDelayedMessages.load();
}

void LTPacketSender::setShouldMonitorNetwork(bool value) {
    state_->shouldMonitorNetwork = value;
}

bool LTPacketSender::shouldMonitorNetwork() const {
    return state_->shouldMonitorNetwork.load();
}

const std::string& LTPacketSender::recieverDevice() const {
    return state_->recieverDevice;
}

void LTPacketSender::handOver(std::function<void(State&)> step) {
    State* state = state_.get();
    if (state->stopThread.load()) {
        return;
    }
    // Nothing runs before the first send. The state is passed as a bare pointer; the destructor
    // joins the thread before letting go of it.
    if (!state->thread.isStarted()) {
        state->thread.start([state] { state->begin(); });
    }
    state->thread.perform([state, step = std::move(step)] { step(*state); });
}

void LTPacketSender::sendPacket(const LTPacket& packet, ProgressBlock progress) {
    if (packet.packetInformation.size() >= kWireSizeLimit) {
        fnd::Log::error(kLogComponent, "A packet of 4 GiB or more cannot be sent");
        return;
    }
    State::Message message;
    message.type = packet.packetType;
    message.size = packet.packetInformation.size();
    message.bytes = packet.packetInformation;
    message.raw = packet.packetType == kPacketTypeContextInfo;
    message.progress = std::move(progress);
    handOver([message = std::move(message)](State& state) mutable {
        std::vector<State::Message> messages;
        messages.push_back(std::move(message));
        state.enqueue(std::move(messages));
    });
}

namespace {

// An open descriptor and the size of a regular file below 4 GiB, or -1.
int openForSending(const std::string& path, uint64_t& size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fnd::Log::error(kLogComponent, "The file to send cannot be opened");
        return -1;
    }
    struct stat info {};
    // Asks the open descriptor, not the path, so the check and the size hold for the very file
    // that will be read. A pipe or directory is refused because its size says nothing about the
    // bytes to come.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) >= kWireSizeLimit) {
        fnd::Log::error(kLogComponent, "Only a regular file below 4 GiB can be sent");
        ::close(fd);
        return -1;
    }
    size = static_cast<uint64_t>(info.st_size);
    return fd;
}

} // namespace

bool LTPacketSender::sendFileAtPath(const std::string& path, ProgressBlock progress) {
    if (state_->stopThread.load()) {
        return false;
    }
    uint64_t size = 0;
    // Opened on the caller's thread, so a failure can be returned. True from this method means
    // handed over, not sent.
    const int fd = openForSending(path, size);
    if (fd < 0) {
        return false;
    }
    const std::string name = fnd::Paths::lastComponent(path);
    State::Message nameMessage;
    nameMessage.type = kPacketTypeFileName;
    nameMessage.bytes = fnd::Data(name.begin(), name.end());
    nameMessage.size = nameMessage.bytes.size();
    State::Message fileMessage;
    fileMessage.type = kPacketTypeFileData;
    fileMessage.size = size;
    fileMessage.file = std::make_shared<FileDescriptor>(fd);
    fileMessage.progress = std::move(progress);
    // The step is a std::function and may be copied; the shared pointer keeps such a copy from
    // copying the messages.
    auto messages = std::make_shared<std::vector<State::Message>>();
    messages->push_back(std::move(nameMessage));
    messages->push_back(std::move(fileMessage));
    handOver([messages](State& state) { state.enqueue(std::move(*messages)); });
    return true;
}

bool LTPacketSender::sendURLAsset(const std::string& path, ProgressBlock progress) {
    if (state_->stopThread.load()) {
        return false;
    }
    uint64_t size = 0;
    const int fd = openForSending(path, size);
    if (fd < 0) {
        return false;
    }
    // No name goes ahead, so the receiving side writes the file to the path its owner chose.
    State::Message fileMessage;
    fileMessage.type = kPacketTypeFileData;
    fileMessage.size = size;
    fileMessage.file = std::make_shared<FileDescriptor>(fd);
    fileMessage.progress = std::move(progress);
    auto messages = std::make_shared<std::vector<State::Message>>();
    messages->push_back(std::move(fileMessage));
    handOver([messages](State& state) { state.enqueue(std::move(*messages)); });
    return true;
}

void LTPacketSender::stopStreaming() {
    State* state = state_.get();
    // The exchange lets only the first call through. From here on sends do nothing and
    // liveDelegate() gives null, so closing is not reported.
    if (state->stopThread.exchange(true)) {
        return;
    }
    if (state->thread.isStarted()) {
        state->thread.stop([state] {
            // pollTick() may have shut down already, and the stream is then null.
            if (state->stream) {
                state->shutdown();
            }
        });
    } else {
        state->thread.stop({});
    }
}
