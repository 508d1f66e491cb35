#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// Asks the user for files to open. On a desktop the desktop portal's file chooser (org.freedesktop.portal.FileChooser
// OpenFile on the session bus) shows the question and its Request answers with the Response signal; the call never
// blocks the main thread. Where no one can answer (the headless window server) the panel answers the scripted answer
// when one is set, else Cancel; a script set answers on any window server, so tests choose files without a desktop.
// Main thread only.
class OpenPanel : public std::enable_shared_from_this<OpenPanel> {
public:
    // The answers (Application::kModalResponseOK and kModalResponseCancel).
    static constexpr int kResponseOK = 1;
    static constexpr int kResponseCancel = 0;

    static std::shared_ptr<OpenPanel> openPanel();

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    // File name extensions without the dot ("json"); empty allows every file. Extensions match without regard to
    // case.
    const std::vector<std::string>& allowedFileTypes() const { return allowedFileTypes_; }
    void setAllowedFileTypes(std::vector<std::string> types) { allowedFileTypes_ = std::move(types); }
    // One file unless set.
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
    // The session bus to ask on (tests' private buses); empty: the user's session bus.
    void setSessionBusAddress(std::string address) { busAddress_ = std::move(address); }

    // Shows the question; `completion` runs once on the main run loop with kResponseOK (paths() holds the chosen
    // files, local paths, filtered by the allowed types and cut to one unless several are allowed; an answer left
    // empty by that is a Cancel) or kResponseCancel (the user cancelled, the chooser failed or no one can ask). The
    // panel keeps itself alive until it answered. A second begin while one is asking is refused with Cancel.
    void beginWithCompletionHandler(std::function<void(int response)> completion);
    // The files of the last OK answer.
    const std::vector<std::string>& paths() const { return paths_; }
    bool isAsking() const { return asking_; }

    // Tests: the answer every panel gives from now on (nullopt in the optional: Cancel) instead of asking anyone;
    // clearScriptedAnswer returns to asking. The count tells how many panels asked.
    static void setScriptedAnswer(std::optional<std::vector<std::string>> paths);
    static void clearScriptedAnswer();
    static int askedCount();
    // The title and types of the last panel that asked (tests check what the user would have seen).
    static std::string lastAskedTitle();
    static std::vector<std::string> lastAskedTypes();

    ~OpenPanel();
    struct Request;

private:
    OpenPanel() = default;
    void finish(int response, std::vector<std::string> paths);
    bool askPortal();

    std::string title_;
    std::vector<std::string> allowedFileTypes_;
    bool allowsMultipleSelection_ = false;
    std::string busAddress_;
    std::vector<std::string> paths_;
    bool asking_ = false;
    std::function<void(int)> completion_;
    std::unique_ptr<Request> request_;
    std::shared_ptr<OpenPanel> keepAlive_;
};

} // namespace ui
