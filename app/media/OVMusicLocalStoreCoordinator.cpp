#include "app/media/OVMusicLocalStoreCoordinator.h"

#include "app/core/OVAppState.h"
#include "app/media/OVMusicStoreFixUp.h"
#include "app/media/OVMusicStoreModel.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsEnvironment.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/StoreError.h"

#include <ctime>
#include <filesystem>
#include <utility>

namespace {

constexpr const char* kLogComponent = "OVMusicLocalStoreCoordinator";
constexpr const char* kUnresolvedErrorText = "Unresolved error: ";
constexpr const char* kSaveFailedText = "Music store save failed: ";
constexpr const char* kSetAsideKey = "SetAsidePath";

void present(const fnd::Error& error) {
    if (auto presentError = OVSettingsEnvironment::current().presentError) {
        presentError(error, false);
    } else {
        fnd::Log::error(kLogComponent, error.localizedDescription());
    }
}

// Refusals that no later start would get past with the same file: the file is not (or no longer) a store this
// program can read. Anything else (no permission, a busy file) may pass, so the file is left where it is.
bool isUnusableStore(const fnd::Error& error) {
    if (error.domain() != store::kErrorDomain) {
        return false;
    }
    switch (static_cast<store::StoreErrorCode>(error.code())) {
    case store::StoreErrorCode::NotAStore:
    case store::StoreErrorCode::NewerModelVersion:
    case store::StoreErrorCode::MigrationImpossible:
    case store::StoreErrorCode::MigrationNotAllowed:
    case store::StoreErrorCode::StoreDamaged:
        return true;
    default:
        return false;
    }
}

std::string datedAsideName(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H.%M.%S", &parts);
    const std::string base = path + ".unreadable " + date;
    std::error_code ec;
    std::string name = base;
    for (int n = 2; std::filesystem::exists(name, ec) && n < 1000; ++n) {
        name = base + " " + std::to_string(n);
    }
    return name;
}

// Moves the store file and its -wal and -shm out of the way, so that a fresh store can take the name. When the
// store layer already kept a copy of a damaged file, the original takes the copy's place (same bytes, one file).
// Nothing is deleted. Returns where the file went, or none when it could not be moved.
std::optional<std::string> setAside(const std::string& path, const fnd::Error& error) {
    std::string target;
    if (const std::string* copy = error.userInfo()[store::kDamagedCopyPathKey].asString()) {
        target = *copy;
    }
    std::error_code ec;
    const bool stillThere = std::filesystem::exists(path, ec);
    if (target.empty() || (!stillThere && !std::filesystem::exists(target, ec))) {
        target = datedAsideName(path);
    }
    if (stillThere) {
        std::filesystem::rename(path, target, ec);
        if (ec) {
            fnd::Log::error(kLogComponent, "The music store could not be set aside: " + ec.message());
            return std::nullopt;
        }
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        if (std::filesystem::exists(path + suffix, ec)) {
            std::filesystem::rename(path + suffix, target + suffix, ec);
            if (ec) {
                fnd::Log::error(kLogComponent, "The music store's " + std::string(suffix + 1) +
                                                   " file could not be set aside: " + ec.message());
            }
        }
    }
    return target;
}

fnd::Error setAsideError(const fnd::Error& error, const std::string& target) {
    fnd::Value info = error.userInfo().isDictionary() ? error.userInfo() : fnd::Value::dictionary();
    info.set(kSetAsideKey, fnd::Value(target));
    info.set(fnd::Error::kLocalizedDescriptionKey,
             fnd::Value(error.localizedDescription() + " The music library was kept as " + target +
                        " and a new, empty one was started."));
    return fnd::Error(error.domain(), error.code(), std::move(info));
}

} // namespace

std::shared_ptr<OVMusicLocalStoreCoordinator> OVMusicLocalStoreCoordinator::shared() {
    static std::once_flag once;
    static std::shared_ptr<OVMusicLocalStoreCoordinator> instance;
    std::call_once(
        once, [] { instance = make(OVDefaults::sharedDefaults()->applicationSupportFolder() + "/" + kStoreFileName); });
    return instance;
}

std::shared_ptr<OVMusicLocalStoreCoordinator> OVMusicLocalStoreCoordinator::make(std::string storePath) {
    auto coordinator = std::make_shared<OVMusicLocalStoreCoordinator>(Key{}, std::move(storePath));
    coordinator->migrateDatabaseIfNeeded();
    return coordinator;
}

OVMusicLocalStoreCoordinator::OVMusicLocalStoreCoordinator(Key, std::string storePath)
    : storePath_(std::move(storePath)), dispatchQueue_(fnd::DispatchQueue::serial(kQueueLabel)) {}

OVMusicLocalStoreCoordinator::~OVMusicLocalStoreCoordinator() = default;

std::shared_ptr<store::ManagedObjectModel> OVMusicLocalStoreCoordinator::managedObjectModel() {
    std::lock_guard lock(lazyMutex_);
    if (!model_) {
        model_ = OVMusicStoreModel::make();
    }
    return model_;
}

std::shared_ptr<store::PersistentStoreCoordinator> OVMusicLocalStoreCoordinator::persistentStoreCoordinator() {
    std::lock_guard lock(lazyMutex_);
    if (!coordinator_) {
        openStore();
    }
    return coordinator_;
}

