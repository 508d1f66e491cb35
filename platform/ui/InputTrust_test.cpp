/*
 * Checks both ways InputTrust reaches its answer: from the session's environment variables and
 * from a scripted function that takes their place. A scoped helper sets the variables, so the
 * results don't depend on the desktop the tests run in.
 */
#include "platform/ui/InputTrust.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace ui {
namespace {

// Sets the session's variables for one case and puts the old values back.
class SessionEnvironment {
public:
    SessionEnvironment(std::optional<std::string> type, std::optional<std::string> wayland,
                       std::optional<std::string> display) {
        set("XDG_SESSION_TYPE", type);
        set("WAYLAND_DISPLAY", wayland);
        set("DISPLAY", display);
    }
    ~SessionEnvironment() {
        // Undone in reverse order, so a name set twice would end with its oldest value.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

private:
    void set(const std::string& name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name.c_str());
        // The old value is copied before setenv, which may invalidate the pointer from getenv. A
        // null becomes nullopt, which keeps an unset variable apart from an empty one when it is
        // restored.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(InputTrustTest, NoTrustWithoutAnX11DisplayThatOpens) {
    struct Case {
        const char* what;
        std::optional<std::string> type, wayland, display;
    };
    // A display number no server here answers on.
    const std::string nowhere = ":4097";
    const Case cases[] = {
        {"Wayland session", std::string("wayland"), std::nullopt, nowhere},
        {"Wayland display beside an X one", std::string("x11"), std::string("wayland-0"), nowhere},
        {"no display at all", std::string("x11"), std::nullopt, std::nullopt},
        {"a display that does not open", std::string("x11"), std::nullopt, nowhere},
    };
    for (const Case& c : cases) {
        // Lives for one pass of the loop, so each case starts from the original variables.
        SessionEnvironment environment(c.type, c.wayland, c.display);
        EXPECT_FALSE(InputTrust::isTrusted(false)) << c.what;
        EXPECT_FALSE(InputTrust::isTrusted(true)) << c.what;
    }
}

TEST(InputTrustTest, AScriptedAnswerIsAskedEveryTimeWithThePrompt) {
    std::vector<bool> prompts;
    bool answer = false;
    InputTrust::setScriptedAnswer([&](bool prompt) {
        prompts.push_back(prompt);
        return answer;
    });
    EXPECT_FALSE(InputTrust::isTrusted(true));
    answer = true;
    EXPECT_TRUE(InputTrust::isTrusted(false));
    // The script holds references to this test's locals, so it must be removed before they go out
    // of scope.
    InputTrust::setScriptedAnswer({});
    EXPECT_EQ(prompts, (std::vector<bool>{true, false}));

    SessionEnvironment wayland(std::string("wayland"), std::nullopt, std::nullopt);
    EXPECT_FALSE(InputTrust::isTrusted(false));
}

} // namespace
} // namespace ui
