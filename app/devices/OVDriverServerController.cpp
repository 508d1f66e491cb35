/*
 * Keeps a dictionary of driver rules in memory and refreshes it over https. Loading chooses
 * between the shipped property list and the cache file, then sets up the timers that start later
 * downloads. A download is checked, extended with a fixed set of entries, written to the cache and
 * read back before it replaces the rules in memory, from which the audio client groups and the
 * incompatible running programs are answered. Timers and the download's completion hold weak
 * pointers to the controller, so it has to be owned by a shared_ptr for them to reach it.
 */
#include "app/devices/OVDriverServerController.h"

#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/Date.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpSession.h"
#include "platform/system/RunningApplications.h"

#include <algorithm>
#include <string_view>
#include <sys/types.h>

namespace {

constexpr const char* kLogComponent = "devices";
// The cache is the download written as XML, which takes more room than the JSON it came as.
constexpr size_t kMaxInformationFileBytes = size_t{8} << 20;
constexpr double kRequestTimeout = 60.0;
// The cache is the user's own: nobody else reads it, whatever the umask would allow.
constexpr mode_t kCacheFileMode = 0600;

// A null string or an empty isGroup leaves its key out, which differs from storing false; Validate
// is written in either case. The Safari entry below therefore gets ClientBID, AppName, Validate
// true and IsGroup false, but no AppBID.
fnd::Value appendedEntry(const char* clientBID, const char* appName, const char* appBID, bool validate,
                         std::optional<bool> isGroup) {
    fnd::Value entry = fnd::Value::dictionary();
    if (clientBID) {
        entry.set("ClientBID", fnd::Value(clientBID));
    }
    if (appName) {
        entry.set("AppName", fnd::Value(appName));
    }
    if (appBID) {
        entry.set("AppBID", fnd::Value(appBID));
    }
    entry.set("Validate", fnd::Value(validate));
    if (isGroup) {
        entry.set("IsGroup", fnd::Value(*isGroup));
    }
    return entry;
}

// A property-list dictionary from a file we do not solely control; none when it is missing, too large, not a
// property list or not a dictionary.
std::optional<fnd::Dictionary> readInformationFile(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    fnd::Expected<fnd::Data> bytes = fnd::FileSystem::readPlacedFile(path, kMaxInformationFileBytes);
    if (!bytes) {
        return std::nullopt;
    }
    fnd::Expected<fnd::Value> value = fnd::PropertyList::decode(*bytes);
    if (!value || !value->isDictionary()) {
        return std::nullopt;
    }
    return *value->asDictionary();
}

// An empty array passes, because all_of holds when there is nothing to test; a value that is not
// an array fails.
bool isArrayOf(const fnd::Value& value, bool (fnd::Value::*isElement)() const) {
    const fnd::Array* array = value.asArray();
    return array &&
           std::all_of(array->begin(), array->end(), [&](const fnd::Value& element) { return (element.*isElement)(); });
}

// The keys this program reads must have their types; other keys travel along untouched.
bool hasExpectedTypes(const fnd::Value& information) {
    // An absent key passes, so a dictionary with neither key is accepted, while one wrongly typed
    // element under either key refuses the whole download.
    const fnd::Value* incompatible = information.find(OVDriverServerController::kIncompatibleAppsListKey);
    const fnd::Value* groups = information.find(OVDriverServerController::kAudioClientGroupKey);
    return (!incompatible || isArrayOf(*incompatible, &fnd::Value::isString)) &&
           (!groups || isArrayOf(*groups, &fnd::Value::isDictionary));
}

} // namespace

std::shared_ptr<OVDriverServerController> OVDriverServerController::shared() {
    // Never destroyed: a download under way must not meet a session torn down while the process exits.
    static const auto* controller =
        new std::shared_ptr<OVDriverServerController>(std::make_shared<OVDriverServerController>());
    return *controller;
}

OVDriverServerController::OVDriverServerController() = default;

