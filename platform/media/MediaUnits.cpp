/*
 * Hands the component catalogue a factory that builds a new file player on each call; the
 * function-local once flag makes repeated or concurrent calls register it a single time.
 */
#include "platform/media/MediaUnits.h"

#include "platform/audio/units/Component.h"
#include "platform/media/FilePlayerUnit.h"

#include <mutex>

namespace media {

void registerMediaUnits() {
    static std::once_flag once;
    std::call_once(once, [] {
        au::Component::registerClass(FilePlayerUnit::kDescription, "Audio file player", 0x00010000,
                                     [](const au::ComponentDescription&) {
                                         return std::unique_ptr<au::AudioUnit>(std::make_unique<FilePlayerUnit>());
                                     });
    });
}

} // namespace media
