/*
 * Answers a media item's requests with fixed values: no artwork, available, a duration of 0 and a
 * URL built from the identifier. The play URL alone is counted and can be answered from another
 * thread.
 */
#include "app/media/testsupport/MediaTestItem.h"

#include <thread>

namespace media::test {

// The name falls back to the member identifier_, filled first by declaration order; the parameter
// has been moved from by then.
MediaTestItem::MediaTestItem(std::string identifier, std::string name, OVMusicDataStoreType source)
    : identifier_(std::move(identifier)), name_(name.empty() ? identifier_ : std::move(name)), source_(source) {}

std::shared_ptr<MediaTestItem> MediaTestItem::make(std::string identifier, std::string name) {
    return std::make_shared<MediaTestItem>(std::move(identifier), std::move(name));
}

std::string MediaTestItem::playUrlFor(const std::string& identifier) {
    return "file:///music/" + identifier + ".mp3";
}

void MediaTestItem::requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) {
    completion(nullptr);
}

void MediaTestItem::requestAvailability(std::function<void(bool)> completion) {
    completion(true);
}

void MediaTestItem::requestPlayURL(std::function<void(std::optional<fnd::Url>)> completion) {
    ++playUrlRequests_;
    std::optional<fnd::Url> url = fnd::Url::parse(playUrlFor(identifier_));
    if (answer_ == Answer::AtOnce) {
        completion(url);
        return;
    }
    // The thread owns its callback and URL, so the item may be destroyed before the answer
    // arrives.
    std::thread([completion = std::move(completion), url] { completion(url); }).detach();
}

void MediaTestItem::requestDuration(std::function<void(double)> completion) {
    completion(0);
}

} // namespace media::test
