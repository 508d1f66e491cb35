/*
 * Spells out each audio unit the engine can ask for as type, subtype, manufacturer and flags mask.
 * The functions all go through one helper that packs the four-character codes and fills in the
 * flags. They keep no state, so a call gives the same description every time.
 */
#include "engine/units/LTAudioComponentDescription.h"

#include "platform/audio/units/FourCC.h"

namespace {

// The product's own manufacturer code, and that of the custom 3D unit.
constexpr uint32_t kProductManufacturer = au::fourcc("ltov");
// Used by the custom 3D unit alone; the product's other units carry the code above.
constexpr uint32_t kCustom3DManufacturer = au::fourcc("LTPL");

// The array references of length 5 accept only literals of exactly four characters plus the
// terminator, so a code that is too short or too long does not compile.
constexpr au::ComponentDescription describe(const char (&type)[5], const char (&subtype)[5], uint32_t manufacturer,
                                            uint32_t flagsMask) {
    // The literal 0 is the flags field; the mask is the only flag value a caller chooses. As an
    // example of the packing, "aufx" becomes 0x61756678, one byte for each character from the
    // left.
    return {au::fourcc(type), au::fourcc(subtype), manufacturer, 0, flagsMask};
}

} // namespace

au::ComponentDescription LTAudioComponentDescription::getCustomEqualizerDescription() {
    // The mask is 0 here, while the product's gain lift and polarity flip units use 2.
    return describe("aufx", "lteq", kProductManufacturer, 0);
}
au::ComponentDescription LTAudioComponentDescription::getVarispeedComponentDescription() {
    // The graph engine makes its varispeed nodes from this description.
    return describe("aufc", "vari", au::kManufacturerApple, 2);
}
au::ComponentDescription LTAudioComponentDescription::getGraphicEQDescription() {
    return describe("aufx", "greq", au::kManufacturerApple, 2);
}
au::ComponentDescription LTAudioComponentDescription::getEqualizerDescription() {
    return describe("aufx", "nbeq", au::kManufacturerApple, 2);
}
au::ComponentDescription LTAudioComponentDescription::getMultibandDescription() {
    // Must stay equal to getMultiBandCompressorComponentDescription, which the tests compare with
    // it.
    return describe("aufx", "mcmp", au::kManufacturerApple, 2);
}
au::ComponentDescription LTAudioComponentDescription::get3DComponentDescription() {
    // A mixer type, unlike the custom 3D unit, which is described as an effect; the two are not
    // interchangeable by subtype alone.
    return describe("aumx", "3dmx", au::kManufacturerApple, 2);
}
au::ComponentDescription LTAudioComponentDescription::stereoChanneMixerComponentDescription() {
    return describe("aumx", "smxr", au::kManufacturerApple, 0);
}
au::ComponentDescription LTAudioComponentDescription::multiChannelMixerComponentDescription() {
    // The graph engine makes its mixer nodes from this description.
    return describe("aumx", "mcmx", au::kManufacturerApple, 0);
}
au::ComponentDescription LTAudioComponentDescription::getCustom3DComponentDescription() {
    // Letter case counts, since the codes are packed byte by byte: "OV3D" and "ov3d" would be
    // different subtypes.
    return describe("aufx", "OV3D", kCustom3DManufacturer, 0);
}
au::ComponentDescription LTAudioComponentDescription::getSplitterComponentDescription() {
    return describe("aufc", "splt", au::kManufacturerApple, 2);
}
au::ComponentDescription LTAudioComponentDescription::getMergerComponentDescription() {
    return describe("aufc", "merg", au::kManufacturerApple, 2);
}
au::ComponentDescription LTAudioComponentDescription::getFormatConverterComponentDescription() {
    return describe("aufc", "conv", au::kManufacturerApple, 2);
}
au::ComponentDescription LTAudioComponentDescription::getRemoteOutputDescription() {
    // The space is part of the code: it fills the fourth character, and without it the literal
    // would not compile.
    return describe("auou", "def ", au::kManufacturerApple, 0);
}
au::ComponentDescription LTAudioComponentDescription::getGenericOutputDescription() {
    return describe("auou", "genr", au::kManufacturerApple, 2);
}
au::ComponentDescription LTAudioComponentDescription::getFileComponentDescription() {
    return describe("augn", "afpl", au::kManufacturerApple, 0);
}
au::ComponentDescription LTAudioComponentDescription::getGainLiftComponentDescription() {
    return describe("aufx", "lto1", kProductManufacturer, 2);
}
au::ComponentDescription LTAudioComponentDescription::getPolarityFlipComponentDescription() {
    return describe("aufx", "lto2", kProductManufacturer, 2);
}
au::ComponentDescription LTAudioComponentDescription::getDRCComponentDescription() {
    // The same unit as getDynamicProcessorComponentDescription; a change to one has to be made to
    // the other.
    return describe("aufx", "dcmp", au::kManufacturerApple, 2);
}
au::ComponentDescription LTAudioComponentDescription::getPitchComponentDescription() {
    return describe("aufx", "tmpt", au::kManufacturerApple, 2);
}
au::ComponentDescription LTAudioComponentDescription::getSpatialComponentDescription() {
    // The same unit as getReverbComponentDescription, so the two effects differ only in what is
    // done with the unit afterwards.
    return describe("aufx", "mrev", au::kManufacturerApple, 2);
}
au::ComponentDescription LTAudioComponentDescription::getLowPassDescription() {
    return describe("aufx", "lpas", au::kManufacturerApple, 2);
}
au::ComponentDescription LTAudioComponentDescription::getHighPassDescription() {
    return describe("aufx", "hpas", au::kManufacturerApple, 2);
}
au::ComponentDescription LTAudioComponentDescription::getReverbComponentDescription() {
    return describe("aufx", "mrev", au::kManufacturerApple, 2);
}
au::ComponentDescription LTAudioComponentDescription::getLimiterComponentDescription() {
    return describe("aufx", "lmtr", au::kManufacturerApple, 2);
}
au::ComponentDescription LTAudioComponentDescription::getDelayComponentDescription() {
    return describe("aufx", "dely", au::kManufacturerApple, 2);
}
au::ComponentDescription LTAudioComponentDescription::getDynamicProcessorComponentDescription() {
    return describe("aufx", "dcmp", au::kManufacturerApple, 2);
}
au::ComponentDescription LTAudioComponentDescription::getMultiBandCompressorComponentDescription() {
    return describe("aufx", "mcmp", au::kManufacturerApple, 2);
}
