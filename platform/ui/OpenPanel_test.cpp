/*
 * Checks what the open panel answers for each source of answers: a scripted list, a file chooser
 * on a private session bus, and a scripted back end for modal runs. The first test checks how raw
 * answers are filtered by type and count. The second runs FakeFileChooser on its own thread, which
 * takes the panel's request over D-Bus and sends the response signal back. The third queues
 * answers and runs panels one after another, so the order of the queue matters. With nobody to
 * answer, the expected result is Cancel.
 */
#include "platform/ui/OpenPanel.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ui/testsupport/ScriptedOpenPanel.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ui {
namespace {

class OpenPanelTest : public test::UiTest {
protected:
    void TearDown() override {
        // The script is static and belongs to no single panel, so it would otherwise carry over
        // into the next test.
        OpenPanel::clearScriptedAnswer();
        UiTest::TearDown();
    }

    struct Answer {
        // Stays empty until the handler has run, which is what ask waits for.
        std::optional<int> response;
        std::vector<std::string> paths;
    };
    // Asks with a panel for one JSON file and waits for the answer.
    Answer ask(const std::string& busAddress = {}, bool multiple = false) {
        auto panel = OpenPanel::openPanel();
        panel->setTitle("Select a JSON file");
        panel->setAllowedFileTypes({"json"});
        panel->setAllowsMultipleSelection(multiple);
        panel->setSessionBusAddress(busAddress);
        Answer answer;
        // The handler gets a weak pointer, since a shared one would let the panel keep itself
        // alive through its own handler. The lock inside succeeds because the panel holds on to
        // itself until it has answered.
        std::weak_ptr<OpenPanel> weak = panel;
        panel->beginWithCompletionHandler([&answer, weak](int response) {
            answer.response = response;
            answer.paths = weak.lock()->paths();
        });
        EXPECT_FALSE(answer.response) << "the answer never comes inside the call that asks";
        panel.reset(); // the panel keeps itself until it answered
        EXPECT_TRUE(fnd::test::eventually([&] { return answer.response.has_value(); }, 10));
        return answer;
    }
};

TEST_F(OpenPanelTest, AScriptedAnswerIsFilteredByTypeAndCountAndHeadlessWithoutOneIsCancel) {
    struct Case {
        const char* what;
        // An empty optional scripts a person who cancels; that differs from having no script at
        // all, which is tested after the loop.
        std::optional<std::vector<std::string>> script;
        bool multiple;
        int response;
        std::vector<std::string> paths;
    };
    // In the second case notes.txt falls to the type filter, B.JSON matches whatever its case, and
    // c.json is cut because only one answer is allowed. In the fourth, "/a/json" has no extension
    // and "jsonx" is not "json", so nothing is left and the response turns into Cancel.
    const std::vector<Case> cases = {
        {"one file",
         std::vector<std::string>{"/home/u/Rock.json"},
         false,
         OpenPanel::kResponseOK,
         {"/home/u/Rock.json"}},
        {"other types dropped, then one kept",
         std::vector<std::string>{"/a/notes.txt", "/a/B.JSON", "/a/c.json"},
         false,
         OpenPanel::kResponseOK,
         {"/a/B.JSON"}},
        {"several when allowed",
         std::vector<std::string>{"/a/b.json", "/a/c.json"},
         true,
         OpenPanel::kResponseOK,
         {"/a/b.json", "/a/c.json"}},
        {"nothing of the type is a cancel",
         std::vector<std::string>{"/a/json", "/a/b.jsonx"},
         false,
         OpenPanel::kResponseCancel,
         {}},
        {"the user cancelled", std::nullopt, false, OpenPanel::kResponseCancel, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenPanel::setScriptedAnswer(c.script);
        Answer answer = ask({}, c.multiple);
        EXPECT_EQ(answer.response, c.response);
        EXPECT_EQ(answer.paths, c.paths);
    }
    EXPECT_EQ(OpenPanel::askedCount(), static_cast<int>(cases.size()));
    EXPECT_EQ(OpenPanel::lastAskedTitle(), "Select a JSON file");
    EXPECT_EQ(OpenPanel::lastAskedTypes(), std::vector<std::string>{"json"});

    // On the headless server with no script nobody can answer: Cancel, never a wait.
    OpenPanel::clearScriptedAnswer();
    EXPECT_EQ(ask().response, OpenPanel::kResponseCancel);

    // A second question while one is open is refused at once.
    OpenPanel::setScriptedAnswer(std::vector<std::string>{"/a/b.json"});
    auto panel = OpenPanel::openPanel();
    std::vector<int> responses;
    panel->beginWithCompletionHandler([&](int response) { responses.push_back(response); });
    // Ten is added to the second handler's response so that the list shows which handler ran.
    panel->beginWithCompletionHandler([&](int response) { responses.push_back(10 + response); });
    // Checked before anything waits, so the refusal must have come inside the second call, while
    // the first question is still open.
    EXPECT_EQ(responses, std::vector<int>{10 + OpenPanel::kResponseCancel});
    ASSERT_TRUE(fnd::test::eventually([&] { return responses.size() == 2; }, 10));
    EXPECT_EQ(responses[1], OpenPanel::kResponseOK);
}

// The desktop portal's file chooser on the test's bus: answers OpenFile with the request it then answers.
class FakeFileChooser {
public:
    // What the chooser read out of one OpenFile call, kept for the test to compare.
    struct Asked {
        std::string title;
        std::string token;
        bool multiple = false;
        std::vector<std::string> patterns;
    };

    FakeFileChooser(const std::string& address, uint32_t code, std::vector<std::string> uris)
        : code_(code), uris_(std::move(uris)) {
        // Static because sd-bus keeps a pointer to the table instead of copying it.
        static const sd_bus_vtable table[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("OpenFile", "ssa{sv}", "o", &FakeFileChooser::onOpenFile, 0),
            SD_BUS_VTABLE_END,
        };
        // Each call returns a negative number on failure and the chain stops there, leaving ready_
        // false and no thread started. The object is added before the name is requested, so
        // whoever finds the name on the bus also finds the chooser behind it.
        if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 ||
            sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0 ||
            sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/portal/desktop",
                                     "org.freedesktop.portal.FileChooser", table, this) < 0 ||
            sd_bus_request_name(bus_, "org.freedesktop.portal.Desktop", 0) < 0) {
            return;
        }
        ready_ = true;
        // From here until the join, the bus connection is used by this thread alone, because an
        // sd-bus connection must not be used from two threads at once.
        thread_ = std::thread([this] {
            while (!stop_) {
                // Zero means there was nothing to do; the wait then lasts at most 20000
                // microseconds, so a stop is noticed within about 20 ms.
                if (sd_bus_process(bus_, nullptr) == 0) {
                    sd_bus_wait(bus_, 20000);
                }
            }
        });
    }
    // The thread has to end before the connection is closed under it. After a failed setup there
    // is no thread, hence the joinable test.
    ~FakeFileChooser() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        sd_bus_flush_close_unref(bus_);
    }
    bool ready() const { return ready_; }
    std::optional<Asked> asked() {
        // The bus thread writes the value while the test's thread reads it, so a copy is handed
        // out under the lock.
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    // Runs on the bus thread for each OpenFile call. It reads the parent, the title and the
    // options, replies with the request's object path, and then plays the person by emitting the
    // Response signal from that path.
    static int onOpenFile(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* self = static_cast<FakeFileChooser*>(userdata);
        Asked asked;
        const char* parent = nullptr;
        const char* title = nullptr;
        sd_bus_message_read(m, "ss", &parent, &title);
        // The strings read belong to the message, so they are copied into Asked.
        asked.title = title ? title : "";
        sd_bus_message_enter_container(m, 'a', "{sv}");
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
            const char* key = nullptr;
            sd_bus_message_read(m, "s", &key);
            if (std::strcmp(key, "handle_token") == 0) {
                const char* token = nullptr;
                sd_bus_message_read(m, "v", "s", &token);
                asked.token = token;
            } else if (std::strcmp(key, "multiple") == 0) {
                // An int, because sd-bus writes a D-Bus boolean as an int; a bool would be too
                // small.
                int multiple = 0;
                sd_bus_message_read(m, "v", "b", &multiple);
                asked.multiple = multiple != 0;
            } else if (std::strcmp(key, "filters") == 0) {
                // A variant holding an array of filters, each a name with a list of (kind,
                // pattern) pairs. Every container entered has to be left again in reverse order,
                // or the next option would be read from the wrong place.
                sd_bus_message_enter_container(m, 'v', "a(sa(us))");
                sd_bus_message_enter_container(m, 'a', "(sa(us))");
                while (sd_bus_message_enter_container(m, 'r', "sa(us)") > 0) {
                    const char* name = nullptr;
                    sd_bus_message_read(m, "s", &name);
                    sd_bus_message_enter_container(m, 'a', "(us)");
                    uint32_t kind = 0;
                    const char* pattern = nullptr;
                    while (sd_bus_message_read(m, "(us)", &kind, &pattern) > 0) {
                        asked.patterns.push_back(pattern);
                    }
                    // Leaves the list of pairs, then the filter itself.
                    sd_bus_message_exit_container(m);
                    sd_bus_message_exit_container(m);
                }
                // Leaves the list of filters, then the variant.
                sd_bus_message_exit_container(m);
                sd_bus_message_exit_container(m);
            } else {
                // An option the test does not look at still has to be stepped over before its
                // entry can be left.
                sd_bus_message_skip(m, "v");
            }
            sd_bus_message_exit_container(m);
        }
        // The portal's rule for request paths: the caller's unique name without its colon and with
        // dots turned into underscores, then the token. A sender ":1.42" with token "t" gives
        // ".../request/1_42/t", which the caller can work out before the reply arrives.
        std::string sender = sd_bus_message_get_sender(m) + 1;
        for (char& c : sender) {
            c = c == '.' ? '_' : c;
        }
        const std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + asked.token;
        {
            // Stored before the reply goes out, so the test finds it once the panel has answered.
            std::lock_guard lock(self->mutex_);
            self->asked_ = asked;
        }
        // The reply goes out before the signal, on the same connection, so the caller learns the
        // path first.
        int r = sd_bus_reply_method_return(m, "o", path.c_str());
        // The person answers: the Response signal on the request.
        sd_bus_message* signal = nullptr;
        sd_bus_message_new_signal(self->bus_, &signal, path.c_str(), "org.freedesktop.portal.Request", "Response");
        sd_bus_message_append(signal, "u", self->code_);
        sd_bus_message_open_container(signal, 'a', "{sv}");
        // This entry is built by hand because its value is a list whose length is known only at
        // run time.
        sd_bus_message_open_container(signal, 'e', "sv");
        sd_bus_message_append(signal, "s", "uris");
        sd_bus_message_open_container(signal, 'v', "as");
        std::vector<const char*> uris;
        for (const std::string& uri : self->uris_) {
            uris.push_back(uri.c_str());
        }
        // The call below finds the end of the list by this null pointer.
        uris.push_back(nullptr);
        sd_bus_message_append_strv(signal, const_cast<char**>(uris.data()));
        // Closes the variant, then the entry; the array stays open for one more key.
        sd_bus_message_close_container(signal);
        sd_bus_message_close_container(signal);
        // A key besides uris, which must not disturb the panel.
        sd_bus_message_append(signal, "{sv}", "current_filter", "s", "ignored");
        sd_bus_message_close_container(signal);
        sd_bus_send(self->bus_, signal, nullptr);
        sd_bus_message_unref(signal);
        return r;
    }

    sd_bus* bus_ = nullptr;
    // The response code to send: the tests expect 0 to become OK and 1 to become Cancel.
    uint32_t code_;
    std::vector<std::string> uris_;
    bool ready_ = false;
    // Started in the constructor's body, when the members declared below it already exist.
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::optional<Asked> asked_;
};