// Members left empty in the links fall back to the program's own values where they are read, in
// the functions at the end.
OVDriverServerController::OVDriverServerController(Links links) : links_(std::move(links)) {}

OVDriverServerController::~OVDriverServerController() {
    // The run loop was handed these timers as well, so they are invalidated and not merely
    // released.
    cancelTimers();
    // The session's destruction cancels a download under way; its completion finds this object gone.
    session_.reset();
}

// These entries join a downloaded list before it is cached. The shipped copy is used as it stands,
// without them.
fnd::Array OVDriverServerController::appendedAudioClientGroups() {
    return {
        appendedEntry("com.apple.WebKit.GPU", "Safari", nullptr, true, false),
        appendedEntry(nullptr, nullptr, "com.lumentide.Orvo3D.Playdock", false, std::nullopt),
        appendedEntry(nullptr, nullptr, "com.lumentide.Orvo3DPlaydockHelper", false, std::nullopt),
        appendedEntry(nullptr, nullptr, "com.lumentide.Orvo3DSuitelyHelper", false, std::nullopt),
        appendedEntry(nullptr, nullptr, "com.lumentide.Orvo3DXASHelper", false, std::nullopt),
        appendedEntry(nullptr, nullptr, "com.lumentide.FramlyHelperDaemon", false, std::nullopt),
        appendedEntry(nullptr, nullptr, "com.lumentide.FramlyHelperDaemomXAS", false, std::nullopt),
        appendedEntry(nullptr, nullptr, "com.lumentide.Framly-suitely.FramlyHelperDaemon", false, std::nullopt),
        appendedEntry(nullptr, nullptr, "com.lumentide.FramlyHelperDaemonPlaydock", false, std::nullopt),
    };
}

// ---- Loading and the schedule.

std::function<fnd::Value()> OVDriverServerController::audioClientGroupsSource() {
    return [] {
        const std::shared_ptr<OVDriverServerController> controller = shared();
        // Rules can be asked for before loadServerInfo has run. This reads the files on demand but
        // starts no timer or download and writes no cache, and it leaves rules already in memory
        // alone.
        if (!controller->driverControlInfo_) {
            controller->driverControlInfo_ = controller->readCopies().inForce();
        }
        return controller->audioClientGroups();
    };
}

OVDriverServerController::Copies OVDriverServerController::readCopies() const {
    Copies copies;
    const std::string resource = resourcePath();
    const std::string cache = serverInfoCachePath();
    copies.resource = readInformationFile(resource);
    copies.cache = readInformationFile(cache);
    // The cache is either an earlier download or an earlier resource copy: it stays unless this program ships a
    // copy written after it (an update with newer rules).
    copies.useCache = copies.cache.has_value();
    if (copies.useCache && copies.resource) {
        const fnd::Expected<fnd::Date> resourceDate = fnd::FileSystem::modificationDate(resource);
        const fnd::Expected<fnd::Date> cacheDate = fnd::FileSystem::modificationDate(cache);
        // With both copies readable, the later modification date decides, and a tie keeps the
        // cache. A cache written at 10:00 beats a resource dated 09:00 but loses to one dated
        // 11:00. If the resource's date cannot be read the cache stays; if just the cache's date
        // is unreadable the resource wins.
        copies.useCache = !resourceDate || (cacheDate && *cacheDate >= *resourceDate);
    }
    return copies;
}

