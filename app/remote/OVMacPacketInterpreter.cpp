/*
 * Turns a request packet from the phone into one delegate call, or into nothing. interpretPacket
 * passes the type and payload to ov_notifiyEventOfType, which parses JSON for the request type
 * only, and ov_sendRequestWithInfo then checks the dictionary and its code. callFor reads the keys
 * through a RequestReader and returns the call unmade, so the reader's verdict on the keys is
 * known before the delegate hears of anything. The weakly held delegate is locked last and is the
 * one thing kept between packets.
 */
#include "app/remote/OVMacPacketInterpreter.h"

#include "app/effects/OVMacPacketGenerator.h"
#include "app/remote/OVMacPacketInterpreterDelegate.h"
#include "platform/foundation/Json.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

using G = OVMacPacketGenerator;
using I = OVMacPacketInterpreter;

// Reads a request's keys strictly: an absent key gives the neutral value, a present key of another JSON type spoils
// the whole request, so the delegate never acts on a value the phone did not mean.
class RequestReader {
public:
    // Keeps a reference, not a copy, so the request has to outlive the reader.
    explicit RequestReader(const fnd::Value& request) : request_(request) {}

    // Turns false at the first mistyped key and stays so, since nothing sets the flag back. Ask
    // after the last key has been read.
    bool ok() const { return ok_; }

    // A JSON null counts as present, so it spoils the request instead of reading as false.
    bool boolean(const char* key) {
        const fnd::Value* value = present(key);
        if (!value) {
            return false;
        }
        if (!value->isBool()) {
            return fail();
        }
        return value->boolValue();
    }

    // Zero comes back both for an absent key and for a failed read; ok() tells them apart. A real
    // such as 31.5 fails and is not cut to 31.
    int64_t integer(const char* key) {
        const fnd::Value* value = present(key);
        if (!value) {
            return 0;
        }
        if (!value->isInteger()) {
            fail();
            return 0;
        }
        return value->intValue();
    }

    // Integers are welcome too: 2 reads as 2.0f.
    float number(const char* key) {
        const fnd::Value* value = present(key);
        if (!value) {
            return 0.0f;
        }
        if (!value->isInteger() && !value->isReal()) {
            fail();
            return 0.0f;
        }
        // A value beyond the single-precision range would reach the models as an infinity.
        const double wide = value->doubleValue();
        // Tested while still a double: 1e39 is finite there but above the float maximum of about
        // 3.4e38. The finiteness test is needed for NaN, which the comparison would let through.
        if (!std::isfinite(wide) || std::fabs(wide) > std::numeric_limits<float>::max()) {
            fail();
            return 0.0f;
        }
        return static_cast<float>(wide);
    }

    std::string string(const char* key) {
        const fnd::Value* value = present(key);
        if (!value) {
            return {};
        }
        if (!value->isString()) {
            fail();
            return {};
        }
        return *value->asString();
    }

    fnd::Value dictionary(const char* key) {
        const fnd::Value* value = present(key);
        if (!value) {
            return fnd::Value::dictionary();
        }
        if (!value->isDictionary()) {
            fail();
            return {};
        }
        return *value;
    }

private:
    const fnd::Value* present(const char* key) const { return request_.find(key); }
    // Returns false so that boolean() can fail and give its neutral value in one statement.
    bool fail() {
        ok_ = false;
        return false;
    }

    const fnd::Value& request_;
    bool ok_ = true;
};

