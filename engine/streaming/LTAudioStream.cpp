/*
 * Streams audio over HTTP to a delegate, with pausing, seeking and a limit on repeated failures.
 * The reader's callbacks drive it: a header, from HTTP or found in the first bytes of the body, is
 * judged by its status, and that decides whether the bytes after it are passed on. A seek cancels
 * the reader and opens another at the new offset from the main queue. Seeks, final errors and an
 * unsatisfiable range are handled there through weak pointers, so the stream must be owned by a
 * shared_ptr or they are dropped. Data, ordinary ends and lost connections reach the delegate
 * directly from the reader's callback.
 */
#include "engine/streaming/LTAudioStream.h"

#include "platform/audio/units/FourCC.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/net/HttpHeaders.h"
#include "platform/net/HttpStreamReader.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <unordered_map>

namespace {

// More consecutive failures than this end the retries with an error.
constexpr int64_t kMaximumReconnections = 5;

// Skips leading blanks, then reads digits up to the first other character: " 5000" gives 5000.
// Text without a leading number, or one too large for 64 bits, leaves the value at 0.
int64_t integerValue(std::string_view text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return 0;
    text.remove_prefix(start);
    int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Looks for two spellings only, the usual one and then the lower-case one, because the map
// compares names exactly. The pointer points into the caller's map and is valid only as long as
// that map.
const std::string* field(const std::map<std::string, std::string>& fields, const char* name, const char* lower) {
    auto found = fields.find(name);
    if (found == fields.end())
        found = fields.find(lower);
    return found == fields.end() ? nullptr : &found->second;
}

// The size is compared first, so the iterator never steps back past the beginning of a short
// buffer.
bool endsWith(const std::vector<uint8_t>& data, std::string_view suffix) {
    return data.size() >= suffix.size() &&
           std::equal(suffix.begin(), suffix.end(), data.end() - static_cast<ptrdiff_t>(suffix.size()));
}

bool beginsWith(const std::vector<uint8_t>& data, std::string_view prefix) {
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

} // namespace

// The delegate is a raw pointer that the stream does not own. The reader is prepared here but not
// started, so nothing is requested before startStreaming.
LTAudioStream::LTAudioStream(fnd::Url url, LTAudioStreamDelegate* dataDelegate)
    : streamURL_(std::move(url)), dataDelegate_(dataDelegate) {
    fileIdHint_ = audioFileTypeHintFromFileExtension(streamURL_.pathExtension());
    iceHeaderData_.reserve(1024);
    setupStream();
}

LTAudioStream::~LTAudioStream() {
    cancelled_ = true;
    if (stream_)
        stream_->cancel();
}

// Falls back to MP3 for an unknown extension, so there is a usable hint even before the server
// names a type.
uint32_t LTAudioStream::audioFileTypeHintFromFileExtension(const std::string& extension) {
    static const std::unordered_map<std::string, uint32_t> table = {
        {"mp3", au::fourcc("MPG3")},  {"wav", au::fourcc("WAVE")}, {"aifc", au::fourcc("AIFC")},
        {"aiff", au::fourcc("AIFF")}, {"m4a", au::fourcc("m4af")}, {"mp4", au::fourcc("mp4f")},
        {"caf", au::fourcc("caff")},  {"aac", au::fourcc("adts")}, {"ac3", au::fourcc("ac-3")},
        {"3gp", au::fourcc("3gpp")},
    };
    auto found = table.find(extension);
    return found == table.end() ? au::fourcc("MPG3") : found->second;
}

// Answers 0 for a type outside the table; evaluateHeader then keeps the hint it has, at first the
// one from the file extension.
uint32_t LTAudioStream::audioFileTypeHintFromMimeType(const std::string& mimeType) {
    static const std::unordered_map<std::string, uint32_t> table = {
        {"audio/mp3", au::fourcc("MPG3")},  {"audio/mpg", au::fourcc("MPG3")},   {"audio/mpeg", au::fourcc("MPG3")},
        {"audio/wav", au::fourcc("WAVE")},  {"audio/x-wav", au::fourcc("WAVE")}, {"audio/vnd.wav", au::fourcc("WAVE")},
        {"audio/aifc", au::fourcc("AIFC")}, {"audio/aiff", au::fourcc("AIFF")},  {"audio/x-m4a", au::fourcc("m4af")},
        {"audio/m4a", au::fourcc("m4af")},  {"audio/x-mp4", au::fourcc("mp4f")}, {"audio/mp4", au::fourcc("mp4f")},
        {"video/mp4", au::fourcc("mp4f")},  {"audio/aacp", au::fourcc("adts")},  {"audio/aac", au::fourcc("adts")},
        {"audio/caf", au::fourcc("caff")},  {"audio/x-caf", au::fourcc("caff")}, {"audio/ac3", au::fourcc("ac-3")},
        {"audio/3gp", au::fourcc("3gpp")},  {"video/3gp", au::fourcc("3gpp")},   {"audio/3gpp", au::fourcc("3gpp")},
        {"video/3gpp", au::fourcc("3gpp")}, {"audio/3gp2", au::fourcc("3gp2")},  {"video/3gp2", au::fourcc("3gp2")},
    };
    auto found = table.find(mimeType);
    return found == table.end() ? 0 : found->second;
}

// Returns a copy made under the lock, so the caller can read it while a new answer replaces the
// map.
std::map<std::string, std::string> LTAudioStream::httpHeaders() const {
    std::lock_guard lock(headersMutex_);
    return httpHeaders_;
}

// Splits the block at either line-end character; the empty line inside each \r\n pair is skipped.
// "ICY 200 OK" stores 200 as the status, and "icy-br:128" becomes the field icy-br with the value
// 128. A value keeps any blank after its colon, and a line of neither kind is dropped.
std::map<std::string, std::string> LTAudioStream::parseIceHeader(const std::vector<uint8_t>& data) {
    std::map<std::string, std::string> fields;
    std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    size_t position = 0;
    while (position <= text.size()) {
        size_t end = text.find_first_of("\r\n", position);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(position, end - position);
        // When no line end is left, this passes the text's size and ends the loop.
        position = end + 1;
        if (line.empty())
            continue;
        if (line.starts_with("ICY ")) {
            std::string_view rest = line.substr(4);
            size_t space = rest.find(' ');
            httpStatusCode_ = static_cast<uint32_t>(integerValue(rest.substr(0, space)));
        } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
            fields[std::string(line.substr(0, colon))] = std::string(line.substr(colon + 1));
        }
    }
    return fields;
}

// Makes a new reader for the current offset and resets what belongs to a single answer. It does
// not start the reader; startStreaming and the seek do that.
void LTAudioStream::setupStream() {
    net::HttpStreamReader::Options options;
    options.url = streamURL_;
    options.offset = seekOffset_;
    options.headers = {{"Accept", "*/*"}, {"Ice-MetaData", "0"}};
    options.additionalTrustAnchorsPem = trustAnchors_;
    // Each answer brings its own header; what was learnt from the first 200 answer stays (headerDataUpdated_).
    responseSeen_ = false;
    httpHeaderNotAvailable_ = false;
    deliverBody_ = true;
    iceHeaderSearchComplete_ = false;
    iceHeaderAvailable_ = false;
    iceHeaderData_.clear();
    // The reader calls back only while this object lives: the destructor cancels and joins it.
    net::HttpStreamReader::Delegate delegate{
        [this](int status, const net::HttpHeaders& headers) { onResponse(status, headers); },
        [this](const uint8_t* bytes, size_t size) { onData(bytes, size); },
        [this] { onEnd(); },
        [this](const fnd::Error& error) { onFailure(error); },
    };
    stream_ = std::make_shared<net::HttpStreamReader>(std::move(options), std::move(delegate));
}

// Starts a reader that has not run yet and resumes any other. The idle reader is rebuilt when
// there are trust anchors, because its options were fixed when it was made.
void LTAudioStream::startStreaming() {
    if (stream_ && stream_->state() == net::HttpStreamReader::State::Idle) {
        // Anchors set after construction still reach the first request.
        if (!trustAnchors_.empty())
            setupStream();
        stream_->start();
    } else if (stream_) {
        stream_->resume();
    }
    isPaused_ = false;
    cancelled_ = false;
}

void LTAudioStream::pauseStreaming() {
    isPaused_ = true;
    if (stream_)
        stream_->pause();
}

void LTAudioStream::cancelStreaming() {
    // The exchange lets only the first of several calls cancel the reader.
    if (!cancelled_.exchange(true) && stream_)
        stream_->cancel();
    // Also withdraws a seek that is still waiting in the main queue: its block finds the flag
    // cleared and returns.
    seekRequested_ = false;
}

// Cancels at once but opens the new reader in a later turn of the main queue. Seeks made before
// that turn merge: after 1000 and then 5000, the first block opens at 5000 and clears the flag,
// and the second does nothing.
void LTAudioStream::seekToOffset(uint64_t offset) {
    isPaused_ = true;
    cancelStreaming();
    // Must follow cancelStreaming, which clears this flag.
    seekRequested_ = true;
    seekOffset_ = offset;
    std::weak_ptr<LTAudioStream> weak = weak_from_this();
    fnd::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self || !self->seekRequested_)
            return;
        // The old reader is cancelled and released before setupStream resets the header state that
        // its callbacks use.
        self->closeStream();
        self->setupStream();
        self->stream_->start();
        self->isPaused_ = false;
        self->cancelled_ = false;
        self->seekRequested_ = false;
        // Told only after the flags are reset, so the delegate finds the stream running again.
        if (auto* delegate = self->dataDelegate_.load())
            delegate->seekStarted();
    });
}