void OVDriverServerController::loadServerInfo() {
    // Stopping the old timers first lets this be called again without leaving two schedules
    // running.
    cancelTimers();
    const Copies copies = readCopies();
    if (!copies.resource) {
        fnd::Log::error(kLogComponent, "the driver server information is missing from the resources");
    }
    driverControlInfo_ = copies.inForce();
    if (!copies.useCache) {
        // A cache that is merely older than the resource keeps its fetch date, so replacing it
        // does not bring the next download forward.
        if (!copies.cache) {
            // Whatever was downloaded is gone: fetch it again now rather than at the end of its period.
            fnd::UserDefaults::standardUserDefaults()->removeObject(kFetchDateKey);
        }
        if (copies.resource) {
            OVDefaults::sharedDefaults()->applicationSupportFolder();
            // The resource's bytes are copied as they are, not encoded again. The new file's
            // modification date is normally later than the resource's, so the next start settles
            // on the cache.
            const fnd::Expected<fnd::Data> bytes =
                fnd::FileSystem::readPlacedFile(resourcePath(), kMaxInformationFileBytes);
            // Without a copy in the cache the information in memory is the same; the next download writes it.
            if (!bytes || !fnd::FileSystem::writeAtomically(serverInfoCachePath(), *bytes, kCacheFileMode)) {
                fnd::Log::info(kLogComponent, "the driver server information cache could not be written");
            }
        }
    }
    // Comes last because it reads the fetch date that may just have been removed.
    scheduleServerInfoUpdates();
}

void OVDriverServerController::scheduleServerInfoUpdates() {
    const double period = refreshPeriod();
    const std::optional<fnd::Date> fetchDate = fnd::UserDefaults::standardUserDefaults()->dateForKey(kFetchDateKey);
    // A fetch date in the future (the clock was set back) counts as just now, so the wait never exceeds a period.
    const double elapsed = fetchDate ? std::max(0.0, now().timeIntervalSince(*fetchDate)) : 0.0;
    // With a period of 100 and a fetch 30 ago, the wait is 70. With a fetch 130 ago, a download
    // starts now and the wait is 100. Without a date, elapsed is 0, so the missing date has to be
    // tested separately below to force the download.
    double delay = period - elapsed;
    if (!fetchDate || elapsed >= period) {
        fetchServerInfo();
        // The download just started is this period's: the next one is a whole period away.
        delay = period;
    }
    const std::weak_ptr<OVDriverServerController> weak = weak_from_this();
    // This timer fires once, to line up with the end of the current period; its action sets up the
    // repeating one.
    firstUpdateTimer_ = fnd::Timer::make(std::max(0.0, delay), false, [weak](fnd::Timer&) {
        if (const auto self = weak.lock()) {
            self->triggerListUpdateTask();
        }
    });
    fnd::RunLoop::main().addTimer(firstUpdateTimer_, fnd::kRunLoopCommonModes);
}

// From here on the downloads follow the repeating timer and no longer the stored fetch date, so a
// failed one is tried again a full period later unless the information is loaded anew.
void OVDriverServerController::triggerListUpdateTask() {
    fetchServerInfo();
    // The previous timer is stopped before it is replaced, so a second call still leaves a single
    // repeating timer.
    if (repeatingUpdateTimer_) {
        repeatingUpdateTimer_->invalidate();
    }
    const std::weak_ptr<OVDriverServerController> weak = weak_from_this();
    repeatingUpdateTimer_ = fnd::Timer::make(refreshPeriod(), true, [weak](fnd::Timer&) {
        if (const auto self = weak.lock()) {
            self->updateInfo();
        }
    });
    fnd::RunLoop::main().addTimer(repeatingUpdateTimer_, fnd::kRunLoopCommonModes);
}

void OVDriverServerController::updateInfo() {
    fetchServerInfo();
}

void OVDriverServerController::cancelTimers() {
    // The list holds the addresses of the members, so reset() empties the members themselves; a
    // list of shared_ptr copies would leave them set.
    for (std::shared_ptr<fnd::Timer>* timer : {&firstUpdateTimer_, &repeatingUpdateTimer_}) {
        if (*timer) {
            (*timer)->invalidate();
            timer->reset();
        }
    }
}

int OVDriverServerController::scheduledTimerCount() const {
    int count = 0;
    for (const std::shared_ptr<fnd::Timer>& timer : {firstUpdateTimer_, repeatingUpdateTimer_}) {
        // A timer that is still held but no longer valid is not counted, so the answer lies
        // between 0 and 2.
        count += timer && timer->isValid() ? 1 : 0;
    }
    return count;
}

// ---- The download.

