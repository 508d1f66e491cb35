/*
 * Answers a media item's requests from values the test has set, with the play URL given on the
 * calling thread or on a detached one. The two constructors differ in one rule: only the one
 * taking an identifier derives a play URL.
 */
#include "app/media/testsupport/OVTestMedia.h"

#include "platform/foundation/Url.h"

#include <thread>

namespace media::test {

OVTestMedia::OVTestMedia() : identifier_("1"), name_("test") {}

OVTestMedia::OVTestMedia(std::string identifier, std::string name)
    : identifier_(std::move(identifier)), name_(name.empty() ? identifier_ : std::move(name)),
      playURL_(fnd::Url::parse(playUrlFor(identifier_))) {}

std::shared_ptr<OVTestMedia> OVTestMedia::make(std::string identifier, std::string name) {
    return std::make_shared<OVTestMedia>(std::move(identifier), std::move(name));
}

std::string OVTestMedia::playUrlFor(const std::string& identifier) {
    return "file:///music/" + identifier + ".mp3";
}

bool OVTestMedia::isEqual(const std::shared_ptr<OVDataStoreItem>& other) const {
    // The cast serves as a type and null test, so a null other is rejected before it is
    // dereferenced.
    return std::dynamic_pointer_cast<OVMediaItem>(other) && other->identifier() == identifier_;
}

void OVTestMedia::requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) {
    completion(artwork_);
}

void OVTestMedia::requestAvailability(std::function<void(bool)> completion) {
    completion(true);
}

void OVTestMedia::requestPlayURL(std::function<void(std::optional<fnd::Url>)> completion) {
    ++playUrlRequests_;
    if (answer_ == Answer::AtOnce) {
        completion(playURL_);
        return;
    }
    // Copies the URL now, so a later setPlayURL does not alter this answer.
    std::thread([completion = std::move(completion), url = playURL_] { completion(url); }).detach();
}

void OVTestMedia::requestDuration(std::function<void(double)> completion) {
    completion(duration_);
}

} // namespace media::test