TEST_F(OpenPanelTest, TheDesktopPortalsChooserAnswersThroughItsRequest) {
    fnd::test::PrivateSessionBus session;
    if (!session.start()) {
        GTEST_SKIP() << "dbus-daemon is not available (install the dbus package) to run a private session bus";
    }
    {
        // Each chooser lives in its own block, because its name on the bus must be released before
        // the next one can take it. Of the three addresses, the web one is dropped, %20 becomes a
        // space, and second.json is cut since one answer is allowed.
        FakeFileChooser chooser(
            session.address(), 0,
            {"file:///home/u/My%20Presets/Rock.json", "https://example.invalid/x.json", "file:///home/u/second.json"});
        ASSERT_TRUE(chooser.ready());
        Answer answer = ask(session.address());
        EXPECT_EQ(answer.response, OpenPanel::kResponseOK);
        EXPECT_EQ(answer.paths, std::vector<std::string>{"/home/u/My Presets/Rock.json"})
            << "local files only, decoded, one unless several are allowed";
        std::optional<FakeFileChooser::Asked> asked = chooser.asked();
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->title, "Select a JSON file");
        EXPECT_FALSE(asked->multiple);
        EXPECT_FALSE(asked->token.empty());
        // The single type "json" is asked for in lower and upper case.
        EXPECT_EQ(asked->patterns, (std::vector<std::string>{"*.json", "*.JSON"}));
    }
    {
        // A chooser that reports code 1 with no files stands for a person who cancels.
        FakeFileChooser chooser(session.address(), 1, {});
        ASSERT_TRUE(chooser.ready());
        EXPECT_EQ(ask(session.address()).response, OpenPanel::kResponseCancel);
    }
    // No chooser on the bus: the call fails and the panel answers Cancel.
    EXPECT_EQ(ask(session.address()).response, OpenPanel::kResponseCancel);
}

