#pragma once

#include "app/core/ApplicationService.h"

#include <string>
#include <thread>
#include <vector>

namespace core::test {

// What the recording services saw, in order: "launch:<name>" and "end:<name>".
struct ServiceJournal {
    std::vector<std::string> events;
    std::vector<std::thread::id> launchThreads;
};

// A service that records its launch and termination and completes as told.
class RecordingService : public ApplicationService {
public:
    enum class Mode {
        // Calls its completion before returning.
        Immediate,
        // Keeps its completion for the test to call.
        Hold,
    };

    RecordingService(std::string name, ServiceJournal& journal, Mode mode = Mode::Immediate)
        : name_(std::move(name)), journal_(journal), mode_(mode) {}

    std::string_view serviceName() const override { return name_; }
    void applicationDidFinishLaunching(const Notification&, Completion completion) override {
        journal_.events.push_back("launch:" + name_);
        journal_.launchThreads.push_back(std::this_thread::get_id());
        if (mode_ == Mode::Immediate) {
            completion();
        } else {
            held_ = std::move(completion);
        }
    }
    void applicationWillTerminate(const Notification&) override { journal_.events.push_back("end:" + name_); }

    const Completion& heldCompletion() const { return held_; }

private:
    std::string name_;
    ServiceJournal& journal_;
    Mode mode_;
    Completion held_;
};

} // namespace core::test
