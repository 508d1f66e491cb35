#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace sys {
class PrivilegedHelper;
}

// Calls one operation of the privileged helper by name, as the program once called a handler of a script: the
// "script" is the helper program at `scriptPath`, the handler (sent lower-cased) is the helper's operation, and
// the arguments are only those the operation takes. Only the removal operations are known ("remove-product",
// "remove-driver", "remove-plugins"), and none takes an argument; anything else is refused before the helper runs.
// A call that did not succeed leaves `errorInfo` with "NSAppleScriptErrorNumber" (-128 when the user dismissed the
// authorisation, else the helper's status) and "NSAppleScriptErrorMessage" (the helper's words, naming the failing
// step). A call waits for the helper and its authorisation prompt: never on the main thread.
class KWScriptCommunicator {
public:
    static constexpr const char* kErrorNumberKey = "NSAppleScriptErrorNumber";
    static constexpr const char* kErrorMessageKey = "NSAppleScriptErrorMessage";
    // The user dismissed the authorisation prompt.
    static constexpr int64_t kUserCancelledErrorNumber = -128;
    // The communicator refused the call itself: an operation or an argument the helper is not asked for.
    static constexpr int64_t kRefusedErrorNumber = 65;

    static constexpr const char* kRemoveProduct = "remove-product";
    static constexpr const char* kRemoveDriver = "remove-driver";
    static constexpr const char* kRemovePlugins = "remove-plugins";

    KWScriptCommunicator();
    KWScriptCommunicator(std::string scriptPath, std::string messageName);
    ~KWScriptCommunicator();

    void setScriptPathAndMessageName(std::string scriptPath, std::string messageName);
    const std::string& getscriptPath() const { return scriptPath_; }
    void setscriptPath(std::string scriptPath) { scriptPath_ = std::move(scriptPath); }
    const std::string& getMessageName() const { return messageName_; }
    void setMessageName(std::string messageName) { messageName_ = std::move(messageName); }
    // Both the helper program and the operation are named.
    bool isInValidState() const { return !scriptPath_.empty() && !messageName_.empty(); }
    // The last call's error, nothing after a call that succeeded.
    const std::optional<fnd::Dictionary>& errorInfo() const { return errorInfo_; }

    // The helper the calls go through. Without one, a helper over pkexec with the program at `scriptPath`.
    void setHelper(std::shared_ptr<sys::PrivilegedHelper> helper) { helper_ = std::move(helper); }

    // Runs the operation. Nothing, with `errorInfo` untouched, when the communicator is not in a valid state or the
    // helper program is not an executable file (nothing ran). Otherwise `errorInfo` is set from the outcome, and the
    // answer is the helper's message on success, nothing on an error. No arguments is an empty list.
    std::optional<fnd::Value> callScriptwithArguments(const std::optional<fnd::Array>& arguments = std::nullopt);

    // An error dictionary with the two keys.
    static fnd::Dictionary errorDictionary(int64_t number, const std::string& message);

private:
    std::string scriptPath_;
    std::string messageName_;
    std::optional<fnd::Dictionary> errorInfo_;
    std::shared_ptr<sys::PrivilegedHelper> helper_;
};
