#pragma once

#include "platform/foundation/Value.h"

#include <string>
#include <string_view>

// An in-process pasteboard: objects by type name, kept in memory for the life of the process. Nothing reaches the
// system clipboard. Main thread only, apart from the creation of the shared instance.
class OVPasteBoard {
public:
    static constexpr const char* kTypeTemporaryPreset = "OVPasteBoardTypeTemporaryPreset";
    static constexpr const char* kTypeResendLimit = "OVPasteBoardTypeResendLimit";
    static constexpr const char* kTypePlaydockLaunchInfo = "OVPasteBoardTypePlaydockLaunchInfo";

    static OVPasteBoard& generalPasteBoard();

    // A null value removes the type's object.
    void addPasteBoardData(const fnd::Value& object, std::string_view type);
    // A null value when nothing is stored under the type.
    fnd::Value pasteBoardDataOfType(std::string_view type) const;
    void removePasteboardData(std::string_view type);

private:
    fnd::Dictionary pasteBoardData_;
};
