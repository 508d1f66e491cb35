/*
 * Writes two kinds of playback state through the coordinator's private context: the record list of
 * a queue collection, and the play count and date kept for a media identifier. The queue write is
 * finished on the caller's thread before the method returns, and just its completion is posted to
 * the main queue. A play is handed to the store queue instead, where both lookups and all changes
 * share one private block and the save follows that block.
 */
#include "app/media/OVMusicLocalStoreCoordinator.h"

#include "app/media/OVMusicStoreModel.h"
#include "app/media/OVMusicStoreWriting.h"
#include "app/media/OVOrderList.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"

#include <algorithm>
#include <limits>

namespace {

using Model = OVMusicStoreModel;
using Writing = OVMusicStoreWriting;
using Object = OVMusicLocalStoreCoordinator::Object;

constexpr const char* kLogComponent = "OVMusicLocalStoreCoordinator";
constexpr const char* kFetchFailedText = "Failed to fetch Medias: ";
// The stored count is a 16-bit value.
constexpr int64_t kMaximumPlayCount = std::numeric_limits<int16_t>::max();

} // namespace

void OVMusicLocalStoreCoordinator::addMediaItemsToQueueCollection(
    const std::shared_ptr<OVDataStoreItemCollection>& list, const std::vector<OVMixedSourceRecord>& records,
    const std::function<void()>& completion) {
    const std::string identifier = list ? list->identifier() : std::string();
    // Archiving is done before the lookup, which keeps the private block short. When there is no
    // archive, or the collection is not found, the block changes nothing, yet the save and the
    // completion below still run.
    std::optional<fnd::Data> archive = OVOrderList::archive(records);
    // The private context's own lookup: the caller (the main thread at program end) waits for one short block.
    fetchCollectionSync(identifier, [&](Object collection, std::optional<fnd::Error>) {
        if (collection && archive) {
            collection->setValue(Model::kOrderList, fnd::Value(std::move(*archive)));
        }
    });
    saveContext();
    if (completion) {
        fnd::DispatchQueue::main()->async(completion);
    }
}

void OVMusicLocalStoreCoordinator::recordPlay(const std::shared_ptr<OVDataStoreItem>& item) {
    if (!item) {
        return;
    }
    // The queued work carries a copy of the identifier, so it does not depend on the item.
    onStoreQueue([identifier = item->identifier()](OVMusicLocalStoreCoordinator& self) {
        auto context = self.privateObjectContext();
        bool counted = false;
        context->performBlockAndWait([&] {
            fnd::Expected<Object> found = Writing::fetchOne(*context, Model::kPlayDateEntity, identifier);
            if (!found) {
                // One play goes uncounted; the player goes on.
                fnd::Log::error(kLogComponent, kFetchFailedText + found.error().localizedDescription());
                return;
            }
            Object record = *found;
            if (!record) {
                record = context->insertNewObject(Model::kPlayDateEntity);
                if (!record) {
                    return;
                }
                record->setValue(Model::kIdentifier, fnd::Value(identifier));
                // Starting at 0 lets a new record go through the same increment as an existing
                // one.
                record->setValue(Model::kPlayCount, fnd::Value(int64_t{0}));
            }
            const int64_t count = record->value(Model::kPlayCount).intValue();
            // A first play turns 0 into 1. At the ceiling, 32767 + 1 = 32768 is clamped back to
            // 32767, so the result still fits the stored 16 bits; the sum itself is made in 64
            // bits and does not wrap.
            record->setValue(Model::kPlayCount, fnd::Value(std::clamp<int64_t>(count + 1, 1, kMaximumPlayCount)));
            record->setValue(Model::kPlayDate, fnd::Value(fnd::Date::now()));
            // Set before the media lookup, so the play is still saved when that lookup fails or
            // finds no media for the identifier.
            counted = true;
            // Linked in the same save as the record, so no crash can leave a record that no view shows; a record
            // left unlinked by an earlier version is linked now.
            fnd::Expected<Object> media = Writing::fetchOne(*context, Model::kMediaEntity, identifier);
            if (!media) {
                fnd::Log::error(kLogComponent, kFetchFailedText + media.error().localizedDescription());
            } else if (*media && (*media)->object(Model::kPlayedOn) != record) {
                (*media)->setObject(Model::kPlayedOn, record);
            }
        });
        if (counted) {
            self.saveContext();
        }
    });
}
