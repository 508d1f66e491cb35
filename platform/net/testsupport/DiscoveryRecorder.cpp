/*
 * Turns delegate callbacks into text lines in the order they arrive, and keeps the services that
 * browsers report as found or removed. Taking the lines empties only them; the two service lists
 * keep growing for the recorder's life. Nothing is locked, so callbacks and reads belong on one
 * thread.
 */
#include "platform/net/testsupport/DiscoveryRecorder.h"

#include "platform/net/NetService.h"

namespace net::test {

namespace {

std::string number(DiscoveryError error) {
    return std::to_string(code(error));
}

} // namespace

void DiscoveryRecorder::netServiceDidPublish(NetService& service) {
    lines_.push_back("published " + service.name());
}

// The service is left out of the line, so two services failing with the same error give equal
// lines.
void DiscoveryRecorder::netServiceDidNotPublish(NetService& /*service*/, DiscoveryError error) {
    lines_.push_back("not published " + number(error));
}

void DiscoveryRecorder::netServiceDidStop(NetService& service) {
    lines_.push_back("stopped " + service.name());
}

void DiscoveryRecorder::netServiceDidResolveAddress(NetService& service) {
    std::string line = "resolved " + service.name() + " at";
    for (const std::string& address : service.addresses()) {
        line += " " + address;
    }
    lines_.push_back(line + " port " + std::to_string(service.port()));
}

void DiscoveryRecorder::netServiceDidNotResolve(NetService& /*service*/, DiscoveryError error) {
    lines_.push_back("not resolved " + number(error));
}

void DiscoveryRecorder::netServiceBrowserWillSearch(NetServiceBrowser& /*browser*/) {
    lines_.push_back("searching");
}

void DiscoveryRecorder::netServiceBrowserDidStopSearch(NetServiceBrowser& /*browser*/) {
    lines_.push_back("search stopped");
}

void DiscoveryRecorder::netServiceBrowserDidNotSearch(NetServiceBrowser& /*browser*/, DiscoveryError error) {
    lines_.push_back("not searching " + number(error));
}

void DiscoveryRecorder::netServiceBrowserDidFindService(NetServiceBrowser& /*browser*/,
                                                        const std::shared_ptr<NetService>& service, bool moreComing) {
    found_.push_back(service);
    lines_.push_back("found " + service->name() + (moreComing ? " more" : ""));
}

// The shared pointer keeps the service alive after its removal, so a test can still inspect it.
void DiscoveryRecorder::netServiceBrowserDidRemoveService(NetServiceBrowser& /*browser*/,
                                                          const std::shared_ptr<NetService>& service, bool moreComing) {
    removed_.push_back(service);
    lines_.push_back("removed " + service->name() + (moreComing ? " more" : ""));
}

// The swap leaves lines_ empty, so the next call returns only what was reported since.
std::vector<std::string> DiscoveryRecorder::take() {
    std::vector<std::string> result;
    result.swap(lines_);
    return result;
}

} // namespace net::test