// Reads the request's keys for its code and returns the one delegate call to make, or nothing when the request
// is to be dropped.
std::function<void(OVMacPacketInterpreterDelegate&)> callFor(int64_t code, RequestReader& in) {
    using D = OVMacPacketInterpreterDelegate;
    // Keys are read while the case runs, not inside the lambdas; a key read there would be checked
    // too late for ok(). The lambdas capture the values read, never the reader.
    switch (code) {
    case 20: {
        const bool active = in.boolean(G::kEquivalizerActiveKey);
        return [=](D& d) { d.changeEqualizerStateTo(active); };
    }
    case 21: {
        const bool active = in.boolean(G::kOrvoActiveKey);
        return [=](D& d) { d.changeOrvoVolumeStateTo(active); };
    }
    case 22: {
        const int64_t bands = in.integer(G::kNumberOfEqualizerBandsKey);
        return [=](D& d) { d.changeNumberOfEqualizerBandsTo(bands); };
    }
    case 23: {
        fnd::Value preset = in.dictionary(G::kActivePresetKey);
        // The closure owns the preset, so the reference the delegate receives is good only while
        // the closure lives.
        return [preset = std::move(preset)](D& d) { d.changeEqualizerActivePresetTo(preset); };
    }
    case 24: {
        const float volume = in.number(G::kCurrentOrvoVolumeKey);
        return [=](D& d) { d.changeOrvoVolumeTo(volume); };
    }
    case 25: {
        const float volume = in.number(G::kCurrentMacVolumeKey);
        return [=](D& d) { d.changeMacVolumeTo(volume); };
    }
    // Codes 26 to 31 read no key, so extra keys in such a request, even mistyped ones, do not
    // spoil it.
    case 26:
        return [](D& d) { d.togglePlayer(); };
    case 27:
        return [](D& d) { d.playNextTrack(); };
    case 28:
        return [](D& d) { d.playPreviousTrack(); };
    case 29:
        return [](D& d) { d.fastForward(); };
    case 30:
        return [](D& d) { d.rewind(); };
    case 31:
        return [](D& d) { d.rateChangeDidEnded(); };
    case 32: {
        std::string player = in.string(I::kActivePlayerKey);
        return [player = std::move(player)](D& d) { d.changeActivePlayerTo(player); };
    }
    case 33:
        return [](D& d) { d.displayOrvoWindow(); };
    case 34: {
        const bool active = in.boolean(G::kAudioEffectStateKey);
        std::string name = in.string(G::kAudioEffectIdentifierKey);
        return [=, name = std::move(name)](D& d) { d.changeAudioEffectStateTo(active, name); };
    }
    // One mistyped key of the three drops the whole call. A missing parameter id goes through as
    // an empty string.
    case 35: {
        const float value = in.number(G::kAudioEffectParamValueKey);
        std::string name = in.string(G::kAudioEffectIdentifierKey);
        std::string parameter = in.string(G::kAudioEffectParameterIdKey);
        return [=, name = std::move(name), parameter = std::move(parameter)](D& d) {
            d.changeAudioEffectValueTo(value, name, parameter);
        };
    }
    case 36:
        // The flag picks the call before ok() is asked. A quoted "false" fails the read and picks
        // unmute, but ok_ is cleared by then, so the caller drops it.
        if (in.boolean(G::kMacVolumeMuteStateKey)) {
            return [](D& d) { d.mute(); };
        }
        return [](D& d) { d.unmute(); };
    case 37: {
        const float volume = in.number(G::kCurrentOrvoVolumeKey);
        return [=](D& d) { d.orvoVolumeChangeEndedTo(volume); };
    }
    case 38:
        return [](D& d) { d.changeMacVolumeDidEnd(); };
    case 39: {
        const bool shown = in.boolean(I::kFeedbackDisplayStateKey);
        return [=](D& d) { d.changeFeedbackDisplayStateTo(shown); };
    }
    case 40: {
        const bool on = in.boolean(G::kOrvoPowerStateKey);
        return [=](D& d) { d.changeOrvoPowerStateTo(on); };
    }
    // The empty function marks an unknown code; the caller must test for it, as calling an empty
    // std::function throws.
    default:
        return {};
    }
}

} // namespace

void OVMacPacketInterpreter::interpretPacket(const OVRemotePacket& packet) {
    ov_notifiyEventOfType(packet.packetType, packet.packetInformation);
}

void OVMacPacketInterpreter::ov_notifiyEventOfType(int64_t type, const fnd::Data& data) {
    // Checked before parsing, so payloads of other types are not decoded at all.
    if (type != OVMacPacketGenerator::kRequestType) {
        return;
    }
    fnd::Expected<fnd::Value> request = fnd::Json::parse(data);
    if (request) {
        ov_sendRequestWithInfo(*request);
    }
}

bool OVMacPacketInterpreter::ov_sendRequestWithInfo(const fnd::Value& request) {
    if (!request.isDictionary()) {
        return false;
    }
    const fnd::Value* code = request.find(kRemoteRequestTypeKey);
    // As strict as the reader: a quoted "26", 26.0 and true are not codes.
    if (!code || !code->isInteger()) {
        return false;
    }
    RequestReader reader(request);
    std::function<void(OVMacPacketInterpreterDelegate&)> call = callFor(code->intValue(), reader);
    if (!call || !reader.ok()) {
        return false;
    }
    // The lock keeps the delegate alive for the length of the call, even if its owner lets go of
    // it meanwhile.
    std::shared_ptr<OVMacPacketInterpreterDelegate> delegate = delegate_.lock();
    if (!delegate) {
        return false;
    }
    call(*delegate);
    return true;
}
