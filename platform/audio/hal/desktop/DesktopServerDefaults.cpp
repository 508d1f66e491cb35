/*
 * Opens a short-lived connection on a private libpulse main loop to read the names of the default
 * sink and source. ask runs the loop on the calling thread; stateChanged sends the query once the
 * connection is ready, and answered stores the reply. The reply, a failure or the timer quits the
 * loop, and all three callbacks share the Question on ask's stack.
 */
#include "platform/audio/hal/desktop/DesktopServerDefaults.h"

#include "platform/foundation/Bundle.h"

#include <pulse/pulseaudio.h>

namespace hal {

namespace {

struct Question {
    pa_mainloop* loop = nullptr;
    std::optional<DesktopServerDefaults> answer;
};

void answered(pa_context*, const pa_server_info* info, void* data) {
    auto* question = static_cast<Question*>(data);
    // A failed query arrives with null info: the answer stays empty, but the loop still quits so
    // that ask need not wait for the timer.
    if (info) {
        question->answer = DesktopServerDefaults{info->default_sink_name ? info->default_sink_name : "",
                                                 info->default_source_name ? info->default_source_name : ""};
    }
    pa_mainloop_quit(question->loop, 0);
}

void stateChanged(pa_context* context, void* data) {
    auto* question = static_cast<Question*>(data);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        if (pa_operation* op = pa_context_get_server_info(context, &answered, question)) {
            // This drops only our reference; the query stays in flight and answered still runs.
            pa_operation_unref(op);
        } else {
            pa_mainloop_quit(question->loop, 0);
        }
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        pa_mainloop_quit(question->loop, 0);
    }
}

void timedOut(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
    pa_mainloop_quit(static_cast<Question*>(data)->loop, 0);
}

} // namespace

std::optional<DesktopServerDefaults> DesktopServerDefaults::ask(const std::string& server, double timeoutSeconds) {
    Question question;
    question.loop = pa_mainloop_new();
    if (!question.loop) {
        return std::nullopt;
    }
    pa_mainloop_api* api = pa_mainloop_get_api(question.loop);
    pa_context* context = pa_context_new(api, (fnd::Bundle::programName() + " defaults").c_str());
    timeval deadline{};
    pa_gettimeofday(&deadline);
    pa_timeval_add(&deadline, static_cast<pa_usec_t>(timeoutSeconds * 1e6));
    // Armed before connecting, so one limit covers both the connection and the query; 1.5 seconds
    // becomes 1,500,000 microseconds.
    pa_time_event* timer = api->time_new(api, &deadline, &timedOut, &question);
    if (context) {
        pa_context_set_state_callback(context, &stateChanged, &question);
        if (pa_context_connect(context, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >=
            0) {
            pa_mainloop_run(question.loop, nullptr);
        }
        // Disconnecting changes the context's state, which would otherwise call stateChanged again
        // during the teardown.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    // The timer belongs to the loop's API, so it is freed before the loop.
    api->time_free(timer);
    pa_mainloop_free(question.loop);
    return question.answer;
}

} // namespace hal