std::shared_ptr<store::ManagedObjectContext> OVMusicLocalStoreCoordinator::managedObjectContext() {
    std::lock_guard lock(lazyMutex_);
    if (!mainContext_) {
        if (!coordinator_) {
            openStore();
        }
        mainContext_ =
            store::ManagedObjectContext::make(store::ManagedObjectContext::ConcurrencyType::MainQueue, coordinator_);
    }
    return mainContext_;
}

std::shared_ptr<store::ManagedObjectContext> OVMusicLocalStoreCoordinator::privateObjectContext() {
    {
        std::lock_guard lock(lazyMutex_);
        if (privateContext_) {
            return privateContext_;
        }
    }
    auto parent = managedObjectContext();
    std::lock_guard lock(lazyMutex_);
    if (!privateContext_) {
        privateContext_ =
            store::ManagedObjectContext::makeChild(store::ManagedObjectContext::ConcurrencyType::PrivateQueue, parent);
    }
    return privateContext_;
}

// Called with lazyMutex_ held.
void OVMusicLocalStoreCoordinator::openStore() {
    if (!model_) {
        model_ = OVMusicStoreModel::make();
    }
    auto coordinator = std::make_shared<store::PersistentStoreCoordinator>(model_);
    fnd::Status status = coordinator->addPersistentStore(storePath_);
    if (status) {
        coordinator_ = std::move(coordinator);
        return;
    }
    const fnd::Error error = status.error();
    fnd::Log::error(kLogComponent,
                    kUnresolvedErrorText + error.localizedDescription() + ", " + error.userInfo().description());
    // The player must still start: an unusable library is kept aside for recovery and a new one takes its place.
    std::optional<std::string> aside = isUnusableStore(error) ? setAside(storePath_, error) : std::nullopt;
    if (!aside) {
        // Left without a store: every read and write fails with an error instead of stopping the program.
        coordinator_ = std::move(coordinator);
        present(error);
        return;
    }
    auto fresh = std::make_shared<store::PersistentStoreCoordinator>(model_);
    if (fnd::Status reopened = fresh->addPersistentStore(storePath_); !reopened) {
        fnd::Log::error(kLogComponent, kUnresolvedErrorText + reopened.error().localizedDescription());
    }
    coordinator_ = std::move(fresh);
    present(setAsideError(error, *aside));
}

std::optional<fnd::Error> OVMusicLocalStoreCoordinator::saveContext() {
    std::optional<fnd::Error> failure = saveOrRollBack();
    if (failure) {
        reportSaveFailure(*failure);
    }
    return failure;
}

std::optional<fnd::Error> OVMusicLocalStoreCoordinator::saveOrRollBack() {
    auto context = privateObjectContext();
    auto main = managedObjectContext();
    std::optional<fnd::Error> failure;
    bool saved = false;
    context->performBlockAndWait([&] {
        // Changes made only in the main context wait for the next private change.
        if (!context->hasChanges()) {
            return;
        }
        if (fnd::Status status = context->save(); !status) {
            failure = status.error();
            return;
        }
        saved = true;
    });
    // A main-queue context serialises callers from other threads on its own lock, so the store queue never waits
    // for the main thread here.
    if (saved) {
        if (fnd::Status status = main->save(); !status) {
            failure = status.error();
        }
    }
    if (failure) {
        // Kept, the refused changes would go out again with every later save and fail it the same way. The main
        // context goes back first: the private one rereads the store through it.
        main->refreshAllObjects();
        context->performBlockAndWait([&] { context->refreshAllObjects(); });
    }
    return failure;
}

void OVMusicLocalStoreCoordinator::reportSaveFailure(const fnd::Error& error) {
    fnd::Log::error(kLogComponent, kSaveFailedText + error.localizedDescription());
    present(error);
}

void OVMusicLocalStoreCoordinator::migrateDatabaseIfNeeded() {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    fnd::Value done = defaults->object(OVMusicStoreFixUp::kDoneKey);
    if (done.isNull()) {
        defaults->setBool(OVMusicStoreFixUp::kDoneKey, false);
    }
    if (!OVMusicStoreFixUp::isDue(done, OVAppState::sharedAppState().launchType())) {
        return;
    }
    bool changed = false;
    fetchAllMediaSync([&](std::optional<Objects> media, std::optional<fnd::Error>) {
        if (!media) {
            return;
        }
        const fnd::Date now = fnd::Date::now();
        for (const Object& item : *media) {
            changed = OVMusicStoreFixUp::repair(*item, now) || changed;
        }
    });
    if (changed && saveContext()) {
        // Tried again at the next start.
        return;
    }
    defaults->setBool(OVMusicStoreFixUp::kDoneKey, true);
}

void OVMusicLocalStoreCoordinator::onStoreQueue(std::function<void(OVMusicLocalStoreCoordinator&)> body) {
    dispatchQueue_->async([weak = weak_from_this(), body = std::move(body)] {
        if (auto self = weak.lock()) {
            body(*self);
        }
    });
}

void OVMusicLocalStoreCoordinator::deliver(const Request& request, std::function<void()> deliver) {
    fnd::DispatchQueue::main()->async([request, deliver = std::move(deliver)] {
        if (request && request->isCancelled()) {
            return;
        }
        deliver();
    });
}
