/*
 * Loads what a collection contains, choosing the source from its own fields. Stations come as a
 * first page from the service, by link or by tag. Sub-collections come either from the service,
 * through the context's network completion, or from a bundled JSON list, which is handed to the
 * context's receiver before the call returns.
 */
#include "app/radio/RadioCollection.h"

#include "app/radio/Collections.h"
#include "app/radio/OVRadioDataStoreItemType.h"
#include "app/radio/OVRadioItemCollection.h"
#include "app/radio/RadioCollectionLoadContext.h"
#include "app/radio/RadioResourceFile.h"
#include "app/radio/RadiolineRequests.h"
#include "app/radio/Radios.h"
#include "app/radio/RadiosFetch.h"

namespace {
constexpr std::string_view kFilePrefix = "file";
constexpr const char* kCollectionListName = "Collection";

// "file/lists/genres" gives "genres"; a permalink without a slash is returned whole, and one
// ending in a slash gives an empty name.
std::string lastPathComponent(const std::string& permalink) {
    size_t slash = permalink.rfind('/');
    return slash == std::string::npos ? permalink : permalink.substr(slash + 1);
}
} // namespace

std::shared_ptr<net::HttpTask> RadioCollection::fetchRadios(RadiosCompletion completion) {
    // A collection without a search name lists what sits under its link; one with a search name is a tag whose
    // value is the permalink (the service indexes tags by permalink, not by the shown name).
    RadiosRequestType choice = searchName_.empty() ? RadiosRequestType::radiosWithLink(permalink_)
                                                   : RadiosRequestType::radiosWith(std::nullopt, std::nullopt,
                                                                                   permalink_, RadiosOjectType::radio);
    currentRequest = RadiosFetch::firstPage(std::move(choice), RadiosFetch::kStationPageSize, std::move(completion));
    return currentRequest;
}

std::shared_ptr<net::HttpTask> RadioCollection::loadContent(const RadioCollectionLoadContext& context) {
    // The test is on the leading four letters alone, with no separator required after them.
    if (!permalink_.starts_with(kFilePrefix)) {
        // Copied out because the answer may come after the caller's context is gone; the lambda
        // must not refer to it.
        auto completion = context.networkCompletion;
        RadiolineRequests request = RadiolineRequests::general(permalink_, RadiolineObjectClass::of<Collections>());
        currentRequest = request.performRequest(
            [completion](std::shared_ptr<RadiolineObject> record, std::optional<fnd::Error> error) {
                if (completion) {
                    completion(std::dynamic_pointer_cast<Collections>(record), std::move(error));
                }
            });
        return currentRequest;
    }

    fnd::Expected<fnd::Value> json = RadioResourceFile::readJson(lastPathComponent(permalink_));
    // The context holds the receiver weakly, so it may be gone by now. Each use below checks for
    // that, while `clearRadioCollections` runs regardless.
    std::shared_ptr<OVRadioLoadReceiver> receiver = context.receiver.lock();
    if (!json) {
        // Said, not left open: the column would otherwise wait for this load forever.
        if (receiver) {
            receiver->finishLoad(std::nullopt, context.parent, json.error());
            receiver->setActiveCollection(nullptr);
        }
        if (context.clearRadioCollections) {
            context.clearRadioCollections();
        }
        return nullptr;
    }

    auto collection = OVRadioItemCollection::initWithName(Collections::make(json.value()), kCollectionListName,
                                                          OVRadioDataStoreItemType::OVRadioDataStoreItemTypeExplore);
    // Asked for only after the file is read, so the comparison uses the load pending at that
    // moment. Without a `pendingHolder` nothing counts as pending, and the items are delivered.
    std::shared_ptr<OVRadioRequest> pending = context.pendingHolder ? context.pendingHolder() : nullptr;
    // Items of a load that was cancelled or replaced by another are not delivered.
    if (receiver && OVRadioRequest::isCurrent(context.holder, pending)) {
        receiver->finishLoad(collection->addItems(), context.parent, std::nullopt);
    }
    if (receiver) {
        receiver->setActiveCollection(collection);
    }
    if (context.clearRadioCollections) {
        context.clearRadioCollections();
    }
    // Nothing was sent, so there is no handle to cancel; `currentRequest` is left as it was.
    return nullptr;
}