void LTAudioStream::closeStream() {
    if (stream_)
        stream_->cancel();
    stream_.reset();
}

// Replaces the headers of the previous answer completely. The lock ends before evaluateHeader,
// which takes the same mutex again through httpHeaders.
void LTAudioStream::onResponse(int statusCode, const net::HttpHeaders& headers) {
    responseSeen_ = true;
    {
        std::lock_guard lock(headersMutex_);
        httpHeaders_.clear();
        for (const auto& [name, value] : headers.fields())
            httpHeaders_[name] = value;
    }
    // Stored before evaluateHeader, which reads the status from this field.
    httpStatusCode_ = static_cast<uint32_t>(statusCode);
    deliverBody_ = evaluateHeader();
}

// With an HTTP header seen, the bytes pass straight through or are dropped. Otherwise they are
// collected one at a time until the start is known to be a header or audio; the buffer lasts
// between calls, so a header may be split over several chunks.
void LTAudioStream::onData(const uint8_t* bytes, size_t size) {
    if (responseSeen_) {
        if (deliverBody_)
            deliver(bytes, size);
        return;
    }
    // No HTTP header: the answer's own first bytes are searched for an in-band block.
    httpHeaderNotAvailable_ = true;
    if (iceHeaderSearchComplete_) {
        if (deliverBody_)
            deliver(bytes, size);
        return;
    }
    for (size_t index = 0; index < size; ++index) {
        iceHeaderData_.push_back(bytes[index]);
        if (endsWith(iceHeaderData_, "\n\n") || endsWith(iceHeaderData_, "\r\n\r\n")) {
            iceHeaderSearchComplete_ = true;
            iceHeaderAvailable_ = true;
            auto fields = parseIceHeader(iceHeaderData_);
            {
                std::lock_guard lock(headersMutex_);
                httpHeaders_ = std::move(fields);
            }
            iceHeaderData_.clear();
            deliverBody_ = evaluateHeader();
            // What follows the header in the same chunk is already audio: if the header ends at
            // index 19 of a 50-byte chunk, 30 bytes are delivered.
            if (deliverBody_ && index + 1 < size)
                deliver(bytes + index + 1, size - index - 1);
            return;
        }
        if (iceHeaderData_.size() > kMaximumInBandHeaderSize) {
            // A server that never ends its header would grow this buffer for as long as it sends.
            iceHeaderSearchComplete_ = true;
            deliverBody_ = false;
            std::vector<uint8_t>().swap(iceHeaderData_);
            didEncounteredAnError(fnd::Error::make(net::HttpStreamReader::kNetworkFailureDomain,
                                                   net::HttpStreamReader::kNetworkFailureCode,
                                                   "The stream's header never ended."));
            return;
        }
        // Four bytes are enough to decide, since both header openings are four characters long;
        // fewer wait for the next chunk.
        if (iceHeaderData_.size() >= 4 && !beginsWith(iceHeaderData_, "ICY ") && !beginsWith(iceHeaderData_, "HTTP")) {
            // Plain audio: every byte the search looked at is audio too.
            iceHeaderSearchComplete_ = true;
            std::vector<uint8_t> searched;
            searched.swap(iceHeaderData_);
            // The searched bytes go first to keep the order. With chunks of 3 and 10 bytes the
            // decision falls on the second chunk's first byte, so 4 bytes are delivered here and
            // the other 9 after them.
            deliver(searched.data(), searched.size());
            if (index + 1 < size)
                deliver(bytes + index + 1, size - index - 1);
            return;
        }
    }
}

