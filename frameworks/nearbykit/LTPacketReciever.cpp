/*
 * Turns a byte stream into packets on a thread of its own and hands them to a weakly held
 * delegate. A packet is a 4-byte type, a 4-byte length and a payload. Each bytes-available event
 * makes readStep() do one read; headerComplete() applies the limits before payload is taken, and
 * complete() acts on the finished packet. File data goes straight to disk, other payloads gather
 * in messageData. Settings cross threads through atomics or the mutex, while the parsing fields
 * belong to the receiver thread.
 */
#include "frameworks/nearbykit/LTPacketReciever.h"

#include "frameworks/nearbykit/LTPacket.h"
#include "frameworks/nearbykit/LTPacketRecieverDelegate.h"
#include "frameworks/nearbykit/LTReceivedFileName.h"
#include "frameworks/nearbykit/LTStreamThread.h"
#include "frameworks/nearbykit/NearbyKitConstants.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/InputStream.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

constexpr const char* kLogComponent = "NearbyKit";

// The part of the packet the next read belongs to. It goes round from Type to Size to Payload and
// back; an empty payload is completed without a read.
enum class Component { Type, Size, Payload };

} // namespace

// Held apart from LTPacketReciever so that it can outlive it when the owner is destroyed inside a
// callback on the receiver thread.
struct LTPacketReciever::State {
    State(std::shared_ptr<net::InputStream> inputStream, std::string sender)
        : stream(std::move(inputStream)), senderDevice(std::move(sender)), thread("NearbyKit receive") {}

    // Receiver thread from here on.
    void begin();
    void readStep();
    // Reads into the number being collected; false when the stream ended or failed (already reported).
    bool readNumber();
    void headerComplete();
    void readPayload();
    void complete();
    bool openFile();
    void writeToFile(const uint8_t* bytes, size_t length);
    void refuse(const char* why);
    void streamEnd();
    void discardFile();
    void shutdown();
    std::shared_ptr<LTPacketRecieverDelegate> liveDelegate() const;

    // Null once the owner is being destroyed on the receiver thread, so it is checked before a
    // packet is handed over.
    LTPacketReciever* owner = nullptr;
    std::shared_ptr<net::InputStream> stream;
    const std::string senderDevice;
    // Goes from false to true once and never back, so a stopped receiver cannot be started again.
    std::atomic<bool> stopThread{false};
    std::atomic<bool> sessionAccepted{false};
    // Whether the peer's own acceptance may open the session; without it only setSessionAccepted()
    // does.
    std::atomic<bool> acceptsOnAcceptInfo{false};
    mutable std::mutex mutex; // guards the owner's settings below
    std::weak_ptr<LTPacketRecieverDelegate> delegate;
    ProgressBlock progressBlock;
    std::string fileDownloadPath;
    std::string documentsFolder;
    LTStreamThread thread;

    Component component = Component::Type;
    // Serves the type and the length in turn; only the first numberRead bytes are valid.
    std::array<uint8_t, 4> number{};
    size_t numberRead = 0;
    uint32_t remoteEventType = 0;
    uint64_t totalMessageLength = 0;
    uint64_t readMessageLength = 0;
    fnd::Data messageData;
    std::array<uint8_t, kPacketSize> piece{};
    // The peer's file name (already reduced to a safe last component), waiting for its data.
    std::string announcedName;
    int writeFileHandle = -1;
    std::string recievedfilePath;
    // True from the opening of a file until its last byte is written. While it is true,
    // discardFile() deletes the file as incomplete.
    bool isDownloadingFile = false;
    // Set once at the end of the stream or on a refusal, so that the end is reported a single
    // time.
    bool ended = false;
};

std::shared_ptr<LTPacketRecieverDelegate> LTPacketReciever::State::liveDelegate() const {
    if (stopThread.load()) {
        return nullptr;
    }
    // The lock covers only the copying of the pointer. The caller holds a strong reference during
    // its call, and the delegate may use the setters from inside it without a deadlock.
    std::lock_guard lock(mutex);
    return delegate.lock();
}

void LTPacketReciever::State::begin() {
    stream->setEventHandler([this](net::StreamEvent event) {
        switch (event) {
        case net::StreamEvent::HasBytesAvailable:
            readStep();
            break;
        case net::StreamEvent::ErrorOccurred:
        case net::StreamEvent::EndEncountered:
            streamEnd();
            break;
        default:
            break;
        }
    });
    // Uses the current run loop, so begin() has to run on the receiver thread. The handler is set
    // before the stream opens, so that no early event is lost.
    stream->schedule(fnd::RunLoop::current(), fnd::kDefaultRunLoopMode);
    stream->open();
}

