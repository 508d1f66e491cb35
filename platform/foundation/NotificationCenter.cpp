/*
 * Delivers posted notifications to registered blocks, either directly on the posting thread or
 * through the observer's queue. Registrations are shared entries in a mutex-guarded list, ended
 * through a token or by an observer's address. A post copies the matching entries under the lock
 * and calls them after releasing it, so blocks may add, remove or post themselves. Because a
 * removed entry can still sit in such a copy or on a queue, its removed flag is checked again just
 * before the call.
 */
#include "platform/foundation/NotificationCenter.h"

#include "platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace fnd {

struct NotificationCenter::State {
    struct Entry {
        std::string name;
        // Object and observer are compared by address and never dereferenced, so the center does
        // not keep them alive.
        const void* object;
        const void* observer; // nullptr for token observations
        std::shared_ptr<DispatchQueue> queue;
        std::function<void(const Notification&)> block;
        std::atomic<bool> removed{false};

        // An empty name or null object in the entry matches everything. An entry bound to an
        // object does not match a post whose object is null.
        bool matches(std::string_view postedName, const void* postedObject) const {
            return (name.empty() || name == postedName) && (object == nullptr || object == postedObject);
        }
    };

    std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;

    void add(const std::shared_ptr<Entry>& entry) {
        std::lock_guard lock(mutex);
        entries.push_back(entry);
    }

    template <typename Predicate> void removeIf(Predicate predicate) {
        // Declared before the lock so that it is destroyed after it. Destroying a block may
        // release a token whose destructor comes back here, which would deadlock on the held
        // mutex.
        std::vector<std::shared_ptr<Entry>> removed; // blocks are destroyed after unlocking
        std::lock_guard lock(mutex);
        for (auto it = entries.begin(); it != entries.end();) {
            if (predicate(**it)) {
                (*it)->removed.store(true);
                removed.push_back(std::move(*it));
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
    }
};

// Both pointers are weak, so a token may outlive its center and does not keep the block alive.
struct NotificationCenter::Observation::Private {
    std::weak_ptr<NotificationCenter::State> center;
    std::weak_ptr<NotificationCenter::State::Entry> entry;
};

NotificationCenter::Observation::Observation(std::shared_ptr<Private> p) : p_(std::move(p)) {}

NotificationCenter::Observation::~Observation() {
    remove();
}

// Can be called again without effect, as the destructor does after an explicit removal. It does
// not wait for a block that is already running.
void NotificationCenter::Observation::remove() {
    auto center = p_->center.lock();
    auto entry = p_->entry.lock();
    if (center && entry) {
        center->removeIf([&](const State::Entry& e) { return &e == entry.get(); });
    }
}

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: other threads may still post while the process exits.
    static NotificationCenter* const center = std::make_unique<NotificationCenter>().release();
    return *center;
}

NotificationCenter& NotificationCenter::workspaceCenter() {
    // Never destroyed: other threads may still post while the process exits.
    static NotificationCenter* const center = std::make_unique<NotificationCenter>().release();
    return *center;
}

std::shared_ptr<NotificationCenter::Observation>
NotificationCenter::addObserver(std::string name, const void* object, std::shared_ptr<DispatchQueue> queue,
                                std::function<void(const Notification&)> block) {
    auto entry = std::make_shared<State::Entry>();
    entry->name = std::move(name);
    entry->object = object;
    entry->observer = nullptr;
    entry->queue = std::move(queue);
    entry->block = std::move(block);
    // From here on another thread's post can reach the block, even before the caller has its
    // token.
    state_->add(entry);
    auto p = std::make_shared<Observation::Private>();
    p->center = state_;
    p->entry = entry;
    // The caller must keep the token, since dropping the last reference ends the observation.
    return std::make_shared<Observation>(std::move(p));
}

// There is no token here, so the entry stays until removeObserver is called with the same address.
// Adding the same observer twice gives two entries and two calls. The queue stays empty, so the
// block runs on the posting thread.
void NotificationCenter::addKeyedObserver(const void* observer, std::string name, const void* object,
                                          std::function<void(const Notification&)> block) {
    auto entry = std::make_shared<State::Entry>();
    entry->name = std::move(name);
    entry->object = object;
    entry->observer = observer;
    entry->block = std::move(block);
    state_->add(entry);
}

void NotificationCenter::removeObserver(const void* observer) {
    // Token entries have a null observer, so without this check a null argument would remove all
    // of them.
    if (observer != nullptr) {
        state_->removeIf([&](const State::Entry& e) { return e.observer == observer; });
    }
}

void NotificationCenter::removeObserver(const void* observer, std::string_view name, const void* object) {
    if (observer == nullptr) {
        return;
    }
    state_->removeIf([&](const State::Entry& e) {
        // Here the caller's empty name or null object is the wildcard. An entry registered for
        // every name is kept when a specific name is given, as "" differs from it.
        return e.observer == observer && (name.empty() || e.name == name) && (object == nullptr || e.object == object);
    });
}

void NotificationCenter::remove(const std::shared_ptr<Observation>& token) {
    if (token) {
        token->remove();
    }
}

void NotificationCenter::post(std::string_view name, const void* object, Value userInfo) {
    // Holds entries in registration order and keeps them alive during the calls. Observers added
    // by a block called below miss this post.
    std::vector<std::shared_ptr<State::Entry>> matching;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& entry : state_->entries) {
            if (entry->matches(name, object)) {
                matching.push_back(entry);
            }
        }
    }
    if (matching.empty()) {
        return;
    }
    const Notification notification{std::string(name), object, std::move(userInfo)};
    for (const auto& entry : matching) {
        if (entry->removed.load()) {
            continue; // removed by an observer called earlier in this post
        }
        if (entry->queue) {
            // The queued block owns a copy of the notification, but its object is a bare pointer
            // that the poster must keep valid until then if observers use it.
            entry->queue->async([entry, notification] {
                // Checked once more because the observer may have been removed while the call
                // waited on its queue.
                if (!entry->removed.load()) {
                    entry->block(notification);
                }
            });
        } else {
            entry->block(notification);
        }
    }
}

} // namespace fnd
