#pragma once

#include "platform/foundation/NotificationCenter.h"

#include <string>
#include <vector>

namespace ui {

class Application;

// The answer to "may the application quit?": not now, now, or later through replyToApplicationShouldTerminate.
enum class TerminateReply { Cancel = 0, Now = 1, Later = 2 };

// Told about the application's life; every method has a default.
class ApplicationDelegate {
public:
    using Notification = fnd::NotificationCenter::Notification;

    virtual ~ApplicationDelegate() = default;

    virtual void applicationWillFinishLaunching(const Notification&) {}
    virtual void applicationDidFinishLaunching(const Notification&) {}
    virtual TerminateReply applicationShouldTerminate(Application&) { return TerminateReply::Now; }
    virtual void applicationWillTerminate(const Notification&) {}
    // The user asked to open the application again (launcher, second start); false suppresses the default of
    // showing a window.
    virtual bool applicationShouldHandleReopen(Application&, bool) { return true; }
    virtual void applicationOpenFiles(Application&, const std::vector<std::string>&) {}
    virtual void applicationOpenURLs(Application&, const std::vector<std::string>&) {}
};

} // namespace ui
