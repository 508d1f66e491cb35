#pragma once

#include "platform/ui/OpenPanelBackEnd.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui::test {

// Answers open panels from a script while it is installed (`install()`; the destructor of the returned holder puts
// a person back). Each panel that asks takes the next scripted answer (paths, or Cancel); with the script used up it
// answers Cancel. What each panel asked is kept, so tests see what the user would have been offered.
class ScriptedOpenPanel : public OpenPanelBackEnd {
public:
    struct Question {
        std::string title;
        std::string prompt;
        bool allowsMultipleSelection = false;
        bool canChooseFiles = false;
        bool canChooseDirectories = false;
        // The scripted paths the panel would let the user choose (what its type rule and options take).
        std::vector<std::string> choosable;
    };

    static std::shared_ptr<ScriptedOpenPanel> install();
    ~ScriptedOpenPanel() override;

    // The next answers, in order.
    void choose(std::vector<std::string> paths) { answers_.push_back(std::move(paths)); }
    void cancel() { answers_.push_back(std::nullopt); }

    const std::vector<Question>& questions() const { return questions_; }

    void ask(OpenPanel& panel) override;

private:
    ScriptedOpenPanel() = default;

    std::deque<std::optional<std::vector<std::string>>> answers_;
    std::vector<Question> questions_;
};

} // namespace ui::test
