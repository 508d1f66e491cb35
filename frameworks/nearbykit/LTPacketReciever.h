#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace net {
class InputStream;
}

class LTPacketRecieverDelegate;

// Reads messages from a connection's input stream on a thread of its own with its own run loop, one read of at most
// 2048 bytes per has-bytes event, and reports them to its delegate on that thread.
//
// The peer is not trusted. Before the session is accepted only transport messages are handled (accept and
// disconnect information, the pairing types 8 and 9); an application packet is dropped and a file ends the stream.
// A payload above 1 MiB (a file above 1 GiB) ends the stream instead of being buffered. A file named by the peer
// lands in the documents folder under the name's last component (empty, ".", "..", "/" or a NUL refused), created
// exclusively, with " 2", " 3"… before the extension when the name is taken; a half-received file is deleted when
// the stream ends or stops.
//
// Public calls come from one owner thread (normally the main thread); the setters may be called at any time. The
// receiver takes the stream over: it is scheduled, read, closed and released on the receiver thread. Destruction
// stops the receiver and waits for its thread.
class LTPacketReciever {
public:
    // Bytes read in this step, payload bytes read so far, payload size. Called on the receiver thread.
    using ProgressBlock = std::function<void(uint64_t stepBytes, uint64_t bytesSoFar, uint64_t totalBytes)>;

    LTPacketReciever(std::shared_ptr<net::InputStream> stream, std::string senderDevice);
    ~LTPacketReciever();
    LTPacketReciever(const LTPacketReciever&) = delete;
    LTPacketReciever& operator=(const LTPacketReciever&) = delete;

    void setDelegate(std::weak_ptr<LTPacketRecieverDelegate> delegate);
    // Peer ID of the device at the other end.
    const std::string& senderDevice() const;

    void startRecievingData();
    // Closes the stream without a stream-end report; nothing is reported after this.
    void stopStreaming();

    void setDownloadProgressBlock(ProgressBlock progress);
    // Where the next file that arrives without a name (an asset) is written, replacing what is there. The owner's
    // choice, never the peer's; used once.
    void setFileDownloadPath(std::string path);
    // Where files named by the peer land; the user's Documents folder unless set.
    void setDocumentsFolder(std::string folder);
    // Application packets and files are taken only while this is set. The advertising side sets it before its
    // "Accepted" goes out.
    void setSessionAccepted(bool accepted);
    bool isSessionAccepted() const;
    // Browsing side: an accept information other than "Rejected" sets the session accepted on the receiver thread
    // itself, so that whatever the advertiser sends right behind it is taken.
    void setAcceptsOnAcceptInfo(bool value);

    struct State;

private:
    std::shared_ptr<State> state_;
};
