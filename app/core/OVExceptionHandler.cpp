/*
 * Logs the reason and stack of an uncaught exception just before the program ends. beginHandling
 * installs onTerminate and keeps the handler it replaces; onTerminate logs through the shared
 * object and then hands control to that earlier handler.
 */
#include "app/core/OVExceptionHandler.h"

#include "app/core/OVCallStack.h"
#include "platform/foundation/Log.h"

#include <cstdlib>
#include <string>

namespace {

constexpr const char* kLogComponent = "OVExceptionHandler";

[[noreturn]] void onTerminate() {
    OVExceptionHandler& handler = OVExceptionHandler::sharedHandler();
    handler.logException(std::current_exception());
    if (std::terminate_handler previous = handler.previousHandler()) {
        previous();
    }
    // A terminate handler must not return; this covers having no previous handler, or one that
    // comes back.
    std::abort();
}

} // namespace

OVExceptionHandler& OVExceptionHandler::sharedHandler() {
    static OVExceptionHandler handler;
    return handler;
}

void OVExceptionHandler::beginHandling() {
    std::terminate_handler previous = std::set_terminate(onTerminate);
    // A second beginHandling gets onTerminate itself back; storing it would make the handler call
    // itself endlessly.
    if (previous != onTerminate) {
        previous_ = previous;
    }
}

void OVExceptionHandler::logException(std::exception_ptr exception) const {
    std::string reason = "unknown";
    if (exception) {
        try {
            // An exception_ptr cannot be inspected directly, so it is thrown again; a type not
            // derived from std::exception leaves "unknown".
            std::rethrow_exception(exception);
        } catch (const std::exception& e) {
            reason = e.what();
        } catch (...) {
        }
    }
    fnd::Log::writef(fnd::LogLevel::Fault, kLogComponent, "%s", reason.c_str());
    fnd::Log::writef(fnd::LogLevel::Fault, kLogComponent, "stack %s", OVCallStack::returnAddresses(1).c_str());
    const std::string symbols = OVCallStack::symbols(1);
    if (symbols.empty()) {
        fnd::Log::write(fnd::LogLevel::Fault, kLogComponent, "No stack trace available.");
    } else {
        fnd::Log::write(fnd::LogLevel::Fault, kLogComponent, symbols);
    }
}
