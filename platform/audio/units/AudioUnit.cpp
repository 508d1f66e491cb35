/*
 * Runs audio units as a pull graph: render() has a unit fill the caller's buffers, and the unit
 * fetches its own input through the pull methods, which call render() on the connected unit or run
 * a callback. Connections, callbacks, formats and limits are set as properties; a unit's own
 * property hooks are asked before the standard ones. Bus storage exists only between initialize()
 * and uninitialize(), so a change of format, slice size or bus count goes through both again.
 * Parameter values, input sources and notification slots reach the render path through atomics.
 * Scheduled parameter values wait in their slots until the next render() takes them over.
 */
#include "platform/audio/units/AudioUnit.h"

#include <algorithm>
#include <cstring>

namespace au {

namespace {

// streamFormat() returns a reference, so the answer for a bus that does not exist needs an object
// that outlives the call.
const StreamDescription kNoFormat{};

// `size` holds the room in `data` on entry and the bytes written on return. A larger buffer is
// accepted; on failure `size` stays as it was.
template <typename T> OSStatus writeValue(const T& value, void* data, uint32_t& size) {
    if (!data || size < sizeof(T)) {
        return kErrParam;
    }
    std::memcpy(data, &value, sizeof(T));
    size = sizeof(T);
    return kNoErr;
}

// Unlike writeValue this wants the exact size, since a value of another size is of another type.
// The copy by bytes lets `data` have any alignment.
template <typename T> OSStatus readValue(const void* data, uint32_t size, T& value) {
    if (!data || size != sizeof(T)) {
        return kErrInvalidPropertyValue;
    }
    std::memcpy(&value, data, sizeof(T));
    return kNoErr;
}

// An empty result succeeds even with null `data` and sets the size to 0, as for the parameter list
// of a scope without parameters.
OSStatus writeBytes(const void* bytes, uint32_t count, void* data, uint32_t& size) {
    if (count > 0 && (!data || size < count)) {
        return kErrParam;
    }
    if (count > 0) {
        std::memcpy(data, bytes, count);
    }
    size = count;
    return kNoErr;
}

} // namespace

AudioUnit::AudioUnit(const ComponentDescription& description, uint32_t inputBuses, uint32_t outputBuses)
    : description_(description) {
    const StreamDescription defaultFormat = StreamDescription::float32(44100, 2);
    // Buses are held by pointer, so each keeps its address while the list grows or shrinks.
    for (uint32_t i = 0; i < inputBuses; ++i) {
        inputs_.push_back(std::make_unique<InputBus>());
        inputs_.back()->format = defaultFormat;
    }
    for (uint32_t i = 0; i < outputBuses; ++i) {
        outputs_.push_back(std::make_unique<OutputBus>());
        outputs_.back()->format = defaultFormat;
    }
    // Rows exist for each element before any parameter is declared, so lookups can check the
    // element against the row count from the start.
    resizeParameterRows(kScopeGlobal, 1);
    resizeParameterRows(kScopeInput, inputBuses);
    resizeParameterRows(kScopeOutput, outputBuses);
}

AudioUnit::~AudioUnit() = default;

// ---------------------------------------------------------------------------------------------------------------
// Life cycle

OSStatus AudioUnit::initialize() {
    if (isInitialized()) {
        return kNoErr;
    }
    // Storage is sized from the formats and the slice limit as they stand now, and is in place
    // before initializeUnit() runs.
    for (auto& in : inputs_) {
        in->storage.allocate(in->format, maxFrames_);
    }
    for (auto& out : outputs_) {
        out->storage.allocate(out->format, maxFrames_);
    }
    cycleStarted_ = false;
    OSStatus status = initializeUnit();
    // A failed start gives the storage back and leaves the flag unset, so the unit is
    // uninitialized as before and can be tried again.
    if (status != kNoErr) {
        for (auto& in : inputs_) {
            in->storage.release();
        }
        for (auto& out : outputs_) {
            out->storage.release();
        }
        return status;
    }
    // Set last, because render() turns callers away until it sees this flag, and by then the
    // storage and the unit's own setup must be complete.
    initialized_.store(true, std::memory_order_release);
    return kNoErr;
}

OSStatus AudioUnit::uninitialize() {
    if (!isInitialized()) {
        return kNoErr;
    }
    // The reverse order of initialize(): the flag falls first, so a render() that sees it cleared
    // returns kErrUninitialized without touching the storage released below.
    initialized_.store(false, std::memory_order_release);
    uninitializeUnit();
    for (auto& in : inputs_) {
        in->storage.release();
    }
    for (auto& out : outputs_) {
        out->storage.release();
    }
    return kNoErr;
}

OSStatus AudioUnit::reset(Scope scope, Element /*element*/) {
    // Relies on kScopeOutput being the highest of the three scopes. The scope is only checked; the
    // reset covers the whole unit whichever one is given.
    if (scope > kScopeOutput) {
        return kErrInvalidScope;
    }
    // The next beginRenderCycle() reports a new cycle even if the sample time is the one seen
    // before the reset.
    cycleStarted_ = false;
    resetUnit();
    return kNoErr;
}

OSStatus AudioUnit::start() {
    // Rendering here happens only when someone calls render(), so the base has nothing to start or
    // stop.
    return kErrUnimplemented;
}

OSStatus AudioUnit::stop() {
    return kErrUnimplemented;
}

// A configuration change on an initialized unit initializes it again. When the new configuration cannot work yet
// (one of two formats changed, the other not so far) the unit stays uninitialized and the change still stands: the
// next initialize() (the graph's or engine's) reports what is wrong.
OSStatus AudioUnit::reinitializeIfNeeded(bool wasInitialized) {
    if (wasInitialized) {
        initialize();
    }
    return kNoErr;
}

// ---------------------------------------------------------------------------------------------------------------
// Buses

uint32_t AudioUnit::elementCount(Scope scope) const {
    // The global scope has exactly one element. An unknown scope has none, so any element check
    // against it fails.
    switch (scope) {
    case kScopeGlobal:
        return 1;
    case kScopeInput:
        return static_cast<uint32_t>(inputs_.size());
    case kScopeOutput:
        return static_cast<uint32_t>(outputs_.size());
    default:
        return 0;
    }
}

const StreamDescription& AudioUnit::streamFormat(Scope scope, Element element) const {
    if (scope == kScopeGlobal) {
        // The global format is an alias of output 0 (input 0 for units without outputs).
        if (!outputs_.empty()) {
            return outputs_[0]->format;
        }
        return inputs_.empty() ? kNoFormat : inputs_[0]->format;
    }
    if (scope == kScopeInput && element < inputs_.size()) {
        return inputs_[element]->format;
    }
    if (scope == kScopeOutput && element < outputs_.size()) {
        return outputs_[element]->format;
    }
    return kNoFormat;
}

// Stores the format and does nothing else: no support check, no new storage, and no error for a
// bus that does not exist. The property code uninitializes the unit before calling it, because the
// storage was sized for the old format.
void AudioUnit::setFormatDirect(Scope scope, Element element, const StreamDescription& format) {
    if (scope == kScopeInput && element < inputs_.size()) {
        inputs_[element]->format = format;
    } else if (scope == kScopeOutput && element < outputs_.size()) {
        outputs_[element]->format = format;
    }
}

// Non-interleaved buffers hold one channel each, so a frame takes 4 bytes in its buffer however
// many channels the format has.
bool AudioUnit::isFormatSupported(Scope, Element, const StreamDescription& format) const {
    return format.isFloat32() && format.isNonInterleaved() && format.sampleRate > 0 && format.channelsPerFrame >= 1 &&
           format.channelsPerFrame <= 64 && format.bytesPerFrame == 4;
}

bool AudioUnit::canChangeElementCount(Scope, uint32_t) const {
    // The number of buses is fixed unless a unit overrides this.
    return false;
}

OSStatus AudioUnit::setElementCount(Scope scope, uint32_t count) {
    if (scope != kScopeInput && scope != kScopeOutput) {
        return kErrPropertyNotWritable;
    }
    // Asked before canChangeElementCount(), so setting the present count succeeds even on a unit
    // whose bus count is fixed.
    if (count == elementCount(scope)) {
        return kNoErr;
    }
    if (!canChangeElementCount(scope, count)) {
        // Tells a count out of range (0 or above 64) from a reasonable one that this unit does not
        // allow.
        return count == 0 || count > 64 ? kErrInvalidPropertyValue : kErrPropertyNotWritable;
    }
    // Must be read before uninitialize() clears it, or the unit would not be brought back at the
    // end.
    const bool wasInitialized = isInitialized();
    uninitialize();
    if (scope == kScopeInput) {
        // A copy, not a reference: the removal below may destroy bus 0. New buses start with its
        // format, or with the 44.1 kHz stereo default when there is none.
        const StreamDescription format = inputs_.empty() ? StreamDescription::float32(44100, 2) : inputs_[0]->format;
        // Buses are removed from the end, with their connection and callback, so the remaining
        // ones keep their numbers.
        while (inputs_.size() > count) {
            inputs_.pop_back();
        }
        while (inputs_.size() < count) {
            inputs_.push_back(std::make_unique<InputBus>());
            inputs_.back()->format = format;
        }
    } else {
        const StreamDescription format = outputs_.empty() ? StreamDescription::float32(44100, 2) : outputs_[0]->format;
        while (outputs_.size() > count) {
            outputs_.pop_back();
        }
        while (outputs_.size() < count) {
            outputs_.push_back(std::make_unique<OutputBus>());
            outputs_.back()->format = format;
        }
    }
    // Keeps the parameter rows in step with the buses; surviving buses keep their values and new
    // ones get the defaults.
    resizeParameterRows(scope, count);
    return reinitializeIfNeeded(wasInitialized);
}

// ---------------------------------------------------------------------------------------------------------------
// Parameters

AudioUnit::ScopeParameters* AudioUnit::parametersOf(Scope scope) {
    // Shares the const version's switch. Casting the const away is sound because this overload is
    // only called on a non-const unit.
    return const_cast<ScopeParameters*>(static_cast<const AudioUnit*>(this)->parametersOf(scope));
}

const AudioUnit::ScopeParameters* AudioUnit::parametersOf(Scope scope) const {
    switch (scope) {
    case kScopeGlobal:
        return &globalParameters_;
    case kScopeInput:
        return &inputParameters_;
    case kScopeOutput:
        return &outputParameters_;
    default:
        // Callers use the null result as their test for an invalid scope.
        return nullptr;
    }
}

// Builds a fresh table of one row per element and one slot per declared parameter, then swaps it
// in. Going from 2 to 3 inputs copies the values of rows 0 and 1 and fills row 2 with defaults.
// Only the current value is carried over, not one still pending. Slot pointers obtained earlier
// are invalid afterwards.
void AudioUnit::resizeParameterRows(Scope scope, uint32_t elements) {
    ScopeParameters* params = parametersOf(scope);
    const size_t n = params->infos.size();
    std::vector<std::unique_ptr<ParameterSlot[]>> rows;
    rows.reserve(elements);
    for (uint32_t e = 0; e < elements; ++e) {
        // At least one slot, so a row is never an empty array even when the scope has no
        // parameters.
        auto row = std::make_unique<ParameterSlot[]>(std::max<size_t>(n, 1));
        for (size_t i = 0; i < n; ++i) {
            const ParameterInfo& info = params->infos[i];
            // `width` is the number of slots in the old rows. It can be smaller than n, because
            // declareParameter() adds the new description before calling this.
            const bool kept = e < params->rows.size() && i < params->width;
            // A parameter declared again may have a narrower range than the value it keeps.
            const float value = kept ? info.accepted(params->rows[e][i].value.load(std::memory_order_relaxed))
                                           .value_or(info.defaultValue)
                                     : info.defaultValue;
            row[i].value.store(value, std::memory_order_relaxed);
        }
        rows.push_back(std::move(row));
    }
    params->rows = std::move(rows);
    params->width = n;
}

// Returns the parameter's index within its scope. Declaring an id again replaces its description
// in place, so the index stays the same and the old value is kept where the new range accepts it.
// The scope must be global, input or output, as it is not checked here.
uint32_t AudioUnit::declareParameter(Scope scope, const ParameterInfo& info) {
    ScopeParameters* params = parametersOf(scope);
    for (size_t i = 0; i < params->infos.size(); ++i) {
        if (params->infos[i].id == info.id) {
            params->infos[i] = info;
            resizeParameterRows(scope, elementCount(scope));
            return static_cast<uint32_t>(i);
        }
    }
    params->infos.push_back(info);
    resizeParameterRows(scope, elementCount(scope));
    return static_cast<uint32_t>(params->infos.size() - 1);
}

// Searches the descriptions in order; the index found there is also the slot's index in each row.
// The method is const yet returns a writable slot, because the rows own their slots through
// pointers. `info` may be null when only the slot is wanted.
AudioUnit::ParameterSlot* AudioUnit::findSlot(ParameterId id, Scope scope, Element element,
                                              const ParameterInfo** info) const {
    const ScopeParameters* params = parametersOf(scope);
    if (!params || element >= params->rows.size()) {
        return nullptr;
    }
    for (size_t i = 0; i < params->infos.size(); ++i) {
        if (params->infos[i].id == id) {
            if (info) {
                *info = &params->infos[i];
            }
            return &params->rows[element][i];
        }
    }
    return nullptr;
}

// Checks scope, element and id in turn, so the error says which was wrong. A scheduled value shows
// up here only once a render() has applied it.
OSStatus AudioUnit::getParameter(ParameterId id, Scope scope, Element element, float* outValue) const {
    if (!outValue) {
        return kErrParam;
    }
    if (!parametersOf(scope)) {
        return kErrInvalidScope;
    }
    if (element >= elementCount(scope)) {
        return kErrInvalidElement;
    }
    ParameterSlot* slot = findSlot(id, scope, element);
    if (!slot) {
        return kErrInvalidParameter;
    }
    *outValue = slot->value.load(std::memory_order_relaxed);
    return kNoErr;
}

OSStatus AudioUnit::setParameter(ParameterId id, Scope scope, Element element, float value, uint32_t) {
    if (!parametersOf(scope)) {
        return kErrInvalidScope;
    }
    if (element >= elementCount(scope)) {
        return kErrInvalidElement;
    }
    // Filled in by findSlot() only when the slot is found, so it is used only after that check.
    const ParameterInfo* info = nullptr;
    ParameterSlot* slot = findSlot(id, scope, element, &info);
    if (!slot) {
        return kErrInvalidParameter;
    }
    const std::optional<float> accepted = info->accepted(value);
    if (!accepted) {
        return kErrParam;
    }
    // Stores what accepted() returned rather than the caller's raw value. It goes straight into
    // the current value, without waiting for the next render().
    slot->value.store(*accepted, std::memory_order_relaxed);
    return kNoErr;
}

OSStatus AudioUnit::scheduleParameters(const ParameterEvent* events, uint32_t count) {
    if (count > 0 && !events) {
        return kErrParam;
    }
    // The whole list is checked before anything is stored, so a bad scope, element or unknown
    // parameter leaves every parameter untouched.
    for (uint32_t i = 0; i < count; ++i) {
        const ParameterEvent& e = events[i];
        if (!parametersOf(e.scope)) {
            return kErrInvalidScope;
        }
        if (e.element >= elementCount(e.scope)) {
            return kErrInvalidElement;
        }
        if (!findSlot(e.parameter, e.scope, e.element) && !ignoresUnknownParameterEvents()) {
            return kErrInvalidParameter;
        }
    }
    // One refused value leaves its own parameter as it was and does not hold back the others of the list (a stored
    // profile with one bad band still sets the rest).
    bool refused = false;
    bool scheduled = false;
    for (uint32_t i = 0; i < count; ++i) {
        const ParameterEvent& e = events[i];
        const ParameterInfo* info = nullptr;
        ParameterSlot* slot = findSlot(e.parameter, e.scope, e.element, &info);
        // Only reached for units that ignore unknown parameters; for others the first pass has
        // already returned.
        if (!slot) {
            continue;
        }
        const std::optional<float> accepted = info->accepted(e.value);
        if (!accepted) {
            refused = true;
            continue;
        }
        // The value goes in before its flag, and the release store on the flag makes sure that
        // whoever sees the flag also sees the value. A parameter listed twice ends with its last
        // accepted value, as there is one pending place per slot.
        slot->pending.store(*accepted, std::memory_order_relaxed);
        slot->hasPending.store(true, std::memory_order_release);
        scheduled = true;
    }
    if (scheduled) {
        // Raised once after all slots are filled, so the render path does not begin scanning on
        // account of a list only half written.
        parametersPending_.store(true, std::memory_order_release);
    }
    return refused ? kErrParam : kNoErr;
}

// real-time
void AudioUnit::applyPendingParameters() noexcept {
    // Nearly every cycle has nothing pending: a plain load spares the locked exchange.
    if (!parametersPending_.load(std::memory_order_acquire) ||
        !parametersPending_.exchange(false, std::memory_order_acq_rel)) {
        return;
    }
    // The unit's flag was cleared before this scan. A value scheduled while it runs raises the
    // flag again and is picked up by this scan or the next, not lost.
    for (ScopeParameters* params : {&globalParameters_, &inputParameters_, &outputParameters_}) {
        const size_t n = params->infos.size();
        for (auto& row : params->rows) {
            for (size_t i = 0; i < n; ++i) {
                if (row[i].hasPending.exchange(false, std::memory_order_acq_rel)) {
                    row[i].value.store(row[i].pending.load(std::memory_order_relaxed), std::memory_order_relaxed);
                }
            }
        }
    }
}

// real-time
float AudioUnit::parameter(ParameterId id, Scope scope, Element element) const noexcept {
    // An undeclared parameter or missing element reads as 0, since the render path has no error to
    // return here.
    ParameterSlot* slot = findSlot(id, scope, element);
    return slot ? slot->value.load(std::memory_order_relaxed) : 0.0f;
}

// ---------------------------------------------------------------------------------------------------------------
// Properties

OSStatus AudioUnit::ownPropertyInfo(PropertyId, Scope, Element, uint32_t&, bool&) {
    // For the three own-property hooks this code means "not mine": the caller then tries the
    // standard properties. Any other result, success or error, is final.
    return kErrInvalidProperty;
}

OSStatus AudioUnit::ownGetProperty(PropertyId, Scope, Element, void*, uint32_t&) {
    return kErrInvalidProperty;
}

OSStatus AudioUnit::ownSetProperty(PropertyId, Scope, Element, const void*, uint32_t) {
    return kErrInvalidProperty;
}

OSStatus AudioUnit::getPropertyInfo(PropertyId id, Scope scope, Element element, uint32_t* outDataSize,
                                    bool* outWritable) {
    uint32_t size = 0;
    bool writable = false;
    OSStatus status = ownPropertyInfo(id, scope, element, size, writable);
    if (status == kErrInvalidProperty) {
        status = standardPropertyInfo(id, scope, element, size, writable);
    }
    // The outputs are written only on success, and either may be null if the caller does not want
    // it.
    if (status == kNoErr) {
        if (outDataSize) {
            *outDataSize = size;
        }
        if (outWritable) {
            *outWritable = writable;
        }
    }
    return status;
}

OSStatus AudioUnit::getProperty(PropertyId id, Scope scope, Element element, void* outData, uint32_t* ioDataSize) {
    if (!ioDataSize) {
        return kErrParam;
    }
    uint32_t size = *ioDataSize;
    OSStatus status = ownGetProperty(id, scope, element, outData, size);
    if (status == kErrInvalidProperty) {
        // The unit's own hook may have changed the size before declining, so the standard lookup
        // starts again from the caller's value.
        size = *ioDataSize;
        status = standardGetProperty(id, scope, element, outData, size);
    }
    if (status == kNoErr) {
        *ioDataSize = size;
    }
    return status;
}

// The unit's own handler goes first, so it can take over a standard property; returning
// kErrInvalidProperty hands it back to the standard code.
OSStatus AudioUnit::setProperty(PropertyId id, Scope scope, Element element, const void* data, uint32_t dataSize) {
    OSStatus status = ownSetProperty(id, scope, element, data, dataSize);
    if (status == kErrInvalidProperty) {
        status = standardSetProperty(id, scope, element, data, dataSize);
    }
    return status;
}

OSStatus AudioUnit::standardPropertyInfo(PropertyId id, Scope scope, Element element, uint32_t& size, bool& writable) {
    // Also guards the parametersOf(scope) calls below, which would return null for a higher scope.
    if (scope > kScopeOutput) {
        return kErrInvalidScope;
    }
    switch (id) {
    case kPropertyMakeConnection:
    case kPropertySetRenderCallback:
        // Only inputs pull, so a connection or callback exists on the input scope alone.
        if (scope != kScopeInput) {
            return kErrInvalidScope;
        }
        if (element >= inputs_.size()) {
            return kErrInvalidElement;
        }
        size = id == kPropertyMakeConnection ? sizeof(Connection) : sizeof(RenderCallback);
        writable = true;
        return kNoErr;
    case kPropertySampleRate:
    case kPropertyStreamFormat:
        // The global format is an alias for bus 0, so the element is not looked at there.
        if (scope != kScopeGlobal && element >= elementCount(scope)) {
            return kErrInvalidElement;
        }
        size = id == kPropertySampleRate ? sizeof(double) : sizeof(StreamDescription);
        writable = true;
        return kNoErr;
    case kPropertyParameterList:
        size = static_cast<uint32_t>(parametersOf(scope)->infos.size() * sizeof(ParameterId));
        writable = false;
        return kNoErr;
    case kPropertyParameterInfo:
        // For this property `element` carries a parameter id, not a bus number; the search always
        // uses the scope's element 0.
        if (!findSlot(element, scope, 0) && parametersOf(scope)->infos.empty()) {
            return kErrInvalidParameter;
        }
        size = sizeof(ParameterInfo);
        writable = false;
        return kNoErr;
    case kPropertyElementCount:
        size = sizeof(uint32_t);
        writable = scope != kScopeGlobal;
        return kNoErr;
    case kPropertyLatency:
    case kPropertyTailTime:
        size = sizeof(double);
        writable = false;
        return kNoErr;
    case kPropertySupportedNumChannels: {
        const auto infos = supportedNumChannels();
        // A unit that lists no channel combinations does not have this property at all, rather
        // than having an empty one.
        if (infos.empty()) {
            return kErrInvalidProperty;
        }
        size = static_cast<uint32_t>(infos.size() * sizeof(ChannelInfo));
        writable = false;
        return kNoErr;
    }
    case kPropertyMaximumFramesPerSlice:
        size = sizeof(uint32_t);
        writable = true;
        return kNoErr;
    case kPropertyAudioChannelLayout: {
        if (scope == kScopeGlobal || element >= elementCount(scope)) {
            return scope == kScopeGlobal ? kErrInvalidScope : kErrInvalidElement;
        }
        const auto& layout = scope == kScopeInput ? inputs_[element]->layout : outputs_[element]->layout;
        size = layout ? ChannelLayout::byteSize(layout->numberChannelDescriptions()) : 0;
        writable = true;
        // The size and `writable` are set even when there is no layout yet; standardSetProperty()
        // relies on this to store the first one.
        return layout ? kNoErr : kErrPropertyNotInUse;
    }
    case kPropertyBypassEffect:
        // Bypass passes input 0 through, so it means nothing for a unit without inputs.
        if (inputs_.empty()) {
            return kErrInvalidProperty;
        }
        size = sizeof(uint32_t);
        writable = true;
        return kNoErr;
    case kPropertyLastRenderError:
        size = sizeof(OSStatus);
        writable = false;
        return kNoErr;
    default:
        return kErrInvalidProperty;
    }
}

OSStatus AudioUnit::standardGetProperty(PropertyId id, Scope scope, Element element, void* data, uint32_t& size) {
    uint32_t infoSize = 0;
    bool writable = false;
    // Checks scope and element for all the cases below, which then index the buses without checks
    // of their own.
    OSStatus status = standardPropertyInfo(id, scope, element, infoSize, writable);
    if (status != kNoErr) {
        return status;
    }
    switch (id) {
    case kPropertyMakeConnection: {
        Connection c;
        // The source is read first with acquire, the counterpart of the setter, which stores the
        // bus number before it releases the source.
        c.sourceAudioUnit = inputs_[element]->source.load(std::memory_order_acquire);
        c.sourceOutputNumber = inputs_[element]->sourceBus.load(std::memory_order_relaxed);
        c.destInputNumber = element;
        return writeValue(c, data, size);
    }
    case kPropertySetRenderCallback: {
        RenderCallback cb;
        cb.inputProc = inputs_[element]->callback.load(std::memory_order_acquire);
        cb.inputProcRefCon = inputs_[element]->callbackRefCon.load(std::memory_order_relaxed);
        return writeValue(cb, data, size);
    }
    case kPropertySampleRate:
        return writeValue(streamFormat(scope, element).sampleRate, data, size);
    case kPropertyStreamFormat:
        return writeValue(streamFormat(scope, element), data, size);
    case kPropertyParameterList: {
        std::vector<ParameterId> ids;
        for (const ParameterInfo& info : parametersOf(scope)->infos) {
            ids.push_back(info.id);
        }
        return writeBytes(ids.data(), static_cast<uint32_t>(ids.size() * sizeof(ParameterId)), data, size);
    }
    case kPropertyParameterInfo:
        for (const ParameterInfo& info : parametersOf(scope)->infos) {
            if (info.id == element) {
                return writeValue(info, data, size);
            }
        }
        return kErrInvalidParameter;
    case kPropertyElementCount:
        return writeValue(elementCount(scope), data, size);
    case kPropertyLatency:
        return writeValue(latencySeconds(), data, size);
    case kPropertyTailTime:
        return writeValue(tailSeconds(), data, size);
    case kPropertySupportedNumChannels: {
        const auto infos = supportedNumChannels();
        return writeBytes(infos.data(), static_cast<uint32_t>(infos.size() * sizeof(ChannelInfo)), data, size);
    }
    case kPropertyMaximumFramesPerSlice:
        return writeValue(maxFrames_, data, size);
    case kPropertyAudioChannelLayout: {
        // A missing layout has already ended the call with kErrPropertyNotInUse, so the pointer
        // holds one here.
        const auto& layout = scope == kScopeInput ? inputs_[element]->layout : outputs_[element]->layout;
        const std::vector<uint8_t> bytes = layout->toBytes();
        return writeBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), data, size);
    }
    case kPropertyBypassEffect:
        return writeValue(static_cast<uint32_t>(isBypassed() ? 1 : 0), data, size);
    case kPropertyLastRenderError:
        return writeValue(lastRenderError(), data, size);
    default:
        return kErrInvalidProperty;
    }
}

