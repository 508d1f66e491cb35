#include "platform/ui/testsupport/ScriptedOpenPanel.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/OpenPanel.h"

namespace ui::test {

std::shared_ptr<ScriptedOpenPanel> ScriptedOpenPanel::install() {
    std::shared_ptr<ScriptedOpenPanel> script(new ScriptedOpenPanel());
    OpenPanel::setBackEnd(script);
    return script;
}

// The panel holds its back end weakly: a person answers again once the script is gone.
ScriptedOpenPanel::~ScriptedOpenPanel() = default;

void ScriptedOpenPanel::ask(OpenPanel& panel) {
    Question question;
    question.title = panel.title();
    question.prompt = panel.prompt();
    question.allowsMultipleSelection = panel.allowsMultipleSelection();
    question.canChooseFiles = panel.canChooseFiles();
    question.canChooseDirectories = panel.canChooseDirectories();
    std::optional<std::vector<std::string>> answer;
    if (!answers_.empty()) {
        answer = std::move(answers_.front());
        answers_.pop_front();
    }
    if (answer) {
        for (const std::string& path : *answer) {
            if (panel.canChoose(path)) {
                question.choosable.push_back(path);
            }
        }
    }
    questions_.push_back(std::move(question));
    // Answered from the run loop, as a person would: never inside the call that asked.
    std::weak_ptr<OpenPanel> weak = panel.weak_from_this();
    fnd::RunLoop::main().perform(
        [weak, answer = std::move(answer)]() mutable {
            if (auto asked = weak.lock()) {
                asked->answer(std::move(answer));
            }
        },
        {fnd::kRunLoopCommonModes});
}

} // namespace ui::test
