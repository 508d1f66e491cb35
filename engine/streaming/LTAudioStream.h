#pragma once

#include "engine/streaming/LTAudioStreamDelegate.h"
#include "platform/foundation/Url.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace net {
class HttpHeaders;
class HttpStreamReader;
} // namespace net

// The bytes of one network audio resource (a radio station, a file on a web server), handed to the data delegate
// as they arrive. Understands plain HTTP answers and the in-band "ICY" block radio servers send instead, learns the
// length, whether byte ranges are served and the file type, and restarts at a byte offset on a seek. TLS is always
// verified (by the network layer). Make it with std::make_shared: restarts posted to the main queue hold it weakly.
class LTAudioStream : public std::enable_shared_from_this<LTAudioStream> {
public:
    LTAudioStream(fnd::Url url, LTAudioStreamDelegate* dataDelegate);
    ~LTAudioStream();
    LTAudioStream(const LTAudioStream&) = delete;
    LTAudioStream& operator=(const LTAudioStream&) = delete;

    // Main queue (or the player's queues). These only set flags and start, hold or end the reader thread;
    // cancelStreaming joins the reader unless it is called from it.
    void startStreaming();
    void pauseStreaming();
    void cancelStreaming();
    void seekToOffset(uint64_t offset);

    int64_t length() const { return fileLength_; }
    uint32_t fileTypeId() const { return fileIdHint_; }
    bool isExecuting() const { return !cancelled_; }
    bool hasEndOfStreamReached() const { return readingCompleted_; }
    bool isPaused() const { return isPaused_; }
    bool supportsSeek() const { return supportsSeek_; }
    uint32_t httpStatusCode() const { return httpStatusCode_; }
    int64_t reconnectionTryCount() const { return reconnectionTryCount_; }
    std::map<std::string, std::string> httpHeaders() const;
    const fnd::Url& streamURL() const { return streamURL_; }
    // Forgets the delegate; a player does this (after cancelling) before it goes away.
    void setDataDelegate(LTAudioStreamDelegate* delegate) { dataDelegate_ = delegate; }

    // Extra anchors for the TLS chain check (a test authority); verification itself is never switched off.
    void setAdditionalTrustAnchorsPem(std::vector<std::string> anchors) { trustAnchors_ = std::move(anchors); }

    // Exact, case-sensitive look-ups; unknown extensions give 'MPG3', unknown content types 0.
    static uint32_t audioFileTypeHintFromFileExtension(const std::string& extension);
    static uint32_t audioFileTypeHintFromMimeType(const std::string& mimeType);

    // An in-band header block: "ICY <code> ..." sets the status code, "key:value" lines become fields with the
    // value untrimmed.
    std::map<std::string, std::string> parseIceHeader(const std::vector<uint8_t>& data);

private:
    void setupStream();
    void closeStream();
    // Reader thread.
    void onResponse(int statusCode, const net::HttpHeaders& headers);
    void onData(const uint8_t* bytes, size_t size);
    void onEnd();
    void onFailure(const fnd::Error& error);
    // Evaluates the header fields of the answer; false when the body must not be delivered.
    bool evaluateHeader();
    void deliver(const uint8_t* bytes, size_t size);
    void didReachEndOfFile();
    void didEncounteredAnError(std::optional<fnd::Error> error);

    fnd::Url streamURL_;
    std::atomic<LTAudioStreamDelegate*> dataDelegate_;
    std::vector<std::string> trustAnchors_;

    // Replaced only on the main queue; the reader thread of the old one has been joined before.
    std::shared_ptr<net::HttpStreamReader> stream_;

    std::atomic<uint64_t> seekOffset_{0};
    bool httpHeaderNotAvailable_ = false;
    mutable std::mutex headersMutex_; // the reader writes the fields, the main queue may read them
    std::map<std::string, std::string> httpHeaders_;
    std::atomic<uint32_t> httpStatusCode_{0};
    bool responseSeen_ = false;
    bool deliverBody_ = true;
    bool iceHeaderSearchComplete_ = false;
    bool iceHeaderAvailable_ = false;
    // In-band headers are a few hundred bytes; past this the answer is treated as broken.
    static constexpr size_t kMaximumInBandHeaderSize = 64 * 1024;
    std::vector<uint8_t> iceHeaderData_;
    std::atomic<bool> supportsSeek_{false};
    std::atomic<int64_t> fileLength_{0};
    std::atomic<uint32_t> fileIdHint_{0};
    bool headerDataUpdated_ = false;
    std::atomic<bool> seekRequested_{false};
    std::atomic<int64_t> reconnectionTryCount_{0};
    std::atomic<bool> isPaused_{false};
    std::atomic<bool> readingCompleted_{false};
    std::atomic<bool> cancelled_{false};
};
