/*
 * Puts one question for files or folders to whoever can answer it and hands the result to a
 * completion. Beginning a question tries, in order, an installed back end, a scripted answer, the
 * drawn panel and the desktop portal, and answers Cancel if the portal cannot be asked. Whichever
 * answers, the result passes through finish, which filters the paths, clears the state of the
 * question and then calls the completion. A portal question lives in a Request with its own bus
 * connection, which must not be destroyed from inside its own callbacks, so its answers go through
 * the run loop first.
 */
#include "platform/ui/OpenPanel.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ModalPresentation.h"
#include "platform/ui/OpenPanelBackEnd.h"
#include "platform/ui/OpenPanelWindow.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowServer.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <poll.h>
#include <thread>

namespace ui {
namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kFileChooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
// The chooser waits for a person: the call itself only hands back the request, so it answers at once.
constexpr uint64_t kCallTimeoutMicroseconds = 10'000'000;

// sd-bus reports failures as negative errno values, while strerror wants them positive: -2 is
// looked up as 2.
std::string errorText(int code) {
    return std::strerror(code < 0 ? -code : code);
}

// `set` tells "no script" from a scripted Cancel, which is `set` with no paths. The other fields
// are recorded for each question that is accepted, scripted or not.
struct Script {
    bool set = false;
    std::optional<std::vector<std::string>> paths;
    int asked = 0;
    std::string lastTitle;
    std::vector<std::string> lastTypes;
};

Script& script() {
    static Script state;
    return state;
}

// Held weakly: once the caller lets its back end go, panels stop using it without being told.
std::weak_ptr<OpenPanelBackEnd>& installedBackEnd() {
    static std::weak_ptr<OpenPanelBackEnd> backEnd;
    return backEnd;
}

// Without an application there is no window to show either, so that counts as headless too.
bool onHeadlessServer() {
    std::shared_ptr<Application> application = Application::sharedPointer();
    return !application || application->windowServer().name() == "headless";
}

std::string lowercased(std::string text) {
    // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
    // above 127 can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A "file://" URI as a local path; empty for anything else (another host, another scheme, a NUL).
std::string pathOfFileUri(const std::string& uri) {
    constexpr std::string_view kScheme = "file://";
    if (uri.compare(0, kScheme.size(), kScheme) != 0) {
        return {};
    }
    std::string_view rest = std::string_view(uri).substr(kScheme.size());
    if (rest.substr(0, 9) == "localhost") {
        rest.remove_prefix(9);
    }
    if (rest.empty() || rest.front() != '/') {
        return {};
    }
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        // A '%' without two hex digits after it is kept as it stands, so "/100%" stays "/100%".
        if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
            path += static_cast<char>(std::stoi(std::string(rest.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path.find('\0') == std::string::npos ? path : std::string();
}

// The request object path the portal will use for our token, so the answer is heard even when it comes before
// the call's reply.
std::string expectedRequestPath(sd_bus* bus, const std::string& token) {
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(bus, &unique) < 0 || !unique) {
        return {};
    }
    // The portal builds the path from the caller's unique name without its colon and with dots as
    // underscores: ":1.42" and token "orvo7" give
    // "/org/freedesktop/portal/desktop/request/1_42/orvo7".
    std::string sender = unique[0] == ':' ? unique + 1 : unique;
    std::replace(sender.begin(), sender.end(), '.', '_');
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

} // namespace

// One question to the portal: its own bus connection, serviced by the main run loop until the answer.
struct OpenPanel::Request {
    // Not owning: the panel holds this request in request_, and conclude needs the pointer set
    // before anything can fail or answer.
    OpenPanel* owner = nullptr;
    sd_bus* bus = nullptr;
    sd_bus_slot* call = nullptr;
    sd_bus_slot* response = nullptr;
    // The path `response` listens on, kept so that listen can tell when the reply names the same
    // one.
    std::string responsePath;
    std::unique_ptr<fnd::RunLoop::Source> source;
    short sourceEvents = 0;
    bool answered = false;

    ~Request() {
        // The run loop must stop watching the descriptor before the bus closes it, and the slots
        // are released before their bus.
        source.reset();
        sd_bus_slot_unref(call);
        sd_bus_slot_unref(response);
        if (bus) {
            sd_bus_flush_close_unref(bus);
        }
    }

    bool open(const std::string& address) {
        int r = 0;
        if (address.empty()) {
            // The user bus opens in one call. A given address is set up step by step; being a bus
            // client makes the connection introduce itself and get the unique name that the
            // request path is built from. The chain stops at the first failure with its code in r,
            // and the destructor releases a half-opened bus.
            r = sd_bus_open_user(&bus);
        } else if ((r = sd_bus_new(&bus)) >= 0 && (r = sd_bus_set_address(bus, address.c_str())) >= 0 &&
                   (r = sd_bus_set_bus_client(bus, 1)) >= 0) {
            r = sd_bus_start(bus);
        }
        if (r < 0) {
            fnd::Log::error("ui", "open panel: no session bus: " + errorText(r));
            return false;
        }
        return true;
    }

    bool listen(const std::string& path) {
        // Called before sending with the predicted path and again with the path from the reply.
        // When they agree, the existing match stays, so no signal is lost between dropping one and
        // adding another.
        if (path == responsePath) {
            return true;
        }
        // The unref returns null, so `response` does not dangle if the new match fails.
        response = sd_bus_slot_unref(response);
        responsePath = path;
        int r = sd_bus_match_signal(bus, &response, kPortalService, path.c_str(), kRequestInterface, "Response",
                                    &Request::onResponse, this);
        if (r < 0) {
            fnd::Log::error("ui", "open panel: cannot listen for the answer: " + errorText(r));
            return false;
        }
        return true;
    }

    bool send(const OpenPanel& panel) {
        static std::atomic<uint64_t> counter{0};
        // The counter is shared by all requests in the process, so two panels asking at once get
        // different tokens and request paths.
        const std::string token = "orvo" + std::to_string(++counter);
        // The match has to be in place before the call goes out, since the answer may overtake the
        // reply.
        if (!listen(expectedRequestPath(bus, token))) {
            return false;
        }
        sd_bus_message* message = nullptr;
        int r = sd_bus_message_new_method_call(bus, &message, kPortalService, kPortalPath, kFileChooserInterface,
                                               "OpenFile");
        // Each step below runs only if the ones before it succeeded. The first failure therefore
        // falls through to the release of the message and the log.
        if (r >= 0) {
            r = sd_bus_message_append(message, "ss", "", panel.title().c_str());
        }
        if (r >= 0) {
            r = sd_bus_message_open_container(message, 'a', "{sv}");
        }
        if (r >= 0) {
            // Must be the same token that the expected path was built from, or the answer comes on
            // another path.
            r = sd_bus_message_append(message, "{sv}", "handle_token", "s", token.c_str());
        }
        if (r >= 0) {
            r = sd_bus_message_append(message, "{sv}", "multiple", "b", panel.allowsMultipleSelection() ? 1 : 0);
        }
        if (r >= 0) {
            r = sd_bus_message_append(message, "{sv}", "modal", "b", 1);
        }
        // Only the list of types can be sent. A type predicate cannot be put to the portal, so
        // finish applies it to the answer.
        if (r >= 0 && !panel.allowedFileTypes().empty()) {
            r = appendFilters(message, panel.allowedFileTypes());
        }
        if (r >= 0) {
            r = sd_bus_message_close_container(message);
        }
        if (r >= 0) {
            r = sd_bus_call_async(bus, &call, message, &Request::onReply, this, kCallTimeoutMicroseconds);
        }
        // Runs after success and failure alike; a queued call keeps its own reference to the
        // message.
        sd_bus_message_unref(message);
        if (r < 0) {
            fnd::Log::error("ui", "open panel: the file chooser could not be asked: " + errorText(r));
            return false;
        }
        afterSending();
        return true;
    }

    // One filter holding every allowed type, as glob patterns in both cases (the chooser's globs match case).
    static int appendFilters(sd_bus_message* message, const std::vector<std::string>& types) {
        // The types "json" and "txt" give one filter named "json, txt" with the patterns *.json,
        // *.JSON, *.txt and *.TXT. Mixed case such as "*.Json" matches neither form.
        std::string name;
        for (const std::string& type : types) {
            name += (name.empty() ? "" : ", ") + type;
        }
        int r = sd_bus_message_open_container(message, 'e', "sv");
        if (r >= 0) {
            r = sd_bus_message_append(message, "s", "filters");
        }
        if (r >= 0) {
            r = sd_bus_message_open_container(message, 'v', "a(sa(us))");
        }
        if (r >= 0) {
            r = sd_bus_message_open_container(message, 'a', "(sa(us))");
        }
        if (r >= 0) {
            r = sd_bus_message_open_container(message, 'r', "sa(us)");
        }
        if (r >= 0) {
            r = sd_bus_message_append(message, "s", name.c_str());
        }
        if (r >= 0) {
            r = sd_bus_message_open_container(message, 'a', "(us)");
        }
        for (const std::string& type : types) {
            const std::string lower = lowercased(type);
            std::string upper = type;
            std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
            if (r >= 0) {
                r = sd_bus_message_append(message, "(us)", 0u, ("*." + lower).c_str());
            }
            // A type without letters, such as "7", is the same in both cases and gets one pattern.
            if (r >= 0 && upper != lower) {
                r = sd_bus_message_append(message, "(us)", 0u, ("*." + upper).c_str());
            }
        }
        // Closes the five containers opened above, innermost first: pattern array, filter struct,
        // filter array, variant and dictionary entry.
        for (int i = 0; i < 5 && r >= 0; ++i) {
            r = sd_bus_message_close_container(message);
        }
        return r;
    }

    // Has to follow sending and each round of processing, because the events the bus waits for
    // change with its state. POLLIN is kept in the mask so that incoming messages wake the loop,
    // and the source is replaced only when the mask differs.
    void afterSending() {
        sd_bus_flush(bus);
        int fd = sd_bus_get_fd(bus);
        int events = sd_bus_get_events(bus);
        short wanted = static_cast<short>((events > 0 ? events : 0) | POLLIN);
        if (fd < 0 || (source && wanted == sourceEvents)) {
            return;
        }
        sourceEvents = wanted;
        source = fnd::RunLoop::main().addFileDescriptor(fd, wanted, [this](short) { process(); },
                                                        {fnd::kRunLoopCommonModes});
    }

    void process() {
        // sd_bus_process answers above zero while it makes progress, zero when idle and below zero
        // on failure. The cap of 64 steps gives the main loop its turn back on a busy bus, and an
        // answer ends the loop at once.
        for (int i = 0; i < 64 && !answered; ++i) {
            int r = sd_bus_process(bus, nullptr);
            if (r <= 0) {
                if (r < 0) {
                    conclude(kResponseCancel, {}, "the session bus failed: " + errorText(r));
                    return;
                }
                break;
            }
        }
        if (!answered) {
            afterSending();
        }
    }

    // Hands the answer to the panel from the run loop, outside the bus's dispatch (the panel ends this request).
    void conclude(int answer, std::vector<std::string> paths, const std::string& failure = {}) {
        // The first conclusion counts; a later one, such as a bus failure after the answer, is
        // dropped.
        if (answered) {
            return;
        }
        answered = true;
        if (!failure.empty()) {
            fnd::Log::error("ui", "open panel: " + failure);
        }
        // A weak pointer, so a panel that is gone by the time the run loop gets here is skipped.
        std::weak_ptr<OpenPanel> weak = owner->weak_from_this();
        fnd::RunLoop::main().perform(
            [weak, answer, paths = std::move(paths)]() mutable {
                if (auto panel = weak.lock()) {
                    panel->finish(answer, std::move(paths));
                }
            },
            {fnd::kRunLoopCommonModes});
    }

    static int onReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
        // A successful reply carries just the request's path. The choice comes later in the
        // Response signal, so nothing is concluded here unless the call failed.
        auto* self = static_cast<Request*>(userdata);
        if (sd_bus_message_is_method_error(reply, nullptr)) {
            const sd_bus_error* error = sd_bus_message_get_error(reply);
            self->conclude(kResponseCancel, {},
                           std::string("the file chooser refused: ") +
                               (error && error->message ? error->message : "?"));
            return 0;
        }
        const char* handle = nullptr;
        // An older portal picks its own request path: listen there instead.
        if (sd_bus_message_read(reply, "o", &handle) >= 0 && handle && !self->listen(handle)) {
            // No failure text, since listen has logged the reason.
            self->conclude(kResponseCancel, {});
        }
        return 0;
    }

    static int onResponse(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* self = static_cast<Request*>(userdata);
        uint32_t code = 2;
        std::vector<std::string> paths;
        int r = sd_bus_message_read(message, "u", &code);
        // Code 0 means the person confirmed. The results are not read for other codes, which all
        // become Cancel.
        if (r >= 0 && code == 0) {
            r = readUris(message, paths);
        }
        if (r < 0) {
            self->conclude(kResponseCancel, {}, "an answer that cannot be read: " + errorText(r));
        } else {
            self->conclude(code == 0 ? kResponseOK : kResponseCancel, std::move(paths));
        }
        return 0;
    }

    // The "uris" of the results dictionary, as local paths.
    static int readUris(sd_bus_message* message, std::vector<std::string>& paths) {
        int r = sd_bus_message_enter_container(message, 'a', "{sv}");
        // Entering gives 0 at the end of the array, which ends the loop without counting as an
        // error, so the array can still be exited below.
        while (r >= 0 && (r = sd_bus_message_enter_container(message, 'e', "sv")) > 0) {
            const char* key = nullptr;
            r = sd_bus_message_read(message, "s", &key);
            if (r >= 0 && key && std::strcmp(key, "uris") == 0) {
                r = sd_bus_message_enter_container(message, 'v', "as");
                char** uris = nullptr;
                if (r >= 0) {
                    r = sd_bus_message_read_strv(message, &uris);
                }
                // The strings and their array belong to this code after the read, so each is freed
                // even when its URI is left out for not being a local file.
                for (char** each = uris; each && *each; ++each) {
                    if (std::string path = pathOfFileUri(*each); !path.empty()) {
                        paths.push_back(std::move(path));
                    }
                    free(*each);
                }
                free(uris);
                if (r >= 0) {
                    r = sd_bus_message_exit_container(message);
                }
            } else if (r >= 0) {
                // The value of an unwanted key has to be consumed, or the dictionary entry could
                // not be exited.
                r = sd_bus_message_skip(message, "v");
            }
            if (r >= 0) {
                r = sd_bus_message_exit_container(message);
            }
        }
        if (r >= 0) {
            r = sd_bus_message_exit_container(message);
        }
        return r;
    }
};

std::shared_ptr<OpenPanel> OpenPanel::openPanel() {
    // The constructor is private, so make_shared cannot reach it. The panel must be owned by a
    // shared_ptr for shared_from_this to work.
    return std::shared_ptr<OpenPanel>(new OpenPanel());
}

// Defined here, where the types held by unique_ptr are complete.
OpenPanel::~OpenPanel() = default;

void OpenPanel::beginWithCompletionHandler(std::function<void(int response)> completion) {
    // The refused completion runs at once, inside this call, and the question in progress is left
    // untouched.
    if (asking_) {
        if (completion) {
            completion(kResponseCancel);
        }
        return;
    }
    // Set before anyone is asked, because finish ignores answers while nothing is being asked.
    asking_ = true;
    paths_.clear();
    completion_ = std::move(completion);
    // A deliberate cycle: the panel owns itself until finish moves this pointer out.
    keepAlive_ = shared_from_this();
    Script& scripted = script();
    ++scripted.asked;
    scripted.lastTitle = title_;
    scripted.lastTypes = allowedFileTypes_;
    if (std::shared_ptr<OpenPanelBackEnd> backEnd = installedBackEnd().lock()) {
        // The back end reports through answer().
        backEnd->ask(*this);
        return;
    }
    if (scripted.set) {
        std::vector<std::string> paths = scripted.paths.value_or(std::vector<std::string>{});
        int answer = scripted.paths ? kResponseOK : kResponseCancel;
        std::weak_ptr<OpenPanel> weak = keepAlive_;
        // Answered from the run loop, as a person would: never inside the call that asked.
        fnd::RunLoop::main().perform(
            [weak, answer, paths = std::move(paths)]() mutable {
                if (auto panel = weak.lock()) {
                    panel->finish(answer, std::move(paths));
                }
            },
            {fnd::kRunLoopCommonModes});
        return;
    }
    if (asksOwnPanel()) {
        showOwnPanel(modal_);
        return;
    }
    if (!askPortal()) {
        // Closes whatever part of the connection was opened. The Cancel then comes from the run
        // loop, so the caller does not see its completion run inside this call.
        request_.reset();
        std::weak_ptr<OpenPanel> weak = keepAlive_;
        fnd::RunLoop::main().perform(
            [weak] {
                if (auto panel = weak.lock()) {
                    panel->finish(kResponseCancel, {});
                }
            },
            {fnd::kRunLoopCommonModes});
    }
}

// The portal's chooser takes files or folders, never both, and answers asynchronously: our own panel answers a
// choice that may hold folders, and every modal question.
bool OpenPanel::asksOwnPanel() const {
    // On a headless server even a modal question goes on to askPortal, which declines unless a bus
    // address was set.
    return !onHeadlessServer() && (modal_ || canChooseDirectories_ || !canChooseFiles_);
}

void OpenPanel::showOwnPanel(bool modal) {
    OpenPanelWindow::Options options;
    options.title = title_;
    options.prompt = prompt_;
    options.allowsMultipleSelection = allowsMultipleSelection_;
    options.canChoose = [this](const std::string& path) { return canChoose(path); };
    options.canChooseDirectories = canChooseDirectories_;
    options.directory = directory_;
    std::weak_ptr<OpenPanel> weak = keepAlive_;
    ownPanel_ =
        std::make_shared<OpenPanelWindow>(std::move(options), [weak](std::optional<std::vector<std::string>> paths) {
            if (auto panel = weak.lock()) {
                panel->answer(std::move(paths));
            }
        });
    if (modal) {
        // finish empties ownPanel_ while the modal loop below is still running, so this copy keeps
        // the window alive until it returns.
        std::shared_ptr<OpenPanelWindow> shown = ownPanel_;
        shown->window().center();
        Application::shared().runModalForWindow(shown->window());
        shown->window().orderOut();
        return;
    }
    // The pointer refers to the inner window but shares ownership of the whole OpenPanelWindow, so
    // the presentation keeps both alive.
    presentation_ = std::make_unique<ModalPresentation>(std::shared_ptr<Window>(ownPanel_, &ownPanel_->window()),
                                                        ModalPresentation::Style::ModalWindow, nullptr);
}

bool OpenPanel::canChoose(const std::string& path) const {
    // Folders are decided first and their names are not matched against types, so a folder called
    // "set.json" is still a folder.
    if (fnd::FileSystem::isDirectory(path)) {
        return canChooseDirectories_;
    }
    if (!canChooseFiles_) {
        return false;
    }
    const std::string extension = fnd::Paths::extension(path);
    if (typePredicate_) {
        // The predicate gets the extension with its case unchanged, unlike the list comparison
        // below, where "JSON" passes for "json".
        return typePredicate_(extension);
    }
    const std::string lower = lowercased(extension);
    return allowedFileTypes_.empty() || std::any_of(allowedFileTypes_.begin(), allowedFileTypes_.end(),
                                                    [&](const std::string& type) { return lowercased(type) == lower; });
}

void OpenPanel::answer(std::optional<std::vector<std::string>> paths) {
    // An empty list starts as OK here, and finish turns it into Cancel.
    const int response = paths ? kResponseOK : kResponseCancel;
    finish(response, paths.value_or(std::vector<std::string>{}));
}

int OpenPanel::runModal() {
    if (asking_) {
        return kResponseCancel;
    }
    std::optional<int> response;
    // Must be set before the question begins: it selects the drawn panel, and finish reads it to
    // decide whether to stop the modal session.
    modal_ = true;
    // Capturing the local by reference holds because this method does not return before the
    // completion has set it. The drawn panel runs its modal session inside this call.
    beginWithCompletionHandler([&response](int answer) { response = answer; });
    // A back end or a script answers from the run loop: turn it, in the modal mode, until it has.
    while (!response) {
        fnd::RunLoop::main().runOnce(fnd::kModalPanelRunLoopMode);
        if (!response) {
            std::this_thread::yield();
        }
    }
    modal_ = false;
    return *response;
}

std::vector<fnd::Url> OpenPanel::URLs() const {
    std::vector<fnd::Url> urls;
    urls.reserve(paths_.size());
    for (const std::string& path : paths_) {
        // Folders are looked up when this is called, not when the choice was made.
        urls.push_back(fnd::Url::fileURLWithPath(path, fnd::FileSystem::isDirectory(path)));
    }
    return urls;
}

void OpenPanel::setBackEnd(std::shared_ptr<OpenPanelBackEnd> backEnd) {
    // The caller has to keep its back end alive; this stores no owning reference.
    installedBackEnd() = backEnd;
}

bool OpenPanel::askPortal() {
    // Nobody sees a chooser on the headless server: answer Cancel rather than wait for ever.
    if (busAddress_.empty() && onHeadlessServer()) {
        return false;
    }
    request_ = std::make_unique<Request>();
    // The owner is needed before open and send, since callbacks reach the panel through it. On
    // false the caller drops the request.
    request_->owner = this;
    return request_->open(busAddress_) && request_->send(*this);
}

void OpenPanel::finish(int response, std::vector<std::string> paths) {
    // Drops second and late answers, so the completion runs once for each question.
    if (!asking_) {
        return;
    }
    // The chooser's filter is a suggestion to the person: the types and kinds are enforced here.
    std::erase_if(paths, [this](const std::string& path) { return !canChoose(path); });
    // Cut after filtering: with "json" allowed, a.txt, b.json and c.json become b.json, not an
    // empty choice.
    if (!allowsMultipleSelection_ && paths.size() > 1) {
        paths.resize(1);
    }
    if (response == kResponseOK && paths.empty()) {
        response = kResponseCancel;
    }
    paths_ = response == kResponseOK ? std::move(paths) : std::vector<std::string>{};
    // Cleared before the completion runs, so the completion may begin a new question on this
    // panel.
    asking_ = false;
    request_.reset();
    // Our own panel is taken away now and let go from the run loop: this may run inside one of its actions.
    presentation_.reset();
    if (std::shared_ptr<OpenPanelWindow> shown = std::move(ownPanel_)) {
        shown->window().orderOut();
        fnd::RunLoop::main().perform([shown] {}, {fnd::kRunLoopCommonModes});
        if (modal_) {
            Application::shared().stopModalWithCode(response);
        }
    }
    // Both members are moved to locals first, because a completion that begins again fills them
    // anew. `keep` holds the panel until the completion returns, even if nobody else does.
    std::function<void(int)> completion = std::move(completion_);
    completion_ = nullptr;
    std::shared_ptr<OpenPanel> keep = std::move(keepAlive_);
    if (completion) {
        completion(response);
    }
}

void OpenPanel::setScriptedAnswer(std::optional<std::vector<std::string>> paths) {
    // Stays in force for later questions until it is cleared.
    script().set = true;
    script().paths = std::move(paths);
}

void OpenPanel::clearScriptedAnswer() {
    // Resets the count and the last title and types as well, so read those before clearing.
    script() = Script{};
}

int OpenPanel::askedCount() {
    return script().asked;
}

std::string OpenPanel::lastAskedTitle() {
    return script().lastTitle;
}

std::vector<std::string> OpenPanel::lastAskedTypes() {
    return script().lastTypes;
}

} // namespace ui
