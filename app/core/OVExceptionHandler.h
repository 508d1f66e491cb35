#pragma once

#include <exception>

// Logs what ends the program through an uncaught exception: "stack %@" with the return addresses, then the
// symbolised stack (resolved in-process; no outside tool is started). Nothing installs it at start-up; a developer
// build can call beginHandling() to get these logs.
class OVExceptionHandler {
public:
    static OVExceptionHandler& sharedHandler();
    // Installs the handler for uncaught exceptions; the previous handler runs after the logging.
    void beginHandling();
    // Writes the log lines for the exception being handled (or for none).
    void logException(std::exception_ptr exception) const;
    std::terminate_handler previousHandler() const { return previous_; }

private:
    std::terminate_handler previous_ = nullptr;
};
