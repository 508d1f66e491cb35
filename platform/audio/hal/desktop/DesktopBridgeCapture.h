#pragma once

#include "platform/audio/hal/IOProc.h"
#include "platform/audio/hal/Types.h"
#include "platform/audio/hal/desktop/DesktopFrameRing.h"
#include "platform/foundation/Expected.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace hal {

class PlugInHost;

// The bridge's audio on its own connection and main loop thread: a record stream on the bridge sink's monitor paces
// the virtual device (each complete cycle's worth of frames runs a cycle of the paced plug-in host), and each
// application stream playing into the sink is captured alone, by a record stream bound to it, into a lock-free ring
// that its client's I/O procedure reads into the driver's mix for that client.
class DesktopBridgeCapture {
public:
    struct Options {
        std::string server;
        std::string monitor;
        uint32_t sampleRate = 48000;
        uint32_t channels = 2;
        // The monitor's fragments: each one waits whole in the sound server before the bridge sees it, so 2.5 ms
        // ones cost less delay than 5 ms ones, for twice the wake-ups.
        uint32_t fragmentFrames = 120;
    };
    // One application stream playing into the bridge's sink.
    struct Source {
        uint32_t sinkInput = 0;
        int32_t pid = 0;
        std::string applicationID;
    };

    DesktopBridgeCapture(std::shared_ptr<PlugInHost> host, ObjectID virtualDevice);
    ~DesktopBridgeCapture();
    DesktopBridgeCapture(const DesktopBridgeCapture&) = delete;
    DesktopBridgeCapture& operator=(const DesktopBridgeCapture&) = delete;

    fnd::Status start(const Options& options);
    void stop();
    // The application streams now playing into the sink: new ones become clients, gone ones leave the host.
    void update(const std::vector<Source>& sources);
    // Process ids with their client ids in the host.
    std::map<int32_t, uint32_t> clients() const;
    // Frames captured from the applications and not yet read by a cycle, over all of them.
    int64_t waitingFrames() const;

    struct Callbacks;

private:
    struct Client {
        Source source;
        uint32_t clientID = 0;
        IOProcID proc = 0;
        pa_stream* stream = nullptr;
        std::unique_ptr<DesktopFrameRing> ring;
        DesktopBridgeCapture* owner = nullptr;
        // The reader waits for a cushion before it starts, so that the fragments' jitter is not heard as gaps.
        bool primed = false;
    };
    static OSStatus clientProc(ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*,
                               au::BufferList* out, const au::TimeStamp*, void* client);
    void removeClient(Client& client);
    // A record stream on the monitor, bound to one sink input when `sinkInput` is not PA_INVALID_INDEX.
    pa_stream* recordStream(const char* name, uint32_t sinkInput, void* data, bool pacer);

    const std::shared_ptr<PlugInHost> host_;
    const ObjectID device_;
    Options options_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* pacer_ = nullptr;
    mutable std::mutex mutex_;
    std::map<uint32_t, std::unique_ptr<Client>> clients_;
};

} // namespace hal
