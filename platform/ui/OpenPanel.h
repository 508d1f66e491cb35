#pragma once

#include "platform/foundation/Url.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class ModalPresentation;
class OpenPanelBackEnd;
class OpenPanelWindow;

// Asks the user for files (and, when allowed, folders) to open. A choice of files alone goes to the desktop portal's
// file chooser (org.freedesktop.portal.FileChooser OpenFile on the session bus), whose Request answers with the
// Response signal; the call never blocks the main thread. The portal cannot offer files and folders in one choice, so
// a panel that may choose folders, and every runModal, shows our own drawn panel (`OpenPanelWindow`: a place bar
// with the home and music folders, the folder's table, the prompt and Cancel buttons). Where no one can answer (the
// headless window server) the panel answers the scripted answer or the installed back end when there is one, else
// Cancel; both answer on any window server, so tests choose files without a desktop. Main thread only.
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
    // Files may be chosen (the default), folders may be chosen (not by default); both: files and folders in one choice.
    bool canChooseFiles() const { return canChooseFiles_; }
    void setCanChooseFiles(bool can) { canChooseFiles_ = can; }
    bool canChooseDirectories() const { return canChooseDirectories_; }
    void setCanChooseDirectories(bool can) { canChooseDirectories_ = can; }
    // Which files may be chosen, by file-name extension (without the dot); when set it replaces allowedFileTypes.
    using TypePredicate = std::function<bool(std::string_view extension)>;
    const TypePredicate& allowedFileTypePredicate() const { return typePredicate_; }
    void setAllowedFileTypePredicate(TypePredicate predicate) { typePredicate_ = std::move(predicate); }
    // The title of the confirming button ("Open" when empty).
    const std::string& prompt() const { return prompt_; }
    void setPrompt(std::string prompt) { prompt_ = std::move(prompt); }
    // The folder the drawn panel opens in; empty: the user's home folder.
    const std::string& directory() const { return directory_; }
    void setDirectory(std::string folder) { directory_ = std::move(folder); }
    // Whether a path may be part of the answer: a folder when folders may be chosen, anything else when files may be
    // chosen and its extension is allowed.
    bool canChoose(const std::string& path) const;

    // Shows the question modally and answers kResponseOK (paths() and URLs() hold the choice) or kResponseCancel.
    // The run loop runs in the modal-panel mode meanwhile.
    int runModal();
    // The choice of the last OK answer as file URLs (folders with a trailing slash).
    std::vector<fnd::Url> URLs() const;

    // Tests: who answers instead of a person (the scripted back end of testsupport); nullptr: a person again. It
    // takes precedence over setScriptedAnswer.
    static void setBackEnd(std::shared_ptr<OpenPanelBackEnd> backEnd);
    // Called by back ends with their answer: nullopt for Cancel. What the panel cannot choose is left out.
    void answer(std::optional<std::vector<std::string>> paths);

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
    bool asksOwnPanel() const;
    void showOwnPanel(bool modal);

    std::string title_;
    std::vector<std::string> allowedFileTypes_;
    bool allowsMultipleSelection_ = false;
    bool canChooseFiles_ = true;
    bool canChooseDirectories_ = false;
    TypePredicate typePredicate_;
    std::string prompt_;
    std::string directory_;
    bool modal_ = false;
    std::shared_ptr<OpenPanelWindow> ownPanel_;
    std::unique_ptr<ModalPresentation> presentation_;
    std::string busAddress_;
    std::vector<std::string> paths_;
    bool asking_ = false;
    std::function<void(int)> completion_;
    std::unique_ptr<Request> request_;
    std::shared_ptr<OpenPanel> keepAlive_;
};

} // namespace ui
