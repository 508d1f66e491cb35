/*
 * Handles a fixed row of audio nodes by index, from creation in an engine to removal. load does
 * not touch the set itself: it gathers new nodes in a shared block and passes them to a callback,
 * and the slots fill when the owner calls adopt or setNode. Until then the slots are null, and
 * unit answers null for them, so applyFormats and setMaximumFramesPerSlice pass over them. connect
 * and disconnect go through node instead and hand the engine whatever the slot holds. unload
 * empties the slots but keeps their number, so the indexes in the caller's tables stay valid.
 */
#include "engine/effects/Surround3DNodeSet.h"

#include "engine/units/EngineLog.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Properties.h"
#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <mutex>

namespace {

// Handed to printAudioSystemError by connect and applyFormats. It is a fixed string rather than
// __FILE__, so renaming this file does not change it.
constexpr const char* kSourcePath = "LTAudioSystem/LTAudioSystem/OrvoMac3DEffect";

} // namespace

// nodes_ takes its size from the member components_, not from the parameter, which has been moved
// from by then. This relies on components_ being declared before nodes_ in the class.
Surround3DNodeSet::Surround3DNodeSet(std::vector<au::ComponentDescription> components)
    : components_(std::move(components)), nodes_(components_.size()) {}

// The index must be within the set: kPrevious (-1) would turn into a huge size_t here and read
// outside the vector.
au::AudioUnit* Surround3DNodeSet::unit(int index) const {
    const auto& n = nodes_[static_cast<size_t>(index)];
    return n ? n->audioUnit() : nullptr;
}

void Surround3DNodeSet::load(const std::shared_ptr<LTAudioEngine>& engine,
                             std::function<void(Nodes nodes, std::optional<fnd::Error> error)> finish) const {
    struct Shared {
        std::mutex lock;
        std::optional<fnd::Error> firstError;
        Nodes nodes;
    };
    // Held jointly by the callbacks, so it outlives this call, which returns without waiting for
    // the nodes.
    auto shared = std::make_shared<Shared>();
    shared->nodes.resize(components_.size());
    fnd::DispatchGroup group;
    for (size_t i = 0; i < components_.size(); ++i) {
        // Entered before the request goes out, so that a quick answer cannot leave the group
        // before it was counted.
        group.enter();
        engine->instantiateAudioEngineNodeWithComponentDescription(
            components_[i], [i, engine, shared, group](std::shared_ptr<LTAudioEngineNode> node,
                                                       std::optional<fnd::Error> error) mutable {
                {
                    // Answers may come on different threads; the lock covers the error, the slots
                    // and the addNode calls, which therefore run one at a time.
                    std::lock_guard<std::mutex> hold(shared->lock);
                    if (error || !node) {
                        if (!shared->firstError) {
                            shared->firstError = error ? *error : fnd::Error(kLTAudioSystemErrorDomain, au::kErrParam);
                        }
                    } else if (const au::OSStatus status = engine->addNode(node); status != au::kNoErr) {
                        if (!shared->firstError) {
                            shared->firstError = fnd::Error(kLTAudioSystemErrorDomain, status);
                        }
                    } else {
                        // Stored by request index, not by arrival: if node 2 answers before node
                        // 0, it still lands in slot 2.
                        shared->nodes[i] = std::move(node);
                    }
                }
                // Reached on failure as well, since each enter needs its leave before the group
                // can notify.
                group.leave();
            });
    }
    // Moved on, not copied: the nodes and what `finish` holds are released on the main thread, not this one.
    group.notify(fnd::DispatchQueue::global(), [shared, finish = std::move(finish)]() mutable {
        fnd::DispatchQueue::main()->async([shared = std::move(shared), finish = std::move(finish)] {
            finish(std::move(shared->nodes), shared->firstError);
        });
    });
}

au::OSStatus Surround3DNodeSet::unload(LTAudioEngine& engine, const std::vector<int>& order) {
    au::OSStatus status = au::kNoErr;
    // A slot is emptied whatever removeNode returns, and an empty one is skipped, so an index
    // repeated in the order does no harm. The status kept is that of the latest removal.
    auto removeOne = [&](size_t i) {
        if (nodes_[i]) {
            status = engine.removeNode(nodes_[i]);
            nodes_[i].reset();
        }
    };
    if (order.empty()) {
        for (size_t i = 0; i < nodes_.size(); ++i) {
            removeOne(i);
        }
    } else {
        for (int i : order) {
            removeOne(static_cast<size_t>(i));
        }
    }
    return status;
}

au::OSStatus Surround3DNodeSet::connect(const std::vector<Connection>& connections,
                                        const std::shared_ptr<LTAudioEngineNode>& previous, uint8_t previousBus,
                                        bool unitLevel, LTAudioEngine& engine, bool stopAtFailure) const {
    au::OSStatus status = au::kNoErr;
    for (const Connection& c : connections) {
        const std::shared_ptr<LTAudioEngineNode>& source = c.from == kPrevious ? previous : node(c.from);
        if (c.from == kPrevious && !previous) {
            continue;
        }
        // For the previous unit the bus comes from the caller and the row's own fromBus is
        // ignored: with previousBus 3, the row {kPrevious, 0, 2, 1} joins bus 3 of the previous
        // unit to bus 1 of node 2.
        const uint8_t fromBus = c.from == kPrevious ? previousBus : c.fromBus;
        status = unitLevel ? engine.connectSourceUnit(source, node(c.to), fromBus, c.toBus)
                           : engine.connectSource(source, node(c.to), fromBus, c.toBus);
        if (status != au::kNoErr && stopAtFailure) {
            printAudioSystemError(status, kSourcePath, __LINE__);
            return status;
        }
    }
    return status;
}

au::OSStatus Surround3DNodeSet::disconnect(const Surround3DNodeSet& set, const std::vector<InputBus>& inputs,
                                           LTAudioEngine& engine) {
    for (const InputBus& input : inputs) {
        engine.disconnectDestinationNode(set.node(input.node), input.bus);
    }
    return au::kNoErr;
}

au::OSStatus Surround3DNodeSet::applyFormats(const std::vector<FormatStep>& steps, bool inputScope,
                                             const au::StreamDescription& f, const au::StreamDescription& m) const {
    au::OSStatus status = au::kNoErr;
    for (const FormatStep& step : steps) {
        au::AudioUnit* u = unit(step.node);
        if (!u) {
            continue;
        }
        status = u->setStreamFormat(inputScope ? au::kScopeInput : au::kScopeOutput, step.element,
                                    step.format == Which::F ? f : m);
        if (status != au::kNoErr) {
            if (inputScope) {
                fnd::Log::writef(fnd::LogLevel::Debug, kEngineLogComponent, "debug");
            }
            printAudioSystemError(status, kSourcePath, __LINE__);
        }
    }
    return status;
}

au::OSStatus Surround3DNodeSet::setMaximumFramesPerSlice(uint32_t frames) const {
    au::OSStatus status = au::kNoErr;
    for (size_t i = 0; i < nodes_.size(); ++i) {
        if (au::AudioUnit* u = unit(static_cast<int>(i))) {
            status = u->setPropertyValue(au::kPropertyMaximumFramesPerSlice, au::kScopeGlobal, 0, frames);
        }
    }
    return status;
}
