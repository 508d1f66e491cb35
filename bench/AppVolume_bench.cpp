// Per-application volume's list build: 50 clients of the virtual device, each the deepest process of a tree 8
// processes deep in an application scope of its own, climbed through a process table on disk and grouped into
// rows; the running applications are read from that table as on the machine (stat, status, cgroup, exe).
#include "app/volume/OVAudioClientGroupRules.h"
#include "app/volume/OVAudioClientListGenerator.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/system/InstalledApplications.h"
#include "platform/system/RunningApplications.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kClients = 50;
// Counts the top process too: one app process and seven helpers below it, which makes 401 process
// folders in all with the service manager.
constexpr int kDepth = 8;
constexpr pid_t kServiceManager = 900;

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Writes one process's files in the text formats of Linux's /proc, but below the given root, so a
// reader needs only a different root.
void writeProcess(const std::filesystem::path& root, pid_t pid, pid_t parent, const std::string& command,
                  const std::string& cgroup) {
    const std::filesystem::path folder = root / "proc" / std::to_string(pid);
    // The parent's pid fills the parent, process group and session fields; the start time, field
    // 22, is 5000 plus the pid, so it differs for each process: pid 10007 gets 15007.
    writeFile(folder / "stat", std::to_string(pid) + " (" + command + ") S " + std::to_string(parent) + " " +
                                   std::to_string(parent) + " " + std::to_string(parent) +
                                   " 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 " + std::to_string(5000 + pid) +
                                   " 1000 100\n");
    writeFile(folder / "status", "Name:\t" + command + "\nUid:\t1000\t1000\t1000\t1000\n");
    writeFile(folder / "cgroup", cgroup.empty() ? std::string() : "0::" + cgroup + "\n");
}

// Stands in for a machine: a process table in a temporary folder and a simulated audio backend
// whose device lists the clients. Both go away with the object, so it must outlive the generator
// that works on them.
class Desktop {
public:
    Desktop() : root_(std::filesystem::temp_directory_path() / ("orvo-appvolume-bench-" + std::to_string(getpid()))) {
        // The folder name varies only by this process's pid, so a run that ended early may have
        // left one behind under a pid now reused.
        std::filesystem::remove_all(root_);
        const std::string user = "/user.slice/user-1000.slice/user@1000.service";
        writeProcess(root_, kServiceManager, 1, "systemd", user + "/init.scope");
        sim_ = hal::SimulatedBackend::install();
        fnd::Value clients = fnd::Value::array();
        for (int app = 0; app < kClients; ++app) {
            // Pids are 100 apart, so the trees do not overlap while kDepth is at most 100: app 0
            // has 10000 to 10007, app 49 has 14900 to 14907.
            const pid_t top = 10000 + app * 100;
            const std::string id = "org.example.App" + std::to_string(app);
            const std::string scope = user + "/app.slice/app-gnome-" + id + "-" + std::to_string(top) + ".scope";
            writeProcess(root_, top, kServiceManager, "app" + std::to_string(app), scope);
            for (int level = 1; level < kDepth; ++level) {
                writeProcess(root_, top + level, top + level - 1, "helper" + std::to_string(level), scope);
            }
            // The client is the deepest helper, pid 10007 for app 0, seven parent steps below the
            // app process at 10000.
            clients.push_back(fnd::Value{{"cuid", fnd::Value(int64_t{app + 1})},
                                         {"cpid", fnd::Value(int64_t{top + kDepth - 1})},
                                         {"cbid", fnd::Value(id + ".helper")}});
        }
        hal::DeviceDescription device;
        device.name = "OrvoAudio";
        device.uid = "OrvoAudio-bench";
        device.transportType = hal::kAudioDeviceTransportTypeVirtual;
        hal::CustomProperty list;
        list.address = {au::fourcc("clst"), hal::kAudioObjectPropertyScopeGlobal, 0};
        list.value = clients;
        device.customProperties = {list};
        device_ = sim_->addDevice(device);
    }
    ~Desktop() {
        sim_->uninstall();
        std::filesystem::remove_all(root_);
    }

    hal::ObjectID device() const { return device_; }
    OVAudioClientListGenerator::Workspace workspace() const {
        // Both lambdas hold this one object by shared pointer, so it outlives the call and they
        // answer from the same instance.
        auto applications = std::make_shared<sys::RunningApplications>(
            root_.string(), sys::InstalledApplications(std::vector<std::string>{}));
        OVAudioClientListGenerator::Workspace workspace;
        workspace.processTree = std::make_shared<sys::ProcessTree>(root_.string());
        workspace.applicationWithProcessIdentifier = [applications](pid_t pid) {
            return applications->applicationWithProcessIdentifier(pid);
        };
        workspace.runningApplications = [applications] { return applications->applications(); };
        return workspace;
    }

private:
    std::filesystem::path root_;
    std::shared_ptr<hal::SimulatedBackend> sim_;
    hal::ObjectID device_ = 0;
};

void BM_BuildClientList50Clients8Deep(benchmark::State& state) {
    Desktop desktop;
    // Built once outside the loop, so only list generation is timed, and whatever the generator
    // keeps between calls carries over from round to round.
    OVAudioClientListGenerator generator(desktop.device(), desktop.workspace());
    generator.setClientsGroupMap(OVAudioClientGroupRules::audioClientGroups());
    size_t rows = 0;
    for (auto _ : state) {
        auto list = generator.generateAudioClientList();
        rows = list->audioClientList().size();
        benchmark::DoNotOptimize(list);
    }
    // Rows of the last list built; beside the client count it shows how far grouping merged the
    // clients.
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["clients"] = kClients;
}
BENCHMARK(BM_BuildClientList50Clients8Deep)->Unit(benchmark::kMillisecond);

} // namespace
