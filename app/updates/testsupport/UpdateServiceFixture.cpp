/*
 * Sets up a self-contained world for updater tests: an installed product under a temporary prefix,
 * an HTTPS recorder that answers the check and the download, and a fake privileged runner rooted
 * in the same folder. A test can write the installed tree, script an answer with offer or
 * answerCheck, build a handler from configuration and pump the main run loop until its condition
 * holds. The installed tree and the served archive share three paths but differ in contents, so
 * read and snapshot show whether an update has been put in place. The server and the runner keep
 * records of what reached them, which logs turns into text.
 */
#include "app/updates/testsupport/UpdateServiceFixture.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/RunLoop.h"
#include "platform/security/Digest.h"
#include "platform/system/testsupport/TestArchive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace updates::test {

namespace {

namespace fs = std::filesystem;

// The one version goes under both version keys. The values are pasted in without XML escaping, so
// an identifier or version must not contain characters such as < or &.
std::string infoPlist(const std::string& identifier, const std::string& version) {
    auto entry = [](const std::string& key, const std::string& value) {
        return "<key>" + key + "</key><string>" + value + "</string>";
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" +
           entry(fnd::Bundle::kIdentifierKey, identifier) + entry(fnd::Bundle::kVersionKey, version) +
           entry(fnd::Bundle::kShortVersionKey, version) + entry(fnd::Bundle::kNameKey, "Orvo 3D") +
           "</dict></plist>\n";
}

void writeFile(const fs::path& path, const std::string& contents, fs::perms permissions = fs::perms(0644)) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the contents are on
    // file before the permissions change, even for a mode that would forbid writing.
    std::ofstream(path, std::ios::binary) << contents;
    fs::permissions(path, permissions);
}

// A file that cannot be opened and a file with no contents both come back as an empty string; a
// caller that must tell them apart has to look at the file system.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

bool pumpUntil(const std::function<bool()>& condition, double limitSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // limit of zero. The short sleep gives other threads, such as the server's, time to work
    // between passes.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        fnd::RunLoop::main().runOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

UpdateServiceFixture::UpdateServiceFixture() {
    std::string pattern = (fs::temp_directory_path() / "orvo-updates-XXXXXX").string();
    // mkdtemp replaces the X's in the string's own buffer, which is why the pattern is a mutable
    // string and root_ is copied from it only after the call.
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "no temporary folder for the update fixture";
    }
    root_ = pattern;
    prefix_ = root_ + "/prefix";
    fs::create_directories(prefix_);
    fs::create_directories(root_ + "/dpkg");
    runner_ = std::make_shared<sys::test::FakePrivilegedRunner>(root_);
    server_ = std::make_unique<comm::test::RequestRecorder>(comm::test::RequestRecorder::Transport::Https);
}

UpdateServiceFixture::~UpdateServiceFixture() {
    // The server stops before its folder goes away. Removal takes an error code because an
    // exception leaving a destructor would end the whole test program.
    server_->stop();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void UpdateServiceFixture::writeInstalledTree(const std::string& version) {
    const fs::path prefix(prefix_);
    // These three paths are the ones offer packs into its archive, there with "new" texts and here
    // with "old" ones. Keep both lists in step, or an installed update can no longer be told from
    // the tree it replaced.
    writeFile(prefix / "bin/orvo3d", "the old program", fs::perms(0755));
    writeFile(prefix / "lib/orvo3d/libOrvoThing.so", "the old library");
    writeFile(prefix / "share/orvo3d/Info.plist", infoPlist(kIdentifier, version));
    // The deployment's own file, which no archive carries.
    writeFile(prefix / "share/orvo3d/Secrets.plist", "<plist><dict><key>AccountAPI</key></dict></plist>",
              fs::perms(0600));
}

OVUpdateHandler::Configuration UpdateServiceFixture::configuration(std::function<bool()> isCheckEnabled) const {
    OVUpdateHandler::Configuration configuration;
    configuration.updateURL = server_->url(kCheckPath);
    // This is the folder into which writeInstalledTree puts Info.plist, so the bundle describes
    // the installed version rather than the test program.
    configuration.bundle = fnd::Bundle::withPath(prefix_ + "/share/orvo3d");
    configuration.session.additionalTrustAnchorsPem = server_->trustAnchorsPem();
    configuration.runner = runner_;
    configuration.isCheckEnabled = std::move(isCheckEnabled);
    return configuration;
}

void UpdateServiceFixture::answerCheck(const CheckAnswer& answer) {
    server_->answer(kCheckPath, {answer.status, answer.body, "application/json"});
}

void UpdateServiceFixture::offer(const std::string& version, const Offer& offer) {
    sys::test::TestArchive archive(sys::test::TestArchive::Format::TarGzip);
    // With no archiveVersion the archive carries the announced version. Offering "2.0" with
    // archiveVersion "1.5" announces 2.0 while the packed Info.plist says 1.5.
    archive.file("bin/orvo3d", "the new program", 0755)
        .file("lib/orvo3d/libOrvoThing.so", "the new library")
        .file("share/orvo3d/Info.plist",
              infoPlist(offer.archiveIdentifier, offer.archiveVersion.empty() ? version : offer.archiveVersion));
    if (!offer.extraEntry.empty()) {
        archive.file(offer.extraEntry, "not the product's");
    }
    // The counter rises before use, giving served-1, served-2 and so on, so a later offer does not
    // overwrite the archive file of an earlier one.
    const std::string path = root_ + "/served-" + std::to_string(++offers_) + ".tar.gz";
    const fnd::Status written = archive.write(path);
    EXPECT_TRUE(written.ok()) << written.error().localizedDescription();
    // The archive is read back from disk so that the served body and the hash below come from the
    // very same bytes.
    const std::string bytes = readFile(path);
    server_->answer(kDownloadPath, {200, bytes, "application/gzip"});

    fnd::Dictionary answer{
        {"ResponseStatus", fnd::Value(1)},
        {"AppVersionAvailable", fnd::Value(version)},
        {"ReleaseNotes", fnd::Value("Better sound.")},
    };
    const std::string address = server_->url(kDownloadPath).absoluteString();
    // Cutting at the first colon drops just the scheme: https turns into http, while host, port
    // and path stay as the server gave them.
    answer["DownloadURL"] = fnd::Value(offer.plainHttpAddress ? "http" + address.substr(address.find(':')) : address);
    if (offer.withHash) {
        answer["DownloadSHA256"] =
            fnd::Value(sec::Digest::sha256Hex(fnd::Data(bytes.begin(), bytes.end()) /* the archive as served */));
        // The digest of slightly longer bytes is well formed but does not match, so a test reaches
        // the comparison and not a format check. The flag has no effect when withHash is false.
        if (offer.wrongHash) {
            const std::string other = bytes + "tampered";
            answer["DownloadSHA256"] = fnd::Value(sec::Digest::sha256Hex(fnd::Data(other.begin(), other.end())));
        }
    }
    // The check's answer is set last, so a check cannot learn of this offer before its archive is
    // being served.
    server_->answerJson(kCheckPath, fnd::Value(std::move(answer)));
}

void UpdateServiceFixture::holdChecks() {
    server_->holdAnswers(kCheckPath);
}

void UpdateServiceFixture::holdDownloads() {
    server_->holdAnswers(kDownloadPath);
}

void UpdateServiceFixture::releaseChecks() {
    // Holding is per path, but the release names none: this is the same call that releaseDownloads
    // makes.
    server_->releaseHeld();
}

void UpdateServiceFixture::releaseDownloads() {
    server_->releaseHeld();
}

size_t UpdateServiceFixture::checkCount() const {
    return server_->count(kCheckPath);
}

size_t UpdateServiceFixture::downloadCount() const {
    return server_->count(kDownloadPath);
}

std::vector<comm::test::RequestRecorder::Recorded> UpdateServiceFixture::checks() const {
    return server_->requests(kCheckPath);
}

bool UpdateServiceFixture::downloadFolderIsEmpty() const {
    std::error_code error;
    // A folder that was never created counts as empty. The error code overloads keep a folder that
    // vanishes between the two calls from throwing.
    return !fs::exists(downloadFolder(), error) || fs::is_empty(downloadFolder(), error);
}

std::string UpdateServiceFixture::read(const std::string& relative) const {
    return readFile(fs::path(prefix_) / relative);
}

UpdateServiceFixture::Snapshot UpdateServiceFixture::snapshot() const {
    Snapshot entries;
    std::error_code error;
    // Keys are relative to the prefix, so two snapshots can be compared directly. An error ends
    // the walk, and the entries gathered up to then are returned.
    for (auto it = fs::recursive_directory_iterator(prefix_, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const std::string relative = fs::relative(it->path(), prefix_).string();
        // Links are tested first because is_directory follows them: a link to a folder would
        // otherwise be recorded as "folder" and its target lost.
        if (it->is_symlink()) {
            entries[relative] = "link:" + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            entries[relative] = "folder";
        } else {
            entries[relative] = "file:" + readFile(it->path());
        }
    }
    return entries;
}

std::string UpdateServiceFixture::logs() const {
    std::string text = "requests:\n";
    for (const auto& request : server_->requests()) {
        text += "  " + request.method + " " + request.path + "\n";
    }
    text += "helper runs:\n";
    for (const auto& run : runner_->runs()) {
        text += " ";
        for (const auto& argument : run) {
            text += " " + argument;
        }
        text += "\n";
    }
    return text;
}

} // namespace updates::test
