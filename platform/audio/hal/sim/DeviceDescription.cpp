/*
 * Turns a dictionary into a DeviceDescription, starting from the struct's defaults and overwriting
 * what the dictionary names. A Reader looks a key up, checks its type and either writes the field
 * or remembers the key; an absent key is no failure. Nested dictionaries get a Reader of their
 * own, whose failure is passed on under the outer key. Reading goes on after a failure, and a
 * single check at the end of fromValue turns the first remembered key into an error and drops the
 * half-filled description.
 */
#include "platform/audio/hal/sim/DeviceDescription.h"

#include <numeric>

namespace hal {

namespace {

constexpr const char* kErrorDomain = "hal.DeviceDescription";

// Reads typed entries of a dictionary and remembers the first key of the wrong type.
class Reader {
public:
    // Keeps a reference, not a copy, so the dictionary must outlive the Reader.
    explicit Reader(const fnd::Value& dictionary) : dictionary_(dictionary) {}

    const fnd::Value* find(const char* key) { return dictionary_.find(key); }
    void fail(const char* key) {
        // An empty bad_ means no failure so far; later failures leave the first key in place, and
        // that is the one the error names.
        if (bad_.empty()) {
            bad_ = key;
        }
    }
    const std::string& bad() const { return bad_; }

    void text(const char* key, std::string& out) {
        if (const fnd::Value* v = find(key)) {
            // The cast to void gives both branches of the conditional the same type, since fail
            // returns nothing. An absent key skips this and leaves out at its default.
            v->isString() ? void(out = *v->asString()) : fail(key);
        }
    }
    void flag(const char* key, bool& out) {
        if (const fnd::Value* v = find(key)) {
            // Integers are taken as flags too, so a description may say 1 or 0 for true or false.
            v->isBool() || v->isInteger() ? void(out = v->boolValue()) : fail(key);
        }
    }
    void number(const char* key, double& out) {
        if (const fnd::Value* v = find(key)) {
            v->isInteger() || v->isReal() ? void(out = v->doubleValue()) : fail(key);
        }
    }
    void count(const char* key, uint32_t& out) {
        if (const fnd::Value* v = find(key)) {
            // The range is checked before the cast: 4294967296 is refused here, where the cast
            // alone would turn it into 0.
            v->isInteger() && v->intValue() >= 0 && v->intValue() <= 0xFFFFFFFFll
                ? void(out = static_cast<uint32_t>(v->intValue()))
                : fail(key);
        }
    }
    void code(const char* key, uint32_t& out) {
        if (const fnd::Value* v = find(key)) {
            readCode(*v, out) ? void() : fail(key);
        }
    }
    void counts(const char* key, std::vector<uint32_t>& out) {
        if (const fnd::Value* v = find(key)) {
            if (!v->isArray()) {
                return fail(key);
            }
            // The list replaces the default instead of adding to it. A bad entry further on leaves
            // the entries before it in out, which does no harm where the recorded failure makes
            // fromValue discard the description.
            out.clear();
            for (const auto& e : *v->asArray()) {
                if (!e.isInteger() || e.intValue() < 0 || e.intValue() > 0xFFFFFFFFll) {
                    return fail(key);
                }
                out.push_back(static_cast<uint32_t>(e.intValue()));
            }
        }
    }
    // A scope-keyed dictionary {"input": x, "output": y} of counts.
    void perScope(const char* key, uint32_t& input, uint32_t& output) {
        if (const fnd::Value* v = find(key)) {
            if (!v->isDictionary()) {
                return fail(key);
            }
            // The inner Reader collects failures of its own so that the message names the outer
            // key: {"latency": {"input": "x"}} is reported as "latency", not "input". If only one
            // scope is given, the other keeps its value.
            Reader inner(*v);
            inner.count("input", input);
            inner.count("output", output);
            if (!inner.bad().empty()) {
                fail(key);
            }
        }
    }

