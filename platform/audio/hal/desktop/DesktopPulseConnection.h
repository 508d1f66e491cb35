#pragma once

#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace hal {

// The life of one connection to the sound server on a threaded main loop of its own, as every desktop stream owner
// keeps it: the loop's thread is raised like the cycle threads it feeds (it should not wait behind others), and a
// stream or a connection is let go with every callback cleared first, so that nothing calls into an owner that is
// leaving.
class DesktopPulseConnection {
public:
    // A started loop whose thread is named `threadName` and raised, with its lock held; nullptr when there is none.
    static pa_threaded_mainloop* startLoop(const char* threadName);
    // Connects `name` to `server` (the default when empty) and waits until it is ready, the loop's lock held. The
    // connection's state changes signal the loop, so that its waits wake; nullptr when the server refused it.
    // `sharedMemory` false: this connection's audio goes through its socket, whatever the client configuration says.
    static pa_context* connect(pa_threaded_mainloop* loop, const std::string& name, const std::string& server,
                               bool sharedMemory = true);
    // Starts connecting `name` to `server` without waiting (for the loop's own thread, which a wait would stall):
    // `state` hears every change, READY included, with `data`; nullptr when the connection could not even start.
    static pa_context* open(pa_threaded_mainloop* loop, const std::string& name, const std::string& server,
                            bool sharedMemory, void (*state)(pa_context*, void*), void* data);
    // Ends a connection from open() and forgets it, its callback cleared first; the loop's lock held.
    static void close(pa_context*& context);
    // Disconnects a stream and forgets it; the loop's lock held.
    static void releaseStream(pa_stream*& stream);
    // Ends the connection and the loop: called with the loop's lock held, returns with the loop gone.
    static void end(pa_threaded_mainloop*& loop, pa_context*& context);
};

} // namespace hal