void LTPacketReciever::State::readStep() {
    if (ended || stopThread.load()) {
        return;
    }
    switch (component) {
    case Component::Type:
        // With fewer than four bytes in hand the component stays as it is, and the next event goes
        // on collecting.
        if (readNumber() && numberRead == number.size()) {
            numberRead = 0;
            // The lowest byte comes first: 01 02 00 00 gives 1 + 2 * 256 = 513. The casts come
            // before the shifts so that a high top byte does not run into the sign bit of an int.
            remoteEventType = static_cast<uint32_t>(number[0]) | static_cast<uint32_t>(number[1]) << 8 |
                              static_cast<uint32_t>(number[2]) << 16 | static_cast<uint32_t>(number[3]) << 24;
            component = Component::Size;
        }
        break;
    case Component::Size:
        if (readNumber() && numberRead == number.size()) {
            numberRead = 0;
            totalMessageLength = static_cast<uint64_t>(number[0]) | static_cast<uint64_t>(number[1]) << 8 |
                                 static_cast<uint64_t>(number[2]) << 16 | static_cast<uint64_t>(number[3]) << 24;
            headerComplete();
        }
        break;
    case Component::Payload:
        readPayload();
        break;
    }
}

// A number may arrive in parts; what came stays until the rest does.
bool LTPacketReciever::State::readNumber() {
    // Asks only for what is missing, for example 1 byte when 3 are in, so it cannot eat into the
    // next field.
    const std::ptrdiff_t got = stream->read(number.data() + numberRead, number.size() - numberRead);
    if (got > 0) {
        numberRead += static_cast<size_t>(got);
        return true;
    }
    // A negative result on a stream that is still open means nothing to read at the moment, not an
    // end; the number is continued later.
    if (got < 0 && stream->status() == net::StreamStatus::Open) {
        return true;
    }
    streamEnd();
    return false;
}

// The header decides whether the peer may send this at all and how much of it we hold, before a byte of payload
// is taken.
void LTPacketReciever::State::headerComplete() {
    readMessageLength = 0;
    messageData.clear();
    const bool accepted = sessionAccepted.load();
    if (remoteEventType == kPacketTypeFileData) {
        if (!accepted) {
            return refuse("a file before the session was accepted");
        }
        if (totalMessageLength > kMaximumFileSize) {
            return refuse("a file larger than 1 GiB");
        }
        // openFile() has already refused the connection and logged why.
        if (!openFile()) {
            return;
        }
        // Set only once the file is open, so that a failed opening does not lead to a deletion.
        isDownloadingFile = true;
        if (std::shared_ptr<LTPacketRecieverDelegate> delegate = liveDelegate()) {
            delegate->willInitiateDownloadingFile();
        }
    } else {
        if (remoteEventType == kPacketTypeFileName && !accepted) {
            return refuse("a file name before the session was accepted");
        }
        // The length is only the peer's claim and could be close to 4 GiB, so it is checked before
        // memory is reserved for it.
        if (totalMessageLength > kMaximumPacketPayload) {
            return refuse("a payload larger than 1 MiB");
        }
        messageData.reserve(static_cast<size_t>(totalMessageLength));
    }
    component = Component::Payload;
    // Without this an empty payload would lead to a read of 0 bytes, whose result of 0 would pass
    // for the end of the stream.
    if (totalMessageLength == 0) {
        complete();
    }
}

void LTPacketReciever::State::readPayload() {
    // Never asks for more than this packet has left: with 10 bytes to go, at most 10 are read, and
    // the next header stays in the stream.
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(kPacketSize, totalMessageLength - readMessageLength));
    const std::ptrdiff_t got = stream->read(piece.data(), wanted);
    if (got <= 0) {
        if (got < 0 && stream->status() == net::StreamStatus::Open) {
            return;
        }
        return streamEnd();
    }
    readMessageLength += static_cast<uint64_t>(got);
    if (remoteEventType == kPacketTypeFileData) {
        writeToFile(piece.data(), static_cast<size_t>(got));
        // A failed write has ended the connection and removed the file, so neither progress nor
        // completion may follow.
        if (ended) {
            return;
        }
        ProgressBlock progress;
        {
            // Copied under the lock and called outside it, so the block may itself set another
            // one.
            std::lock_guard lock(mutex);
            progress = progressBlock;
        }
        if (progress) {
            progress(static_cast<uint64_t>(got), readMessageLength, totalMessageLength);
        }
    } else {
        messageData.insert(messageData.end(), piece.data(), piece.data() + got);
    }
    if (readMessageLength == totalMessageLength) {
        complete();
    }
}

