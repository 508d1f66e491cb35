/*
 * Maps an operation name to one of three fixed member calls on the privileged helper and turns the
 * outcome into a value or an error dictionary. A call passes its checks in order: path and name
 * set, program executable, name in the table, no arguments. Failing the first two leaves the
 * stored error as it was, failing the last two replaces it, and only a call that passes them all
 * reaches the helper.
 */
#include "app/devicespanels/KWScriptCommunicator.h"

#include "platform/system/PrivilegedHelper.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Operation = sys::PrivilegedHelper::Outcome (sys::PrivilegedHelper::*)();

// The name is compared with the lower-cased request, so an entry with a capital letter would never
// match.
struct Handler {
    const char* name;
    Operation operation;
};

// The operations a caller may name. None takes an argument, so no text from the caller reaches the helper.
constexpr std::array<Handler, 3> kHandlers{{
    {KWScriptCommunicator::kRemoveProduct, &sys::PrivilegedHelper::removeProduct},
    {KWScriptCommunicator::kRemoveDriver, &sys::PrivilegedHelper::removeDriver},
    {KWScriptCommunicator::kRemovePlugins, &sys::PrivilegedHelper::removePlugins},
}};

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A directory can carry the execute bit too, hence the test for a regular file. stat follows
// links, so a link to an executable file passes.
bool isExecutableFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

KWScriptCommunicator::KWScriptCommunicator() = default;

KWScriptCommunicator::KWScriptCommunicator(std::string scriptPath, std::string messageName)
    : scriptPath_(std::move(scriptPath)), messageName_(std::move(messageName)) {}

KWScriptCommunicator::~KWScriptCommunicator() = default;

void KWScriptCommunicator::setScriptPathAndMessageName(std::string scriptPath, std::string messageName) {
    scriptPath_ = std::move(scriptPath);
    messageName_ = std::move(messageName);
}

fnd::Dictionary KWScriptCommunicator::errorDictionary(int64_t number, const std::string& message) {
    return fnd::Dictionary{{kErrorNumberKey, fnd::Value(number)}, {kErrorMessageKey, fnd::Value(message)}};
}

std::optional<fnd::Value> KWScriptCommunicator::callScriptwithArguments(const std::optional<fnd::Array>& arguments) {
    if (!isInValidState() || !isExecutableFile(scriptPath_)) {
        return std::nullopt;
    }
    const std::string operation = lowercased(messageName_);
    const auto handler =
        std::find_if(kHandlers.begin(), kHandlers.end(), [&](const Handler& known) { return operation == known.name; });
    if (handler == kHandlers.end()) {
        errorInfo_ = errorDictionary(kRefusedErrorNumber, operation + ": not an operation of the helper");
        return std::nullopt;
    }
    if (arguments && !arguments->empty()) {
        errorInfo_ = errorDictionary(kRefusedErrorNumber, operation + ": takes no arguments");
        return std::nullopt;
    }
    // Without a helper that was set, each call builds its own for the current path. With one, the
    // path serves only the checks above.
    auto helper =
        helper_ ? helper_ : std::make_shared<sys::PrivilegedHelper>(std::make_shared<sys::PkexecRunner>(scriptPath_));
    const sys::PrivilegedHelper::Outcome outcome = std::invoke(handler->operation, *helper);
    if (outcome.succeeded()) {
        errorInfo_.reset();
        return fnd::Value(outcome.message);
    }
    const int64_t number = outcome.dismissed() ? kUserCancelledErrorNumber : outcome.status;
    errorInfo_ = errorDictionary(number, outcome.message);
    return std::nullopt;
}
