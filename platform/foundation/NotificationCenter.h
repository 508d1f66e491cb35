#pragma once

#include "platform/foundation/Value.h"

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace fnd {

class DispatchQueue;

// Broadcasts named notifications within the process. Posting calls the matching observers synchronously on the
// posting thread, or submits the call to an observer's queue when it gave one. Observers removed during a post are
// not called afterwards in it; observers added during a post are not called in it. Thread-safe.
class NotificationCenter {
public:
    struct Notification {
        std::string name;
        const void* object = nullptr;
        Value userInfo;
    };

    // Token of an observation; destroying it (or calling remove) unregisters.
    class Observation {
        struct Private;

    public:
        explicit Observation(std::shared_ptr<Private> p);
        ~Observation();
        Observation(const Observation&) = delete;
        Observation& operator=(const Observation&) = delete;
        void remove();

    private:
        friend class NotificationCenter;
        std::shared_ptr<Private> p_;
    };

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();
    // Notifications about the session and other applications (sleep, wake, launches).
    static NotificationCenter& workspaceCenter();

    // name empty = any name; object nullptr = any object; queue nullptr = synchronous on the posting thread.
    std::shared_ptr<Observation> addObserver(std::string name, const void* object, std::shared_ptr<DispatchQueue> queue,
                                             std::function<void(const Notification&)> block);
    // Observer-keyed form, for classes that remove all of their observations at once. (A template only so that
    // `addObserver(name, nullptr, nullptr, block)` picks the form above.)
    template <typename Name>
    requires std::convertible_to<Name, std::string> &&
        (!std::same_as<std::decay_t<Name>, std::nullptr_t>)void addObserver(
            const void* observer, Name&& name, const void* object, std::function<void(const Notification&)> block) {
        addKeyedObserver(observer, std::string(std::forward<Name>(name)), object, std::move(block));
    }
    // Every observation of `observer`.
    void removeObserver(const void* observer);
    // The observations of `observer` for `name` (empty: any) and `object` (nullptr: any).
    void removeObserver(const void* observer, std::string_view name, const void* object = nullptr);
    void remove(const std::shared_ptr<Observation>& token);

    void post(std::string_view name, const void* object = nullptr, Value userInfo = {});

    struct State;

private:
    void addKeyedObserver(const void* observer, std::string name, const void* object,
                          std::function<void(const Notification&)> block);

    std::shared_ptr<State> state_;
};

} // namespace fnd
