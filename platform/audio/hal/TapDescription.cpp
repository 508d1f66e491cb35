/*
 * Answers what a process tap takes and how many channels it delivers, and carries the description
 * to and from a dictionary. Writing and reading share one set of keys, so a new field needs its
 * key in both toValue and fromValue to survive the round trip. Reading builds a fresh description
 * and returns it only if each value present passes its check.
 */
#include "platform/audio/hal/TapDescription.h"

#include <algorithm>

namespace hal {

namespace {

constexpr const char* kErrorDomain = "hal.TapDescription";
constexpr const char* kNameKey = "name";
constexpr const char* kUIDKey = "uid";
constexpr const char* kProcessesKey = "processes";
constexpr const char* kPrivateKey = "private";
constexpr const char* kMixdownKey = "mixdown";
constexpr const char* kMonoKey = "mono";
constexpr const char* kExclusiveKey = "exclusive";
constexpr const char* kDeviceKey = "device";
constexpr const char* kStreamKey = "stream";
constexpr const char* kMuteKey = "mute";

} // namespace

// Mono wins over mixdown. For a device of 6 channels the result is 1 when mono, 2 when only mixed
// down, and 6 when neither is set.
uint32_t TapDescription::channelCount(uint32_t deviceChannels) const {
    if (isMono) {
        return 1;
    }
    return isMixdown ? 2 : deviceChannels;
}

bool TapDescription::includes(ObjectID process) const {
    const bool listed = std::find(processes.begin(), processes.end(), process) != processes.end();
    // Exclusive turns the list around. With {7} listed, 7 is taken and 8 is not; when exclusive, 8
    // is taken and 7 is not. An empty list takes no process, or every process when exclusive.
    return listed != isExclusive;
}

fnd::Value TapDescription::toValue() const {
    fnd::Value list = fnd::Value::array();
    for (ObjectID process : processes) {
        list.push_back(process);
    }
    return fnd::Value{{kNameKey, name},
                      {kUIDKey, uid},
                      {kProcessesKey, list},
                      {kPrivateKey, isPrivate},
                      {kMixdownKey, isMixdown},
                      {kMonoKey, isMono},
                      {kExclusiveKey, isExclusive},
                      {kDeviceKey, deviceUID},
                      {kStreamKey, stream},
                      {kMuteKey, static_cast<int32_t>(muteBehavior)}};
}

fnd::Expected<TapDescription> TapDescription::fromValue(const fnd::Value& value) {
    if (!value.isDictionary()) {
        return fnd::Error::make(kErrorDomain, 1, "A tap description must be a dictionary.");
    }
    TapDescription d;
    // A missing key counts as success and leaves the field at its default; only a value of another
    // type fails.
    auto text = [&](const char* key, std::string& out) {
        const fnd::Value* v = value.find(key);
        if (v == nullptr) {
            return true;
        }
        if (!v->isString()) {
            return false;
        }
        out = *v->asString();
        return true;
    };
    auto flag = [&](const char* key, bool& out) {
        const fnd::Value* v = value.find(key);
        if (v == nullptr) {
            return true;
        }
        if (!v->isNumber()) {
            return false;
        }
        out = v->boolValue();
        return true;
    };
    bool ok = text(kNameKey, d.name) && text(kUIDKey, d.uid) && text(kDeviceKey, d.deviceUID) &&
              flag(kPrivateKey, d.isPrivate) && flag(kMixdownKey, d.isMixdown) && flag(kMonoKey, d.isMono) &&
              flag(kExclusiveKey, d.isExclusive);
    if (const fnd::Value* list = value.find(kProcessesKey)) {
        if (!list->isArray()) {
            ok = false;
        } else {
            for (const fnd::Value& p : *list->asArray()) {
                // The range check comes before the cast, so an id such as -1 or 4294967296 is
                // rejected instead of wrapping to some other object's id.
                if (!p.isInteger() || p.intValue() < 0 || p.intValue() > 0xFFFFFFFFll) {
                    ok = false;
                    break;
                }
                d.processes.push_back(static_cast<ObjectID>(p.intValue()));
            }
        }
    }
    if (const fnd::Value* s = value.find(kStreamKey)) {
        ok = ok && s->isInteger();
        d.stream = static_cast<int32_t>(s->intValue());
    }
    if (const fnd::Value* m = value.find(kMuteKey)) {
        // Only 0 to 2 name a mute behavior, so 7 is refused although it is an integer. The cast
        // below may see a refused number, but then `d` is dropped at the check of `ok`.
        const int64_t mute = m->intValue(-1);
        ok = ok && m->isInteger() && mute >= 0 && mute <= 2;
        d.muteBehavior = static_cast<TapMuteBehavior>(mute);
    }
    if (!ok) {
        return fnd::Error::make(kErrorDomain, 2, "A tap description holds a value of the wrong type.");
    }
    return d;
}

} // namespace hal
