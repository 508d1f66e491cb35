#pragma once

#include <functional>

namespace ui {

// Whether this process may watch and hold back other programs' keys, which the key tap needs. That holds in an X11
// session whose display opens; a Wayland compositor gives no client such power, so there the answer is no and a
// prompt has nobody to ask. Every call looks again: callers that want a cache keep their own.
class InputTrust {
public:
    // `prompt` asks the user where the desktop offers such a question; none does today, so it changes nothing.
    static bool isTrusted(bool prompt);

    // Tests script the answer; an empty function restores the real look. Thread-safe.
    static void setScriptedAnswer(std::function<bool(bool prompt)> answer);
};

} // namespace ui