    // A four-character code given as a string, or a number.
    static bool readCode(const fnd::Value& v, uint32_t& out) {
        // The string must have exactly four characters, padding included: "usb " is a code, while
        // "usb" falls through to the integer test and is refused.
        if (v.isString() && v.asString()->size() == 4) {
            out = au::fourcc(*v.asString());
            return true;
        }
        if (v.isInteger() && v.intValue() >= 0 && v.intValue() <= 0xFFFFFFFFll) {
            out = static_cast<uint32_t>(v.intValue());
            return true;
        }
        return false;
    }

private:
    const fnd::Value& dictionary_;
    std::string bad_;
};

// An absent scope counts as success and leaves out at the caller's default; only a present value
// that is no code fails.
bool readScope(const fnd::Value* v, PropertyScope& out) {
    return v == nullptr || Reader::readCode(*v, out);
}

} // namespace

uint32_t DeviceDescription::channels(PropertyScope scope) const {
    // Any scope other than input is answered with the output streams. Streams {2, 2} give 4
    // channels, and an empty list gives 0.
    const auto& streams = scope == kAudioObjectPropertyScopeInput ? inputStreams : outputStreams;
    return std::accumulate(streams.begin(), streams.end(), 0u);
}

// Fails with code 1 if the value is no dictionary and with code 2 if a known key has the wrong
// type. Errors are gathered in r, so a new key needs no check of its own as long as its failure
// reaches r.fail.
fnd::Expected<DeviceDescription> DeviceDescription::fromValue(const fnd::Value& value) {
    if (!value.isDictionary()) {
        return fnd::Error::make(kErrorDomain, 1, "A device description must be a dictionary.");
    }
    DeviceDescription d;
    Reader r(value);
    r.text("name", d.name);
    r.text("uid", d.uid);
    r.text("modelUID", d.modelUID);
    r.text("manufacturer", d.manufacturer);
    r.code("transport", d.transportType);
    if (const fnd::Value* sources = r.find("dataSource")) {
        Reader inner(*sources);
        sources->isDictionary() ? void() : r.fail("dataSource");
        inner.code("input", d.inputDataSource);
        inner.code("output", d.outputDataSource);
        if (!inner.bad().empty()) {
            r.fail("dataSource");
        }
    }
    if (const fnd::Value* list = r.find("dataSources")) {
        // Cleared only when the key is present, so a given list replaces the default and an empty
        // one leaves none.
        d.availableDataSources.clear();
        // A value that is no array is replaced by an array of one default fnd::Value, so the body
        // still runs once and can report the key instead of passing over it silently.
        for (const auto& e : list->isArray() ? *list->asArray() : fnd::Array{fnd::Value()}) {
            uint32_t code = 0;
            Reader::readCode(e, code) ? d.availableDataSources.push_back(code) : r.fail("dataSources");
        }
    }
    r.counts("inputStreams", d.inputStreams);
    r.counts("outputStreams", d.outputStreams);
    r.number("sampleRate", d.sampleRate);
    if (const fnd::Value* rates = r.find("sampleRates")) {
        d.availableSampleRates.clear();
        for (const auto& e : rates->isArray() ? *rates->asArray() : fnd::Array{fnd::Value()}) {
            e.isInteger() || e.isReal() ? d.availableSampleRates.push_back(e.doubleValue()) : r.fail("sampleRates");
        }
    }
    r.count("bufferFrameSize", d.bufferFrameSize);
    if (const fnd::Value* range = r.find("bufferFrameSizeRange")) {
        if (range->isArray() && range->size() == 2 && (*range)[0].isNumber() && (*range)[1].isNumber()) {
            d.bufferFrameSizeRange = {(*range)[0].doubleValue(), (*range)[1].doubleValue()};
        } else {
            r.fail("bufferFrameSizeRange");
        }
    }
    r.perScope("safetyOffset", d.inputSafetyOffset, d.outputSafetyOffset);
    r.perScope("latency", d.inputLatency, d.outputLatency);
    if (const fnd::Value* can = r.find("canBeDefault")) {
        Reader inner(*can);
        can->isDictionary() ? void() : r.fail("canBeDefault");
        inner.flag("input", d.canBeDefaultInput);
        inner.flag("output", d.canBeDefaultOutput);
        inner.flag("system", d.canBeDefaultSystemOutput);
        if (!inner.bad().empty()) {
            r.fail("canBeDefault");
        }
    }
    r.flag("hidden", d.hidden);
    r.number("rateScalar", d.rateScalar);
    r.count("clockDomain", d.clockDomain);
    r.number("timingJitter", d.timingJitter);
    if (const fnd::Value* list = r.find("volumes")) {
        d.volumes.clear();
        for (const auto& e : list->isArray() ? *list->asArray() : fnd::Array{fnd::Value()}) {
            Volume v;
            Reader inner(e);
            // number writes a double but the field is a float, so the value goes through a local
            // that starts at the default; an absent "scalar" therefore comes back unchanged.
            double scalar = v.scalar;
            inner.count("element", v.element);
            inner.number("scalar", scalar);
            inner.flag("settable", v.settable);
            v.scalar = static_cast<float>(scalar);
            // An entry is added only when all its parts were read, and readScope runs last,
            // writing the scope just before the push. One bad entry fails the whole description
            // under "volumes".
            e.isDictionary() && inner.bad().empty() && readScope(e.find("scope"), v.scope) ? d.volumes.push_back(v)
                                                                                           : r.fail("volumes");
        }
    }
    if (const fnd::Value* list = r.find("mutes")) {
        d.mutes.clear();
        for (const auto& e : list->isArray() ? *list->asArray() : fnd::Array{fnd::Value()}) {
            Mute m;
            Reader inner(e);
            inner.count("element", m.element);
            inner.flag("muted", m.muted);
            inner.flag("settable", m.settable);
            e.isDictionary() && inner.bad().empty() && readScope(e.find("scope"), m.scope) ? d.mutes.push_back(m)
                                                                                           : r.fail("mutes");
        }
    }
    // Seeded with the present value, so that without a "pan" key the negative default, meaning no
    // pan, survives the round trip through double.
    double pan = d.stereoPan;
    r.number("pan", pan);
    d.stereoPan = static_cast<float>(pan);
    r.flag("panSettable", d.stereoPanSettable);
    if (const fnd::Value* pair = r.find("stereoChannels")) {
        std::vector<uint32_t> channels;
        Reader(value).counts("stereoChannels", channels);
        channels.size() == 2 && pair->isArray() ? void(d.preferredStereoChannels = {channels[0], channels[1]})
                                                : r.fail("stereoChannels");
    }
    r.counts("layout", d.channelLayout);
    r.text("icon", d.iconURL);
    if (const fnd::Value* list = r.find("custom")) {
        for (const auto& e : list->isArray() ? *list->asArray() : fnd::Array{fnd::Value()}) {
            CustomProperty p;
            Reader inner(e);
            inner.code("selector", p.address.selector);
            inner.count("element", p.address.element);
            inner.flag("settable", p.settable);
            const fnd::Value* v = e.find("value");
            // code passes over an absent key without failing, so the selector, which has no usable
            // default, needs its own presence test. Scope and element may be left out and then
            // stay wildcards.
            const bool ok = e.isDictionary() && inner.bad().empty() && e.find("selector") != nullptr &&
                            readScope(e.find("scope"), p.address.scope);
            if (!ok) {
                r.fail("custom");
                continue;
            }
            p.value = v ? *v : fnd::Value();
            d.customProperties.push_back(std::move(p));
        }
    }
    // Must stay after the last read, since a failure noted later would go unreported.
    if (!r.bad().empty()) {
        return fnd::Error::make(kErrorDomain, 2, "The device description's \"" + r.bad() + "\" has the wrong type.");
    }
    return d;
}

} // namespace hal