void LTPacketReciever::State::complete() {
    // Done before the dispatch, so the next event starts a new header whichever way the switch is
    // left.
    component = Component::Type;
    std::shared_ptr<LTPacketRecieverDelegate> delegate = liveDelegate();
    switch (remoteEventType) {
    case kPacketTypeFileData: {
        ::close(writeFileHandle);
        // Handle, flag and path are cleared before the delegate hears of the file. If it stops the
        // receiver from inside the call, discardFile() finds nothing to delete and the finished
        // file stays.
        writeFileHandle = -1;
        isDownloadingFile = false;
        const std::string path = std::move(recievedfilePath);
        recievedfilePath.clear();
        if (delegate) {
            delegate->didFinishedDownloadingFileAtPath(path);
        }
        break;
    }
    case kPacketTypeAcceptInfo: {
        // The whole payload is compared, so whatever is not exactly kConnectionRejected counts as
        // an acceptance.
        const bool accepted = std::string_view(reinterpret_cast<const char*>(messageData.data()), messageData.size()) !=
                              kConnectionRejected;
        // The flag is raised before the delegate is told. A rejection does not lower it.
        if (accepted && acceptsOnAcceptInfo.load()) {
            sessionAccepted = true;
        }
        if (delegate) {
            delegate->didRecievedAcceptInfo(accepted);
        }
        break;
    }
    case kPacketTypeDisconnectInfo:
        if (delegate) {
            delegate->didRecievedDisconnectInfo();
        }
        break;
    case kPacketTypeFileName: {
        std::optional<std::string> name = LTReceivedFileName::safeName(
            std::string_view(reinterpret_cast<const char*>(messageData.data()), messageData.size()));
        if (!name) {
            return refuse("a file name that names no file");
        }
        // Waits for the next file data packet; a second name arriving first replaces this one.
        announcedName = std::move(*name);
        break;
    }
    case kPacketTypeContextInfo:
        // Only ever read by the advertiser's socket, before the streams take over.
        break;
    default:
        // The two pairing types pass before acceptance, since they belong to the steps leading up
        // to it. Others are dropped and the connection goes on, unlike an early file, which ends
        // it.
        if (remoteEventType != kPacketTypePairingSecret && remoteEventType != kPacketTypePairingChallenge &&
            !sessionAccepted.load()) {
            fnd::Log::info(kLogComponent, "A packet before the session was accepted was dropped");
            break;
        }
        if (delegate && owner) {
            LTPacket packet{remoteEventType, std::move(messageData)};
            // The payload has been moved into the packet; this puts the member back into a known
            // empty state.
            messageData = {};
            delegate->didRecievePacket(packet, *owner);
        }
        break;
    }
}

// A file named by the peer is created only where the name says, never over an existing file; a download path the
// owner set is the owner's to replace.
bool LTPacketReciever::State::openFile() {
    std::string ownerPath;
    std::string folder;
    {
        std::lock_guard lock(mutex);
        // The owner's path is used up only when no name is waiting, so a named file leaves it for
        // a later one.
        if (announcedName.empty()) {
            ownerPath = std::exchange(fileDownloadPath, std::string());
        }
        folder = documentsFolder;
    }
    if (!announcedName.empty()) {
        // Taking the name out makes it good for one file; the next needs a name or path of its
        // own.
        const std::string name = std::exchange(announcedName, std::string());
        if (!fnd::FileSystem::createDirectories(folder, 0700)) {
            refuse("no documents folder to receive into");
            return false;
        }
        std::string path;
        writeFileHandle = LTReceivedFileName::createExclusively(folder, name, path);
        if (writeFileHandle < 0) {
            refuse("the received file could not be created");
            return false;
        }
        recievedfilePath = std::move(path);
        return true;
    }
    if (ownerPath.empty()) {
        refuse("a file with neither a name nor a download path");
        return false;
    }
    // O_TRUNC replaces what is there, O_NOFOLLOW fails if the last component is a symbolic link,
    // and O_CLOEXEC keeps the handle out of programs started meanwhile.
    writeFileHandle = ::open(ownerPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (writeFileHandle < 0) {
        refuse("the download path could not be opened");
        return false;
    }
    recievedfilePath = std::move(ownerPath);
    return true;
}

void LTPacketReciever::State::writeToFile(const uint8_t* bytes, size_t length) {
    while (length > 0) {
        // write() may take only part of the bytes, so the loop moves on by what was taken. An
        // interrupted call is repeated; a result of 0 counts as failure, or the loop might never
        // end.
        const ssize_t put = ::write(writeFileHandle, bytes, length);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return refuse("the received file could not be written");
        }
        bytes += put;
        length -= static_cast<size_t>(put);
    }
}

