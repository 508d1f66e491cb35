/*
 * Turns the start, end and cancelling of a library load into calls on a weakly held delegate. For
 * a children load, loadChildren stores the token from makeLoadRequest and finishLoad drops it. A
 * root load uses no token and ends in finishRootLoad, which passes a null item. Both endings stop
 * the progress first and then report an error, the items or the placeholder.
 */
#include "app/browser/OVMusicLibraryVM.h"

#include <cstdio>

void OVMusicLibraryVM::resetItemState(const OVLibraryItem& item) {
    // Each call finds the delegate afresh: a browser going away halfway only loses the calls after it.
    if (auto target = delegate()) {
        target->hideEmptyPlaceholder(item);
    }
    if (auto target = delegate()) {
        target->hideError(item);
    }
    if (auto target = delegate()) {
        target->clearColumn(item);
    }
    // Hiding comes after clearing because a column's base clear() unhides its focus view.
    if (auto target = delegate()) {
        target->setColumnHeaderHidden(true, item);
    }
    if (auto target = delegate()) {
        target->didEndLoading(item);
    }
}

void OVMusicLibraryVM::selectItem(const OVLibraryItem& item) {
    if (auto target = delegate()) {
        target->showChildren(item);
    }
}

void OVMusicLibraryVM::reset() {
    // The copy keeps the token alive if an override of cancelLoadRequest replaces the stored one.
    // It may be null, as there is no check here.
    LoadRequest token = loadRequest_;
    cancelLoadRequest(token);
}

void OVMusicLibraryVM::finishRootLoad(std::optional<OVLibraryItems> items, std::optional<fnd::Error> error) {
    if (auto target = delegate()) {
        target->didEndLoading(nullptr);
    }
    auto target = delegate();
    if (!target) {
        return;
    }
    // A root list that did not come is always worth saying, even when it was cancelled.
    if (error) {
        target->didFailLoading(*error, nullptr);
    } else if (items && !items->empty()) {
        target->didLoadItems(*items, nullptr);
    } else {
        // Reached for a missing list as well as an empty one.
        target->showEmptyPlaceholder(nullptr);
    }
}

void OVMusicLibraryVM::loadChildren(const OVLibraryItem& parent) {
    if (!parent) {
        std::printf("%s\n", kParentMissingLine);
        std::fflush(stdout);
        return;
    }
    // The field keeps the previous token until makeLoadRequest returns, so a beginLoad made inside
    // it cancels the earlier load. finishLoad belongs after that return, since it clears what this
    // line sets.
    loadRequest_ = makeLoadRequest(parent);
}

void OVMusicLibraryVM::beginLoad(const OVLibraryItem& item) {
    if (loadRequest_) {
        cancelLoadRequest(loadRequest_);
    }
    if (auto target = delegate()) {
        target->didBeginLoading(item);
    }
}

void OVMusicLibraryVM::finishLoad(std::optional<OVLibraryItems> items, const OVLibraryItem& item,
                                  std::optional<fnd::Error> error) {
    // Cleared before the delegate is told, so a load started in response finds no finished token
    // to cancel and keeps its own.
    loadRequest_.reset();
    if (auto target = delegate()) {
        target->didEndLoading(item);
    }
    if (auto target = delegate()) {
        target->reloadItem(item);
    }
    // Tested after progress has ended, so a cancelled load still loses its indicator. Domain and
    // code must both match: -999 from another domain is reported as a failure.
    if (error && error->domain() == kURLErrorDomain && error->code() == kURLErrorCancelled) {
        return;
    }
    auto target = delegate();
    if (!target) {
        return;
    }
    if (error) {
        target->didFailLoading(*error, item);
    } else if (items && !items->empty()) {
        target->didLoadItems(*items, item);
    } else {
        target->showEmptyPlaceholder(item);
    }
}
