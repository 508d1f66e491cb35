#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fnd {
class Timer;
}
namespace net {
class HttpSession;
class HttpTask;
struct HttpResponse;
} // namespace net

// Keeps the driver server information: which audio clients form one application in the per-application volume list
// ("AudioClientGroup") and which applications are known not to work with the product ("IncompatibleAppsList"). A copy
// ships among the resources (holding the volume list's Linux grouping rules); a newer one is fetched from the API
// server every 60 days and cached in the application-support folder.
//
// At start the newer of the cache and the resource copy is used: a download survives a relaunch, while a product
// update that ships newer rules replaces an older download. One refresh schedule runs at a time: another
// loadServerInfo (the director calls it on start and on resume) cancels the timers of the one before. Only https is
// fetched, the answer is capped and must be a JSON object whose known keys have their types; anything else changes
// nothing. Nothing about the computer is sent or logged.
//
// Main thread only. Own it in a std::shared_ptr (make_shared or shared()): answers arriving after it is gone are
// dropped.
class OVDriverServerController : public std::enable_shared_from_this<OVDriverServerController> {
public:
    static constexpr const char* kResourceName = "OVDriverServerInfo";
    static constexpr const char* kCacheFileName = "OVDriverServerInfo.plist";
    static constexpr const char* kServerInfoPath = "/orvo3dDriverServerControlInfo.json";
    static constexpr const char* kFetchDateKey = "OVDriverServerInfoFetchDate";
    static constexpr const char* kIncompatibleAppsListKey = "IncompatibleAppsList";
    static constexpr const char* kAudioClientGroupKey = "AudioClientGroup";
    // Seconds between downloads; test builds refresh every five minutes.
    static constexpr double kRefreshPeriod = 5184000.0;
    static constexpr double kTestBuildRefreshPeriod = 300.0;
    // The information is a few kilobytes; a larger answer is not ours.
    static constexpr int64_t kMaxResponseBytes = int64_t{1} << 20;

    // What the controller works with; every member may be left empty and then takes the default its comment gives.
    struct Links {
        // Scheme, host and port of the API server ("https://host:port"). Empty: the configured API server (the
        // development host in test builds). Anything but https is never fetched.
        std::string serverAddress;
        // PEM certificates trusted beside the system's store (a test's certificate authority).
        std::vector<std::string> additionalTrustAnchorsPem;
        // The resource copy. Empty: "data/OVDriverServerInfo.plist" of the main bundle's resources.
        std::string resourcePath;
        // Wall-clock now, for the fetch date. Empty: fnd::Date::now.
        std::function<fnd::Date()> now;
        // Localized names of the running applications. Empty: the workspace's list.
        std::function<std::vector<std::string>()> runningApplicationNames;
        // Seconds between downloads. 0: kRefreshPeriod, kTestBuildRefreshPeriod in test builds.
        double refreshPeriod = 0;
    };

    // The program's one controller, with default links; what the service finder answers.
    static std::shared_ptr<OVDriverServerController> shared();

    OVDriverServerController();
    explicit OVDriverServerController(Links links);
    ~OVDriverServerController();
    OVDriverServerController(const OVDriverServerController&) = delete;
    OVDriverServerController& operator=(const OVDriverServerController&) = delete;

    // Takes the newer of the cache and the resource copy as the information (installing the resource copy as the
    // cache when it is the newer one or the cache cannot be read), then starts the refresh schedule, replacing any
    // earlier one. A cache that cannot be used also forgets the fetch date, so a download comes at once.
    void loadServerInfo();

    // The current information; none before loadServerInfo or when neither copy could be read.
    const std::optional<fnd::Dictionary>& driverControlInfo() const { return driverControlInfo_; }
    // The "AudioClientGroup" array of the current information; an empty array when there is none.
    fnd::Value audioClientGroups() const;
    // The names of "IncompatibleAppsList", in list order, that some running application has as its localized name
    // (a name listed twice comes twice).
    std::vector<std::string> incompatibleRunningApps() const;

    // Timer actions: the first refresh (a download, then one every period) and every later one.
    void triggerListUpdateTask();
    void updateInfo();

    // Where the cache lives: $XDG_DATA_HOME/Orvo3D/OVDriverServerInfo.plist.
    std::string serverInfoCachePath() const;
    // Whether a download is under way, and how many refresh timers wait to fire (1 while a schedule runs), for
    // tests.
    bool isFetching() const { return fetching_; }
    int scheduledTimerCount() const;

    // The entries appended to every downloaded "AudioClientGroup", in order.
    static fnd::Array appendedAudioClientGroups();

    // What the program hands the per-application volume list as its grouping rules: the shared controller's
    // groups, read from the newer of the cache and the resource copy when nothing has loaded them yet (before the
    // director's start step, or when no driver lets it run).
    static std::function<fnd::Value()> audioClientGroupsSource();

private:
    struct Copies {
        std::optional<fnd::Dictionary> resource;
        std::optional<fnd::Dictionary> cache;
        bool useCache = false;
        const std::optional<fnd::Dictionary>& inForce() const { return useCache ? cache : resource; }
    };
    // Reads both copies and tells which one is in force; changes nothing.
    Copies readCopies() const;
    void scheduleServerInfoUpdates();
    void fetchServerInfo();
    void handleServerInfoResponse(const net::HttpResponse& response);
    void cancelTimers();
    double refreshPeriod() const;
    fnd::Date now() const;
    std::string resourcePath() const;
    std::string serverAddress() const;

    Links links_;
    std::optional<fnd::Dictionary> driverControlInfo_;
    std::shared_ptr<fnd::Timer> firstUpdateTimer_;
    std::shared_ptr<fnd::Timer> repeatingUpdateTimer_;
    std::unique_ptr<net::HttpSession> session_;
    std::shared_ptr<net::HttpTask> task_;
    bool fetching_ = false;
};