// The peer broke the rules: nothing more is read from it and the session hears of a stream end.
void LTPacketReciever::State::refuse(const char* why) {
    fnd::Log::error(kLogComponent, std::string("Connection refused: ") + why);
    // The handler goes first, so that closing the stream cannot bring in further events;
    // streamEnd() then makes the one report.
    stream->setEventHandler({});
    stream->close();
    streamEnd();
}

void LTPacketReciever::State::discardFile() {
    if (writeFileHandle >= 0) {
        ::close(writeFileHandle);
        writeFileHandle = -1;
    }
    // Only an unfinished file is deleted, whether the peer's name or the owner's path chose it.
    if (isDownloadingFile && !recievedfilePath.empty()) {
        ::unlink(recievedfilePath.c_str());
    }
    isDownloadingFile = false;
    recievedfilePath.clear();
}

void LTPacketReciever::State::streamEnd() {
    if (ended) {
        return;
    }
    // Set before the delegate is called, so that a nested end does nothing. The partial file is
    // gone by the time the delegate hears.
    ended = true;
    discardFile();
    if (std::shared_ptr<LTPacketRecieverDelegate> delegate = liveDelegate()) {
        delegate->streamEndOccured();
    }
}

// The quiet end, for a stop the owner asked for: it cleans up like streamEnd() but reports
// nothing.
void LTPacketReciever::State::shutdown() {
    discardFile();
    if (stream) {
        stream->setEventHandler({});
        stream->close();
        stream.reset();
    }
}

namespace {

std::string defaultDocumentsFolder() {
    return fnd::Paths::home() + "/Documents";
}

} // namespace

LTPacketReciever::LTPacketReciever(std::shared_ptr<net::InputStream> stream, std::string senderDevice)
    : state_(std::make_shared<State>(std::move(stream), std::move(senderDevice))) {
    state_->owner = this;
    state_->documentsFolder = defaultDocumentsFolder();
}

LTPacketReciever::~LTPacketReciever() {
    stopStreaming();
    // The last reference can go away inside a delegate call, with methods of State still running
    // on this thread. State is then handed to the thread to keep until it exits, and owner is
    // cleared because this object is going.
    if (state_->thread.isCurrent()) {
        state_->owner = nullptr;
        state_->thread.releaseOnExit(state_);
    }
    state_->thread.join();
}

void LTPacketReciever::setDelegate(std::weak_ptr<LTPacketRecieverDelegate> delegate) {
    std::lock_guard lock(state_->mutex);
    state_->delegate = std::move(delegate);
}

const std::string& LTPacketReciever::senderDevice() const {
    return state_->senderDevice;
}

void LTPacketReciever::startRecievingData() {
    State* state = state_.get();
    if (state->stopThread.load() || !state->stream) {
        return;
    }
    // Captures a plain pointer: the destructor sees to it that State lasts as long as the thread,
    // by joining it or through releaseOnExit().
    state->thread.start([state] { state->begin(); });
}

void LTPacketReciever::stopStreaming() {
    State* state = state_.get();
    // The exchange lets only the first caller go on, so repeated stops, the destructor's included,
    // are harmless. Raising the flag first also silences liveDelegate() before the shutdown runs.
    if (state->stopThread.exchange(true)) {
        return;
    }
    state->thread.stop([state] { state->shutdown(); });
}

void LTPacketReciever::setDownloadProgressBlock(ProgressBlock progress) {
    std::lock_guard lock(state_->mutex);
    state_->progressBlock = std::move(progress);
}

// Read when a file is opened and then used up, so it serves one unnamed file; a change during a
// transfer affects the next.
void LTPacketReciever::setFileDownloadPath(std::string path) {
    std::lock_guard lock(state_->mutex);
    state_->fileDownloadPath = std::move(path);
}

void LTPacketReciever::setDocumentsFolder(std::string folder) {
    std::lock_guard lock(state_->mutex);
    state_->documentsFolder = std::move(folder);
}

// File data is checked against this at its header only, so withdrawing acceptance does not
// interrupt a file already arriving.
void LTPacketReciever::setSessionAccepted(bool accepted) {
    state_->sessionAccepted = accepted;
}

bool LTPacketReciever::isSessionAccepted() const {
    return state_->sessionAccepted.load();
}

// Has to be set before the peer's answer arrives, because the answer is judged once, when it is
// complete.
void LTPacketReciever::setAcceptsOnAcceptInfo(bool value) {
    state_->acceptsOnAcceptInfo = value;
}