// Takes length, type and seek support from the header and answers whether the body is audio to
// deliver. It works on a copy of the fields, so the pointers from field stay valid throughout.
bool LTAudioStream::evaluateHeader() {
    auto fields = httpHeaders();
    if (field(fields, "Accept-Ranges", "accept-ranges"))
        supportsSeek_ = true;
    uint32_t status = httpStatusCode_;
    // The requested offset lies beyond the file, which is treated as its end. The offset moves to
    // the known length, and the answer's body is not delivered.
    if (status == 416) {
        if (fileLength_ >= 0)
            seekOffset_ = static_cast<uint64_t>(fileLength_.load());
        didReachEndOfFile();
        return false;
    }
    if (status == 206) {
        if (const std::string* range = field(fields, "Content-Range", "content-range")) {
            size_t slash = range->find('/');
            // The total stands after the only slash: "bytes 1000-4999/5000" gives 5000.
            // Content-Length is not used here, because it covers just the part that was sent.
            if (slash != std::string::npos && range->find('/', slash + 1) == std::string::npos)
                fileLength_ = integerValue(std::string_view(*range).substr(slash + 1));
        }
        return true;
    }
    if (status == 200) {
        // Length and type were learnt from an earlier 200 answer; a later one only lets its data
        // through.
        if (headerDataUpdated_)
            return true;
        // Content-Length is taken as the file's length only when the request began at the start;
        // without the field the length is 0.
        if (seekOffset_ == 0) {
            const std::string* length = field(fields, "Content-Length", "content-length");
            fileLength_ = length ? integerValue(*length) : 0;
        }
        if (const std::string* type = field(fields, "Content-Type", "content-type"))
            if (uint32_t hint = audioFileTypeHintFromMimeType(*type); hint != 0)
                fileIdHint_ = hint;
        headerDataUpdated_ = true;
        return true;
    }
    // Other statuses up to 299 pass; redirects and errors above that have their bodies dropped, so
    // an error page is not handed on as audio.
    return status <= 299;
}