void OVDriverServerController::fetchServerInfo() {
    // One download at a time: a second one would fetch the same answer.
    if (fetching_) {
        return;
    }
    // The address is checked before any state changes, so a refused one leaves fetching_ false and
    // the next timer is free to try again.
    const std::optional<fnd::Url> url = fnd::Url::parse(serverAddress() + kServerInfoPath);
    if (!url || url->scheme() != "https") {
        fnd::Log::error(kLogComponent, "the driver server information is only fetched over https");
        return;
    }
    // The session is made for the first download and reused afterwards, so the trust anchors in
    // the links are taken once, at that moment.
    if (!session_) {
        net::HttpSessionConfiguration configuration;
        configuration.connectTimeout = kRequestTimeout;
        configuration.timeout = kRequestTimeout;
        configuration.maxResponseBytes = kMaxResponseBytes;
        configuration.additionalTrustAnchorsPem = links_.additionalTrustAnchorsPem;
        session_ = std::make_unique<net::HttpSession>(std::move(configuration));
    }
    net::HttpRequest request = net::HttpRequest::get(*url);
    request.maxResponseBytes = kMaxResponseBytes;
    // Set before the task is created, so that the completion's clearing of it comes afterwards.
    fetching_ = true;
    const std::weak_ptr<OVDriverServerController> weak = weak_from_this();
    task_ = session_->dataTask(std::move(request), [weak](const net::HttpResponse& response) {
        if (const auto self = weak.lock()) {
            // The flag and the task are cleared before the answer is examined, so none of the
            // early returns in the handler can block later downloads.
            self->fetching_ = false;
            self->task_.reset();
            self->handleServerInfoResponse(response);
        }
    });
}

// Each early return leaves both the rules in memory and the fetch date as they were, so a bad
// answer never displaces rules already in use.
void OVDriverServerController::handleServerInfoResponse(const net::HttpResponse& response) {
    if (response.error) {
        fnd::Log::writef(fnd::LogLevel::Info, kLogComponent, "driver server information not fetched: error %lld",
                         static_cast<long long>(response.error->code()));
        return;
    }
    // A redirect may have left https; such an answer is not trusted.
    if (response.statusCode != 200 || response.url.scheme() != "https" ||
        response.body.size() > static_cast<size_t>(kMaxResponseBytes)) {
        fnd::Log::writef(fnd::LogLevel::Info, kLogComponent, "driver server information refused: status %d",
                         response.statusCode);
        return;
    }
    fnd::Expected<fnd::Value> parsed = fnd::Json::parse(response.body);
    if (!parsed || !parsed->isDictionary() || !hasExpectedTypes(*parsed)) {
        fnd::Log::info(kLogComponent, "driver server information refused: not the expected JSON object");
        return;
    }
    fnd::Value information = std::move(*parsed);
    fnd::Dictionary& entries = *information.asDictionary();
    // The type check above guarantees an array here, so push_back is valid. Three downloaded
    // groups become twelve with the nine added; an answer without this key gets none of them. The
    // entries are changed in place, so the encoding below includes them.
    if (const auto groups = entries.find(kAudioClientGroupKey); groups != entries.end()) {
        for (fnd::Value& entry : appendedAudioClientGroups()) {
            groups->second.push_back(std::move(entry));
        }
    }
    // Passing the type check does not guarantee success here: keys this program does not read may
    // hold a JSON null, which property lists cannot express.
    fnd::Expected<fnd::Data> encoded = fnd::PropertyList::encode(information, fnd::PropertyList::Format::Xml);
    if (!encoded) {
        fnd::Log::info(kLogComponent, "driver server information refused: it has no property-list form");
        return;
    }
    OVDefaults::sharedDefaults()->applicationSupportFolder();
    const std::string cache = serverInfoCachePath();
    if (!fnd::FileSystem::writeAtomically(cache, *encoded, kCacheFileMode)) {
        fnd::Log::info(kLogComponent, "the driver server information cache could not be written");
        return;
    }
    // Memory takes what the file now holds, under the same size limit a later start applies. If it
    // cannot be read back, the old rules stay and no fetch date is stored.
    std::optional<fnd::Dictionary> stored = readInformationFile(cache);
    if (!stored) {
        return;
    }
    driverControlInfo_ = std::move(stored);
    // The date is the last step, so a download that did not reach the cache is tried again at the next chance.
    fnd::UserDefaults::standardUserDefaults()->setDate(kFetchDateKey, now());
}

