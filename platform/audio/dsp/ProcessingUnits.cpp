/*
 * Fills the component catalogue with one factory for each listed description. add() binds a unit
 * class and its constructor arguments into a closure that builds a new unit on request. The list
 * runs under a once flag, so a concurrent caller waits until the first has finished.
 */
#include "platform/audio/dsp/ProcessingUnits.h"

#include "platform/audio/dsp/DynamicsProcessorUnit.h"
#include "platform/audio/dsp/GraphicEQUnit.h"
#include "platform/audio/dsp/MatrixReverbUnit.h"
#include "platform/audio/dsp/MultibandCompressorUnit.h"
#include "platform/audio/dsp/NBandEQUnit.h"
#include "platform/audio/dsp/PassFilterUnit.h"
#include "platform/audio/dsp/PeakLimiterUnit.h"
#include "platform/audio/dsp/TimePitchUnit.h"
#include "platform/audio/dsp/spatial/SpatialUnits.h"
#include "platform/audio/units/Component.h"

#include <memory>
#include <mutex>

namespace dsp {
namespace {

constexpr uint32_t kVersion = 0x00010000;

template <typename Unit, typename... Args>
void add(const au::ComponentDescription& description, const char* name, Args... args) {
    // The arguments are captured by value because the factory is called after add() has returned.
    // It ignores the description it is handed, so whatever sets a unit apart has to be in the
    // class or these arguments.
    au::Component::registerClass(description, name, kVersion, [args...](const au::ComponentDescription&) {
        return std::unique_ptr<au::AudioUnit>(std::make_unique<Unit>(args...));
    });
}

} // namespace

void registerProcessingUnits() {
    static std::once_flag once;
    std::call_once(once, [] {
        add<GraphicEQUnit>(GraphicEQUnit::kDescription, "Graphic equalizer");
        add<NBandEQUnit>(NBandEQUnit::kDescription, "N-band equalizer");
        // One class serves both filters, so the mode bound here must match the description beside
        // it.
        add<PassFilterUnit>(PassFilterUnit::kLowPassDescription, "Low-pass filter", PassFilterKernel::Mode::LowPass);
        add<PassFilterUnit>(PassFilterUnit::kHighPassDescription, "High-pass filter", PassFilterKernel::Mode::HighPass);
        add<DynamicsProcessorUnit>(DynamicsProcessorUnit::kDescription, "Dynamics processor");
        add<MultibandCompressorUnit>(MultibandCompressorUnit::kDescription, "Multiband compressor");
        add<PeakLimiterUnit>(PeakLimiterUnit::kDescription, "Peak limiter");
        add<MatrixReverbUnit>(MatrixReverbUnit::kDescription, "Matrix reverb");
        add<TimePitchUnit>(TimePitchUnit::kDescription, "Time-pitch");
        registerSpatialUnits();
    });
}

} // namespace dsp
