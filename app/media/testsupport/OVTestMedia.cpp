#include "app/media/testsupport/OVTestMedia.h"

namespace media::test {

OVTestMedia::OVTestMedia(std::string identifier, std::string name)
    : identifier_(std::move(identifier)), name_(std::move(name)) {}

void OVTestMedia::requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) {
    completion(artwork_);
}

void OVTestMedia::requestAvailability(std::function<void(bool)> completion) {
    completion(true);
}

void OVTestMedia::requestPlayURL(std::function<void(std::optional<fnd::Url>)> completion) {
    completion(playURL_);
}

void OVTestMedia::requestDuration(std::function<void(double)> completion) {
    completion(duration_);
}

} // namespace media::test
