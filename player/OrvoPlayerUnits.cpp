/*
 * Runs the four platform registrations first and the product's plug-ins last. Of the five calls
 * only the last one's status is looked at, and a non-zero one goes to the log, so start-up carries
 * on.
 */
#include "player/OrvoPlayerUnits.h"

#include "engine/effects/OrvoAudioPlugIns.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/hal/DeviceUnits.h"
#include "platform/audio/units/BuiltinUnits.h"
#include "platform/foundation/Log.h"
#include "platform/media/MediaUnits.h"

void OrvoPlayerUnits::registerAudioUnits() {
    au::registerBuiltinUnits();
    dsp::registerProcessingUnits();
    hal::registerDeviceUnits();
    media::registerMediaUnits();
    if (const au::OSStatus status = OrvoAudioPlugIns::registerBuiltInUnits(); status != 0) {
        fnd::Log::writef(fnd::LogLevel::Error, "OrvoPlayer", "the product's plug-in units did not register: %d",
                         static_cast<int>(status));
    }
}
