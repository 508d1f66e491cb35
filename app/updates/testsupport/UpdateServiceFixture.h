#pragma once

#include "app/updates/OVUpdateHandler.h"

#include "frameworks/communicator/testsupport/RequestRecorder.h"
#include "platform/system/testsupport/FakePrivilegedRunner.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace updates::test {

// Services the main run loop until the condition holds, at most `limitSeconds` of real time. It polls, because under
// a manual clock a waiting run loop never wakes.
bool pumpUntil(const std::function<bool()>& condition, double limitSeconds = 60);

// What is wrong with an offer of the update service, if anything.
struct UpdateOffer {
    bool withHash = true;
    bool wrongHash = false;
    bool plainHttpAddress = false;
    // Empty: the offered version.
    std::string archiveVersion = {};
    std::string archiveIdentifier = "com.lumentide.Orvo3D";
    // A further file in the archive, outside what the product may install when set.
    std::string extraEntry = {};
};

// The update service on loopback TLS (a test authority the handler trusts) and an installed product on a temporary
// prefix, changed only through the tests' build of the privileged helper: the check answers as scripted, and an
// offer serves a freshly built archive of the product at a higher version with its hash.
class UpdateServiceFixture {
public:
    static constexpr const char* kCheckPath = "/v1/native/queryupdate/";
    static constexpr const char* kDownloadPath = "/downloads/orvo3d-update.tar.gz";
    static constexpr const char* kIdentifier = "com.lumentide.Orvo3D";

    struct CheckAnswer {
        int status = 200;
        std::string body;
    };

    using Offer = UpdateOffer;

    // Each entry of the tree by its path under the prefix: "file:<contents>", "link:<target>" or "folder".
    using Snapshot = std::map<std::string, std::string>;

    UpdateServiceFixture();
    ~UpdateServiceFixture();
    UpdateServiceFixture(const UpdateServiceFixture&) = delete;
    UpdateServiceFixture& operator=(const UpdateServiceFixture&) = delete;

    // The product at `version` with its deployment file.
    void writeInstalledTree(const std::string& version);
    // For a handler of the product in the prefix, at the service, with the helper's test runner.
    OVUpdateHandler::Configuration configuration(std::function<bool()> isCheckEnabled) const;

    void answerCheck(const CheckAnswer& answer);
    // The service offers `version`, served as an archive built now.
    void offer(const std::string& version, const Offer& offer = {});
    void holdChecks();
    void holdDownloads();
    void releaseChecks();
    void releaseDownloads();

    size_t checkCount() const;
    size_t downloadCount() const;
    std::vector<comm::test::RequestRecorder::Recorded> checks() const;

    const std::string& prefix() const { return prefix_; }
    std::string downloadFolder() const { return root_ + "/downloads"; }
    bool downloadFolderIsEmpty() const;
    const std::shared_ptr<sys::test::FakePrivilegedRunner>& runner() const { return runner_; }
    // A file under the prefix; empty when it cannot be read.
    std::string read(const std::string& relative) const;
    Snapshot snapshot() const;
    // What the service was asked and the helper run with, for a failure's message.
    std::string logs() const;

private:
    std::string root_;
    std::string prefix_;
    std::shared_ptr<sys::test::FakePrivilegedRunner> runner_;
    std::unique_ptr<comm::test::RequestRecorder> server_;
    size_t offers_ = 0;
};

} // namespace updates::test
