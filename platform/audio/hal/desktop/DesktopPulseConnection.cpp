/*
 * Opens, waits for and tears down PulseAudio contexts and streams on a threaded main loop.
 * startLoop returns with the loop's lock held, connect or open work under that lock, and end gives
 * it up as it destroys the loop. connect is open with a callback that signals the loop, followed
 * by a wait on the context's state. Teardown clears the callbacks before disconnecting and nulls
 * the caller's pointer, so a second call does nothing.
 */
#include "platform/audio/hal/desktop/DesktopPulseConnection.h"

#include "platform/audio/hal/desktop/DesktopThreadPriority.h"

#include <pulse/pulseaudio.h>

namespace hal {

namespace {

// Wakes the wait in connect, which then reads the new state itself. The 0 means the loop's thread
// does not pause until the waiter has taken note.
void signalLoop(pa_context*, void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

} // namespace

pa_threaded_mainloop* DesktopPulseConnection::startLoop(const char* threadName) {
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    if (!loop) {
        return nullptr;
    }
    pa_threaded_mainloop_set_name(loop, threadName);
    if (pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_free(loop);
        return nullptr;
    }
    // The thread is already running, so from here on the loop may be touched only under its lock.
    // The caller inherits the lock, and end expects it to be held still.
    pa_threaded_mainloop_lock(loop);
    DesktopThreadPriority::raise(loop);
    return loop;
}

pa_context* DesktopPulseConnection::open(pa_threaded_mainloop* loop, const std::string& name, const std::string& server,
                                         bool sharedMemory, void (*state)(pa_context*, void*), void* data) {
    pa_proplist* properties = pa_proplist_new();
    if (!sharedMemory) {
        pa_proplist_sets(properties, PA_PROP_CONTEXT_FORCE_DISABLE_SHM, "yes");
    }
    pa_context* context =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), name.c_str(), properties);
    // The context keeps its own copy of the properties, so the list is freed whether or not the
    // context was made.
    pa_proplist_free(properties);
    if (!context) {
        return nullptr;
    }
    // Set before connecting, so that the first state changes are heard too.
    pa_context_set_state_callback(context, state, data);
    if (pa_context_connect(context, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        // close also nulls `context`, so the return below then hands back nullptr.
        close(context);
    }
    return context;
}

void DesktopPulseConnection::close(pa_context*& context) {
    if (!context) {
        return;
    }
    // Disconnecting is itself a state change, and would otherwise call back into the owner with
    // its old `data`.
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
}

pa_context* DesktopPulseConnection::connect(pa_threaded_mainloop* loop, const std::string& name,
                                            const std::string& server, bool sharedMemory) {
    pa_context* context = open(loop, name, server, sharedMemory, &signalLoop, loop);
    while (context) {
        // The state is read before each wait: a context that is already ready or failed might send
        // no further signal, and a wake for another reason just goes round again.
        const pa_context_state_t s = pa_context_get_state(context);
        if (s == PA_CONTEXT_READY) {
            return context;
        }
        if (!PA_CONTEXT_IS_GOOD(s)) {
            close(context);
            break;
        }
        // Gives up the lock while it sleeps, which lets the loop's thread make progress, and holds
        // it again on return.
        pa_threaded_mainloop_wait(loop);
    }
    return nullptr;
}

void DesktopPulseConnection::releaseStream(pa_stream*& stream) {
    if (!stream) {
        return;
    }
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}

void DesktopPulseConnection::end(pa_threaded_mainloop*& loop, pa_context*& context) {
    if (!loop) {
        return;
    }
    if (context) {
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        close(context);
    }
    // Stopping joins the loop's thread, which needs the lock to finish, so the lock must go first.
    // For the same reason this must not run on the loop's own thread.
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
}

} // namespace hal