OSStatus AudioUnit::standardSetProperty(PropertyId id, Scope scope, Element element, const void* data, uint32_t size) {
    uint32_t infoSize = 0;
    bool writable = false;
    OSStatus status = standardPropertyInfo(id, scope, element, infoSize, writable);
    // "Not in use" only says that no layout has been stored yet, which must not stop the first one
    // from being set.
    if (status != kNoErr && !(id == kPropertyAudioChannelLayout && status == kErrPropertyNotInUse)) {
        return status;
    }
    if (!writable) {
        return kErrPropertyNotWritable;
    }
    switch (id) {
    case kPropertyMakeConnection: {
        Connection c;
        if ((status = readValue(data, size, c)) != kNoErr) {
            return status;
        }
        // The bus to connect comes from the structure, not from the `element` argument, so it
        // needs its own check.
        if (c.destInputNumber >= inputs_.size()) {
            return kErrInvalidElement;
        }
        InputBus& in = *inputs_[c.destInputNumber];
        // A null source is allowed and disconnects the input; the output number is then not
        // checked.
        if (c.sourceAudioUnit && c.sourceOutputNumber >= c.sourceAudioUnit->elementCount(kScopeOutput)) {
            return kErrInvalidElement;
        }
        // An input has either a callback or a source. A render that falls between these stores may
        // find neither and gets kErrNoConnection for that pull.
        in.callback.store(nullptr, std::memory_order_release);
        in.sourceBus.store(c.sourceOutputNumber, std::memory_order_relaxed);
        // Published last, so a render that sees the new source also sees the output number stored
        // above.
        in.source.store(c.sourceAudioUnit, std::memory_order_release);
        return kNoErr;
    }
    case kPropertySetRenderCallback: {
        RenderCallback cb;
        if ((status = readValue(data, size, cb)) != kNoErr) {
            return status;
        }
        InputBus& in = *inputs_[element];
        // The source has to go, because pullInputInto() asks it first and would never reach the
        // callback. The callback itself is stored after its refCon, so that the two are seen
        // together.
        in.source.store(nullptr, std::memory_order_release);
        in.callbackRefCon.store(cb.inputProcRefCon, std::memory_order_relaxed);
        in.callback.store(cb.inputProc, std::memory_order_release);
        return kNoErr;
    }
    case kPropertySampleRate: {
        double rate = 0;
        if ((status = readValue(data, size, rate)) != kNoErr) {
            return status;
        }
        // Changes the rate alone and lets the stream format code do the checks and the
        // reinitialization. On the global scope the starting point is output 0's format when there
        // is an output, and input 0 then receives that whole format as well.
        StreamDescription format = streamFormat(scope, element);
        format.sampleRate = rate;
        return standardSetProperty(kPropertyStreamFormat, scope, element, &format, sizeof format);
    }
    case kPropertyStreamFormat: {
        StreamDescription format;
        if ((status = readValue(data, size, format)) != kNoErr) {
            return status;
        }
        if (scope == kScopeGlobal) {
            // The global format is the first input's and the first output's at once.
            for (Scope s : {kScopeInput, kScopeOutput}) {
                // Both sides are checked before either is changed, so a format that only one of
                // them supports leaves the unit as it was.
                if (elementCount(s) > 0 && !isFormatSupported(s, 0, format)) {
                    return kErrFormatNotSupported;
                }
            }
            const bool wasInitialized = isInitialized();
            uninitialize();
            for (Scope s : {kScopeInput, kScopeOutput}) {
                if (elementCount(s) > 0) {
                    setFormatDirect(s, 0, format);
                    streamFormatChanged(s, 0);
                }
            }
            return reinitializeIfNeeded(wasInitialized);
        }
        if (!isFormatSupported(scope, element, format)) {
            return kErrFormatNotSupported;
        }
        // Setting the format already in place must not tear down and rebuild an initialized unit.
        if (streamFormat(scope, element) == format) {
            return kNoErr;
        }
        const bool wasInitialized = isInitialized();
        uninitialize();
        setFormatDirect(scope, element, format);
        // The unit hears of the change while uninitialized and with the new format stored, before
        // the storage is allocated for it.
        streamFormatChanged(scope, element);
        return reinitializeIfNeeded(wasInitialized);
    }
    case kPropertyElementCount: {
        uint32_t count = 0;
        if ((status = readValue(data, size, count)) != kNoErr) {
            return status;
        }
        return setElementCount(scope, count);
    }
    case kPropertyMaximumFramesPerSlice: {
        uint32_t frames = 0;
        if ((status = readValue(data, size, frames)) != kNoErr) {
            return status;
        }
        if (frames == 0) {
            return kErrInvalidPropertyValue;
        }
        if (frames == maxFrames_) {
            return kNoErr;
        }
        const bool wasInitialized = isInitialized();
        uninitialize();
        // The storage is allocated for this many frames and render() refuses larger slices, so the
        // new limit has to come between uninitializing and initializing again.
        maxFrames_ = frames;
        return reinitializeIfNeeded(wasInitialized);
    }
    case kPropertyAudioChannelLayout: {
        auto layout = ChannelLayout::fromBytes(data, size);
        if (!layout) {
            return kErrInvalidPropertyValue;
        }
        (scope == kScopeInput ? inputs_[element]->layout : outputs_[element]->layout) = std::move(*layout);
        return kNoErr;
    }
    case kPropertyBypassEffect: {
        uint32_t flag = 0;
        if ((status = readValue(data, size, flag)) != kNoErr) {
            return status;
        }
        // Read at each render() call, so bypass can be switched without reinitializing.
        bypass_.store(flag != 0, std::memory_order_relaxed);
        return kNoErr;
    }
    default:
        return kErrInvalidProperty;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Render notifications

OSStatus AudioUnit::addRenderNotify(RenderProc proc, void* refCon) {
    if (!proc) {
        return kErrParam;
    }
    // A pair seen before gets its old slot back, so that repeated add/remove cycles use no new slots.
    for (NotifySlot& slot : notifySlots_) {
        // Matches inactive slots too: removal only clears `active`, and the slot keeps its pair.
        if (slot.claimed.load(std::memory_order_acquire) && slot.proc.load(std::memory_order_acquire) == proc &&
            slot.refCon.load(std::memory_order_acquire) == refCon) {
            slot.active.store(true, std::memory_order_release);
            return kNoErr;
        }
    }
    for (NotifySlot& slot : notifySlots_) {
        bool expected = false;
        // The exchange lets only one of several threads take a free slot. `active` is set last,
        // because notify() skips the slot until then and so does not call a half-filled one.
        if (slot.claimed.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
            slot.refCon.store(refCon, std::memory_order_release);
            slot.proc.store(proc, std::memory_order_release);
            slot.active.store(true, std::memory_order_release);
            return kNoErr;
        }
    }
    // Slots stay claimed after removal, so the limit is on distinct pairs ever added, not on those
    // active at once.
    return kErrMemFull;
}

// Removing a pair that was never added also succeeds. The call does not wait for a notification
// already under way, so `refCon` has to stay valid until that render is over.
OSStatus AudioUnit::removeRenderNotify(RenderProc proc, void* refCon) {
    for (NotifySlot& slot : notifySlots_) {
        if (slot.active.load(std::memory_order_acquire) && slot.proc.load(std::memory_order_acquire) == proc &&
            slot.refCon.load(std::memory_order_acquire) == refCon) {
            slot.active.store(false, std::memory_order_release);
        }
    }
    return kNoErr;
}

// real-time
void AudioUnit::notify(uint32_t flags, const TimeStamp& timeStamp, uint32_t bus, uint32_t frames,
                       BufferList& io) noexcept {
    for (NotifySlot& slot : notifySlots_) {
        if (!slot.claimed.load(std::memory_order_acquire)) {
            break; // slots are claimed in order, so the rest are unused
        }
        if (!slot.active.load(std::memory_order_acquire)) {
            continue;
        }
        RenderProc proc = slot.proc.load(std::memory_order_acquire);
        void* refCon = slot.refCon.load(std::memory_order_acquire);
        if (proc) {
            // Each callback gets its own copy of the flags, so what one writes there reaches
            // neither the next callback nor the render.
            uint32_t f = flags;
            proc(refCon, &f, &timeStamp, bus, frames, &io);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Render

// real-time
OSStatus AudioUnit::render(uint32_t* ioActionFlags, const TimeStamp* timeStamp, uint32_t outputBus, uint32_t frames,
                           BufferList* ioData) noexcept {
    if (!timeStamp || !ioData) {
        return kErrParam;
    }
    // This and the next checks come before any storage is touched: the buffers exist only while
    // initialized and hold at most maxFrames_ frames.
    if (!isInitialized()) {
        return kErrUninitialized;
    }
    if (outputBus >= outputs_.size()) {
        return kErrInvalidElement;
    }
    if (frames > maxFrames_) {
        return kErrTooManyFramesToProcess;
    }
    OutputBus& out = *outputs_[outputBus];
    if (ioData->count() != out.format.bufferCount()) {
        return kErrParam;
    }
    const uint32_t channelsPerBuffer = out.format.channelsPerBuffer();
    // The exact size of this slice: 512 frames with one channel per buffer are 2048 bytes.
    const uint32_t bytes = static_cast<uint32_t>(frames * channelsPerBuffer * sizeof(float));
    BufferList& own = out.storage.list();
    for (uint32_t i = 0; i < ioData->count(); ++i) {
        AudioBuffer& b = (*ioData)[i];
        if (!b.data) {
            // A caller that passes no memory is lent the unit's own output storage, which lasts
            // only until the unit is uninitialized and may be overwritten by a later render.
            // Memory the caller does pass must hold the slice, and its size is cut down to it.
            b.data = own[i].data;
        } else if (b.dataByteSize < bytes) {
            return kErrParam;
        }
        b.numberChannels = channelsPerBuffer;
        b.dataByteSize = bytes;
    }

    // Applied once, before the callbacks and the rendering. A value that a pre-render callback
    // schedules on this unit therefore waits for the next render() call.
    applyPendingParameters();
    const uint32_t flags = ioActionFlags ? *ioActionFlags : 0;
    notify(flags | kRenderActionPreRender, *timeStamp, outputBus, frames, *ioData);

    uint32_t renderFlags = flags & ~(kRenderActionPreRender | kRenderActionPostRender);
    OSStatus status;
    // Only output 0 can stand in for input 0; other outputs render as usual even when bypassed.
    if (outputBus == 0 && !inputs_.empty() && isBypassed()) {
        status = renderInputPassThrough(*timeStamp, frames, *ioData);
    } else {
        status = renderBus(renderFlags, *timeStamp, outputBus, frames, *ioData);
    }
    // Stored on success too, so this is the result of the latest render that got this far. Calls
    // refused by the checks above do not change it.
    lastRenderError_.store(status, std::memory_order_relaxed);

    uint32_t post = renderFlags | kRenderActionPostRender;
    if (status != kNoErr) {
        post |= kRenderActionPostRenderError;
    }
    // The post-render callbacks run after a failure as well, with the error bit set, so each
    // pre-render call has its counterpart.
    notify(post, *timeStamp, outputBus, frames, *ioData);
    if (ioActionFlags) {
        *ioActionFlags = renderFlags;
    }
    return status;
}

// real-time
bool AudioUnit::hasInputSource(uint32_t inputBus) const noexcept {
    // A bus that does not exist counts as one without a source.
    if (inputBus >= inputs_.size()) {
        return false;
    }
    const InputBus& in = *inputs_[inputBus];
    return in.source.load(std::memory_order_acquire) || in.callback.load(std::memory_order_acquire);
}

// real-time
OSStatus AudioUnit::pullInputInto(uint32_t inputBus, const TimeStamp& timeStamp, uint32_t frames,
                                  BufferList& into) noexcept {
    if (inputBus >= inputs_.size()) {
        return kErrInvalidElement;
    }
    InputBus& in = *inputs_[inputBus];
    // The upstream flags start at 0 and are dropped afterwards; only the status goes back to the
    // caller.
    uint32_t flags = 0;
    // A connected unit takes precedence over a callback. With neither, `into` is left untouched,
    // so a caller must not read sound from it after kErrNoConnection.
    if (AudioUnit* source = in.source.load(std::memory_order_acquire)) {
        return source->render(&flags, &timeStamp, in.sourceBus.load(std::memory_order_relaxed), frames, &into);
    }
    if (RenderProc callback = in.callback.load(std::memory_order_acquire)) {
        return callback(in.callbackRefCon.load(std::memory_order_relaxed), &flags, &timeStamp, inputBus, frames, &into);
    }
    return kErrNoConnection;
}

// real-time
OSStatus AudioUnit::pullInputInPlace(uint32_t inputBus, const TimeStamp& timeStamp, uint32_t frames, BufferList& into,
                                     void** scratch) noexcept {
    // A source may point the buffers at its own memory instead of filling the given one. This
    // remembers the original pointers and afterwards brings the sound back into them. `scratch`
    // needs room for one pointer per buffer in the list.
    const uint32_t buffers = into.count();
    for (uint32_t i = 0; i < buffers; ++i) {
        scratch[i] = into[i].data;
    }
    const OSStatus status = pullInputInto(inputBus, timeStamp, frames, into);
    for (uint32_t i = 0; i < buffers; ++i) {
        AudioBuffer& b = into[i];
        if (b.data == scratch[i]) {
            continue;
        }
        const uint32_t bytes = frames * b.numberChannels * static_cast<uint32_t>(sizeof(float));
        // On failure, or when the source left a null pointer, nothing is copied and the buffer
        // becomes silence. A source that gave 1024 of 2048 bytes has them copied and the other
        // 1024 zeroed.
        const uint32_t n = status == kNoErr && b.data ? std::min(b.dataByteSize, bytes) : 0;
        if (n > 0) {
            // memmove, because the source's memory may overlap the original buffer.
            std::memmove(scratch[i], b.data, n);
        }
        std::memset(static_cast<char*>(scratch[i]) + n, 0, bytes - n);
        b.data = scratch[i];
        b.dataByteSize = bytes;
    }
    return status;
}

// real-time
OSStatus AudioUnit::pullInput(uint32_t inputBus, const TimeStamp& timeStamp, uint32_t frames,
                              BufferList*& out) noexcept {
    if (inputBus >= inputs_.size()) {
        return kErrInvalidElement;
    }
    BufferList& list = inputs_[inputBus]->storage.prepare(frames);
    // Set before the pull, so the caller has the list even when the pull fails. The sound must be
    // read through this list, as the source may have replaced its data pointers.
    out = &list;
    return pullInputInto(inputBus, timeStamp, frames, list);
}

// real-time
OSStatus AudioUnit::renderInputPassThrough(const TimeStamp& timeStamp, uint32_t frames, BufferList& out) noexcept {
    if (inputs_.empty()) {
        return kErrNoConnection;
    }
    const StreamDescription& inFormat = inputs_[0]->format;
    // With the same buffer layout the input is pulled straight into the caller's buffers, without
    // a copy.
    if (inFormat.bufferCount() == out.count() && inFormat.channelsPerBuffer() == out[0].numberChannels) {
        return pullInputInto(0, timeStamp, frames, out);
    }
    BufferList* in = nullptr;
    OSStatus status = pullInput(0, timeStamp, frames, in);
    if (status != kNoErr) {
        return status;
    }
    // Buffers are matched by number, with no mixing: mono into stereo fills the first buffer and
    // silences the second, and surplus input buffers are dropped.
    for (uint32_t i = 0; i < out.count(); ++i) {
        AudioBuffer& to = out[i];
        if (i < in->count() && (*in)[i].data) {
            const uint32_t n = std::min(to.dataByteSize, (*in)[i].dataByteSize);
            std::memmove(to.data, (*in)[i].data, n);
            // A shorter input must not leave old samples at the end of the output buffer.
            std::memset(static_cast<char*>(to.data) + n, 0, to.dataByteSize - n);
        } else {
            std::memset(to.data, 0, to.dataByteSize);
        }
    }
    return kNoErr;
}

// real-time
bool AudioUnit::beginRenderCycle(const TimeStamp& timeStamp) noexcept {
    // Without a sample time two calls cannot be told to belong together, so each counts as a new
    // cycle.
    if (!timeStamp.hasSampleTime()) {
        return true;
    }
    // Lets a unit do its per-cycle work once when several outputs are pulled for the same moment:
    // the first call at sample time 4096 returns true, the second false. cycleStarted_ is needed
    // because the first cycle's time could equal whatever lastCycleSampleTime_ already holds.
    if (!cycleStarted_ || timeStamp.sampleTime != lastCycleSampleTime_) {
        cycleStarted_ = true;
        lastCycleSampleTime_ = timeStamp.sampleTime;
        return true;
    }
    return false;
}

} // namespace au