// ---- Answers.

fnd::Value OVDriverServerController::audioClientGroups() const {
    // The answer is an empty array when nothing is loaded, the key is missing or its value is not
    // an array. The elements are not checked: a copy read from a file has not been through
    // hasExpectedTypes, so callers must not assume dictionaries.
    if (driverControlInfo_) {
        const auto found = driverControlInfo_->find(kAudioClientGroupKey);
        if (found != driverControlInfo_->end() && found->second.isArray()) {
            return found->second;
        }
    }
    return fnd::Value::array();
}

std::vector<std::string> OVDriverServerController::incompatibleRunningApps() const {
    std::vector<std::string> result;
    if (!driverControlInfo_) {
        return result;
    }
    const auto found = driverControlInfo_->find(kIncompatibleAppsListKey);
    // The type is tested again because copies read from files skip the download's check; one
    // element that is not a string makes the whole list count as empty.
    if (found == driverControlInfo_->end() || !isArrayOf(found->second, &fnd::Value::isString)) {
        return result;
    }
    std::vector<std::string> running;
    if (links_.runningApplicationNames) {
        running = links_.runningApplicationNames();
    } else {
        for (const sys::RunningApplication& application : sys::RunningApplications().applications()) {
            running.push_back(application.localizedName);
        }
    }
    // Names must match exactly, and the result follows the order of the rules. With A, B, C listed
    // and C, A, A running, the result is A, C: a program running twice is reported once.
    for (const fnd::Value& name : *found->second.asArray()) {
        if (std::find(running.begin(), running.end(), name.stringValue()) != running.end()) {
            result.push_back(name.stringValue());
        }
    }
    return result;
}

std::string OVDriverServerController::serverInfoCachePath() const {
    return OVDefaults::sharedDefaults()->applicationSupportFolder() + "/" + kCacheFileName;
}

// ---- Links.

double OVDriverServerController::refreshPeriod() const {
    // Zero or a negative period in the links means no override, which keeps the timers from being
    // given such an interval.
    if (links_.refreshPeriod > 0) {
        return links_.refreshPeriod;
    }
    return OVConfig::isTestBuild() ? kTestBuildRefreshPeriod : kRefreshPeriod;
}

fnd::Date OVDriverServerController::now() const {
    return links_.now ? links_.now() : fnd::Date::now();
}

std::string OVDriverServerController::resourcePath() const {
    if (!links_.resourcePath.empty()) {
        return links_.resourcePath;
    }
    const auto bundle = fnd::Bundle::main();
    // An empty path is a valid answer: readInformationFile turns it into a missing copy, and
    // loading goes on with the cache if there is one.
    if (!bundle) {
        return {};
    }
    return bundle->pathForResource(kResourceName, "plist", "data").value_or(std::string());
}

std::string OVDriverServerController::serverAddress() const {
    if (!links_.serverAddress.empty()) {
        return links_.serverAddress;
    }
    // The API server the build is configured for, as its endpoints name it.
    const std::optional<fnd::Url> endpoint = fnd::Url::parse(OVConfig::launchTrackURL());
    if (!endpoint || !endpoint->host()) {
        return {};
    }
    // Keeps the scheme, host and any explicit port of the endpoint and drops its path and query,
    // since the caller appends its own path. The host stays percent-encoded because the result is
    // parsed as a URL again.
    std::string address = endpoint->scheme() + "://" + *endpoint->percentEncodedHost();
    if (endpoint->port()) {
        address += ":" + std::to_string(*endpoint->port());
    }
    return address;
}