void LTAudioStream::deliver(const uint8_t* bytes, size_t size) {
    if (size == 0)
        return;
    // Arriving data ends a run of failures, so the limit counts only failures with no data between
    // them.
    reconnectionTryCount_ = 0;
    if (auto* delegate = dataDelegate_.load())
        delegate->didReceiveDataBytes(bytes, size);
}

void LTAudioStream::onEnd() {
    // An unsatisfiable range has been reported as the end already.
    if (responseSeen_ && httpStatusCode_ == 416)
        return;
    // The exchange reports completion only if the flag was not yet set, while didEndReading
    // follows each end that gets this far.
    if (!readingCompleted_.exchange(true))
        if (auto* delegate = dataDelegate_.load())
            delegate->didCompletedReading();
    if (auto* delegate = dataDelegate_.load())
        delegate->didEndReading();
}

// The first five failures in a row report a lost connection and leave reconnecting to the
// delegate; the sixth reports the error instead. The error travels through the main queue while
// didEndReading is called directly, so the delegate must not rely on hearing the error first.
void LTAudioStream::onFailure(const fnd::Error& error) {
    isPaused_ = true;
    if (++reconnectionTryCount_ > kMaximumReconnections) {
        didEncounteredAnError(error);
    } else if (auto* delegate = dataDelegate_.load()) {
        delegate->connectionDidLost();
    }
    if (auto* delegate = dataDelegate_.load())
        delegate->didEndReading();
}

// Reports the end from the main queue, not from inside the header callback. The weak pointer lets
// the stream be destroyed before the block runs.
void LTAudioStream::didReachEndOfFile() {
    std::weak_ptr<LTAudioStream> weak = weak_from_this();
    fnd::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->readingCompleted_ = true;
        if (auto* delegate = self->dataDelegate_.load())
            delegate->didCompletedReading();
    });
}

void LTAudioStream::didEncounteredAnError(std::optional<fnd::Error> error) {
    // A failure always reaches the player as an error object: a network failure when nothing more is known.
    if (!error)
        error = fnd::Error::make(net::HttpStreamReader::kNetworkFailureDomain,
                                 net::HttpStreamReader::kNetworkFailureCode, "The network connection was lost.");
    std::weak_ptr<LTAudioStream> weak = weak_from_this();
    // The error is captured by value, because the caller's object may be gone when the block runs.
    fnd::DispatchQueue::main()->async([weak, error] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto* delegate = self->dataDelegate_.load())
            delegate->didEncounteredAnError(error);
    });
}