// The library's picker: songs and folders in one modal choice, answered by the scripted back end.
TEST_F(OpenPanelTest, AModalChoiceOfFilesAndFoldersKeepsWhatThePanelCanChoose) {
    fnd::test::TemporaryHome home{"open-panel"};
    for (const char* file : {"Album/a.mp3", "notes.txt", "b.MP3"}) {
        std::filesystem::create_directories(std::filesystem::path(home.file(file)).parent_path());
        std::ofstream(home.file(file)) << "x";
    }
    auto script = test::ScriptedOpenPanel::install();
    auto songsAndFolders = [](bool folders) {
        auto panel = OpenPanel::openPanel();
        panel->setAllowsMultipleSelection(true);
        panel->setCanChooseDirectories(folders);
        panel->setAllowedFileTypePredicate([](std::string_view extension) { return extension == "MP3"; });
        panel->setPrompt("Add");
        return panel;
    };
    // One folder, one file of the wrong type, one that fits, and one that fits but does not exist.
    const std::vector<std::string> choice = {home.file("Album"), home.file("notes.txt"), home.file("b.MP3"),
                                             "/nowhere/c.MP3"};
    // Answers are used up in order: the first choice goes to the panel that takes folders, the
    // second to the one that does not, and the cancel to the loop below.
    script->choose(choice);
    script->choose(choice);
    script->cancel();

    auto panel = songsAndFolders(true);
    EXPECT_EQ(panel->runModal(), OpenPanel::kResponseOK);
    // Only notes.txt is dropped: the folder passes without the extension test, and a missing file
    // is kept because its extension fits.
    EXPECT_EQ(panel->paths(), (std::vector<std::string>{home.file("Album"), home.file("b.MP3"), "/nowhere/c.MP3"}));
    ASSERT_EQ(panel->URLs().size(), 3u);
    // The expected URL is built with the directory flag set, so the panel has to mark Album as a
    // folder too.
    EXPECT_EQ(panel->URLs()[0].absoluteString(), fnd::Url::fileURLWithPath(home.file("Album"), true).absoluteString());
    ASSERT_EQ(script->questions().size(), 1u);
    EXPECT_EQ(script->questions()[0].prompt, "Add");
    EXPECT_TRUE(script->questions()[0].canChooseFiles);
    EXPECT_TRUE(script->questions()[0].canChooseDirectories);
    EXPECT_TRUE(script->questions()[0].allowsMultipleSelection);

    // Without folder choices the folder is left out; the third answer is Cancel, and so is an empty script.
    auto filesOnly = songsAndFolders(false);
    EXPECT_EQ(filesOnly->runModal(), OpenPanel::kResponseOK);
    EXPECT_EQ(filesOnly->paths(), (std::vector<std::string>{home.file("b.MP3"), "/nowhere/c.MP3"}));
    // The first round uses up the queued cancel; the second finds the script empty.
    for (int i = 0; i < 2; ++i) {
        auto cancelled = songsAndFolders(true);
        EXPECT_EQ(cancelled->runModal(), OpenPanel::kResponseCancel);
        EXPECT_TRUE(cancelled->paths().empty());
        EXPECT_TRUE(cancelled->URLs().empty());
    }

    // With the script gone, the headless server has no one to ask: Cancel.
    std::weak_ptr<test::ScriptedOpenPanel> weak = script;
    script.reset();
    // Shows that the test held the only owning pointer, so the reset really removes the back end.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(songsAndFolders(true)->runModal(), OpenPanel::kResponseCancel);
}

} // namespace
} // namespace ui
