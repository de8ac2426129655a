// The app killed outright at many points of a cold start's provisioning (unpacking the
// runtime, copying Node, removing the old runtime), then started again: the next start must
// reach the product's interface and run a complete runtime. The tar and cp of the killed
// app are left running, as they would be, so the next start meets their leftovers.
//
// The bundle's own runtime unpacks in an instant, so each session's bundle carries a
// runtime archive with a few thousand more files, as a real product's runtime has; the kill
// points are then reached by watching the data folder for each step's trace.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "app_session.h"
#include "os/files.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::AppSession;
using testing::kOnboardingRequest;
using testing::kStartBound;
using testing::wait_until;

// The padding: folders "pad-00" to "pad-39" in "app/node_modules", packed in name order, so
// that which of them exist tells how far an unpack or a removal has come with one look.
constexpr int kPaddingFolders = 40;
constexpr int kPaddingFilesPerFolder = 75;

std::string padding_folder(int index) {
  char name[16];
  std::snprintf(name, sizeof name, "pad-%02d", index);
  return std::string("/app/node_modules/") + name;
}

// How many padding folders are under the runtime-like folder `root`.
int padding_folders_in(const std::string& root) {
  return static_cast<int>(os::list_dir(root + "/app/node_modules").value_or(std::vector<std::string>{}).size());
}

// Polls `condition` about every millisecond, as a kill point is only as sharp as its watch.
bool watch_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return condition();
}

// Regular files under `root`, relative to it; entries that vanish during the walk are skipped.
std::set<std::string> files_under(const std::string& root) {
  std::set<std::string> files;
  std::error_code error;
  fs::recursive_directory_iterator walk(root, error), end;
  while (!error && walk != end) {
    if (walk->is_regular_file(error)) files.insert(fs::relative(walk->path(), root, error).string());
    walk.increment(error);
  }
  return files;
}

size_t file_count(const std::string& root) { return files_under(root).size(); }

// The first folder in "runtime-staging" whose name starts with `prefix`, or "".
std::string staging_entry(const std::string& data, const std::string& prefix) {
  for (const std::string& name : os::list_dir(data + "/runtime-staging").value_or(std::vector<std::string>{})) {
    if (name.starts_with(prefix)) return data + "/runtime-staging/" + name;
  }
  return "";
}

off_t size_of(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// The largest file in "bin" whose name starts with "node.tmp".
off_t node_copy_progress(const std::string& data) {
  off_t largest = -1;
  for (const std::string& name : os::list_dir(data + "/bin").value_or(std::vector<std::string>{})) {
    if (name.starts_with("node.tmp")) largest = std::max(largest, size_of(data + "/bin/" + name));
  }
  return largest;
}

// A runtime archive: the bundle's own runtime and a few thousand small files beside it.
struct LargeRuntime {
  LargeRuntime() {
    const std::string source = tmp / "source";
    EXPECT_TRUE(os::create_dir(source));
    EXPECT_TRUE(
        testing::run_tool("/usr/bin/tar",
                          {"-xf", std::string(ORVANE_E2E_BUNDLE) + "/Contents/Resources/runtime.tar", "-C", source})
            .succeeded());
    for (int folder = 0; folder < kPaddingFolders; ++folder) {
      const std::string dir = source + padding_folder(folder);
      EXPECT_TRUE(os::create_dir_all(dir));
      for (int file = 0; file < kPaddingFilesPerFolder; ++file) {
        EXPECT_TRUE(os::write_file(dir + "/module-" + std::to_string(file) + ".js", std::string(512, 'x')));
      }
    }
    files = files_under(source + "/app");
    EXPECT_TRUE(testing::run_tool("/usr/bin/tar", {"--sort=name", "-cf", archive, "-C", source, "app"}).succeeded());
  }
  testing::TempDir tmp;
  std::string archive = tmp / "runtime.tar";
  std::set<std::string> files;  // under "app"
};

const LargeRuntime& large_runtime() {
  static const LargeRuntime runtime;
  return runtime;
}

struct KillPoint {
  std::string name;
  // The data folder already holds a complete runtime of an older archive.
  bool old_runtime;
  // The trace of the step to kill at, watched in the data folder.
  std::function<bool(const std::string& data, off_t node_size)> reached;
};

KillPoint unpacking(int folder) {
  return {"unpacking " + padding_folder(folder), false, [folder](const std::string& d, off_t) {
            std::string unpack = staging_entry(d, "unpack-");
            if (unpack.empty()) return os::exists(d + "/runtime");
            return os::exists(unpack + padding_folder(folder));
          }};
}

std::vector<KillPoint> early_unpacking_points() {
  return {
      {"staging folder created", false,
       [](const std::string& d, off_t) { return os::exists(d + "/runtime-staging") || os::exists(d + "/runtime"); }},
      unpacking(0),
      unpacking(8),
      unpacking(16),
  };
}

std::vector<KillPoint> late_unpacking_points() {
  std::vector<KillPoint> points = {unpacking(24), unpacking(32), unpacking(kPaddingFolders - 1)};
  points.push_back({"identity recorded in the unpack", false, [](const std::string& d, off_t) {
                      std::string unpack = staging_entry(d, "unpack-");
                      return (!unpack.empty() && os::exists(unpack + "/build-id")) || os::exists(d + "/runtime");
                    }});
  points.push_back({"runtime in place", false, [](const std::string& d, off_t) { return os::exists(d + "/runtime"); }});
  return points;
}

std::vector<KillPoint> copying_points() {
  std::vector<KillPoint> points = {
      {"copy started", false,
       [](const std::string& d, off_t) { return node_copy_progress(d) >= 0 || os::exists(d + "/bin/node"); }},
  };
  for (int quarter = 1; quarter <= 3; ++quarter) {
    points.push_back({"copied " + std::to_string(quarter * 25) + "% or more", false,
                      [quarter](const std::string& d, off_t node_size) {
                        return node_copy_progress(d) * 4 >= node_size * quarter || os::exists(d + "/bin/node");
                      }});
  }
  points.push_back({"copy in place", false, [](const std::string& d, off_t) { return os::exists(d + "/bin/node"); }});
  return points;
}

// The new runtime has taken the old one's place.
bool swapped(const std::string& data) {
  return os::read_file(data + "/runtime/build-id").value_or("") == "large-runtime";
}

std::vector<KillPoint> removal_points() {
  std::vector<KillPoint> points = {
      {"old runtime being moved aside", true,
       [](const std::string& d, off_t) { return !staging_entry(d, "old-").empty() || os::exists(d + "/bin"); }},
  };
  for (int left : {35, 25, 15, 5}) {
    points.push_back(
        {"old runtime down to " + std::to_string(left) + " padding folders", true, [left](const std::string& d, off_t) {
           std::string old = staging_entry(d, "old-");
           if (old.empty() || !swapped(d)) return os::exists(d + "/bin");
           return padding_folders_in(old) <= left;
         }});
  }
  return points;
}

// Whether provisioning was still under way: something in staging, or the Node copy or its
// identity not yet there.
bool provisioning_unfinished(const std::string& data) {
  return os::exists(data + "/runtime-staging") || !os::exists(data + "/bin/node-id");
}

// Where the kill landed, for the log.
std::string data_folder_state(const std::string& data) {
  std::string unpack = staging_entry(data, "unpack-"), old = staging_entry(data, "old-");
  return "unpack " + (unpack.empty() ? "-" : std::to_string(file_count(unpack))) + " files, old runtime " +
         (old.empty() ? "-" : std::to_string(file_count(old))) + " files, runtime " +
         (os::exists(data + "/runtime") ? "present" : "absent") + ", node copy " +
         std::to_string(node_copy_progress(data)) + " bytes, node " +
         (os::exists(data + "/bin/node") ? "present" : "absent") + ", node-id " +
         (os::exists(data + "/bin/node-id") ? "present" : "absent");
}

// Kills the app at each point in a session of its own, starts it again and checks the next
// start. Counts in `kills_during_provisioning` the kills that landed while provisioning was
// under way.
void kill_at_each_point_and_start_again(const std::vector<KillPoint>& points, int& kills_during_provisioning) {
  const LargeRuntime& runtime = large_runtime();
  ASSERT_GT(runtime.files.size(), static_cast<size_t>(kPaddingFolders * kPaddingFilesPerFolder));
  for (const KillPoint& point : points) {
    SCOPED_TRACE(point.name);
    AppSession session;
    const std::string data = session.data_dir();
    ASSERT_TRUE(testing::run_tool("/bin/cp", {runtime.archive, session.resources() + "/runtime.tar"}).succeeded());
    ASSERT_TRUE(os::write_file(session.resources() + "/runtime-id.txt", "large-runtime"));
    if (point.old_runtime) {
      ASSERT_TRUE(os::create_dir_all(data + "/runtime"));
      ASSERT_TRUE(os::set_permissions(data, 0700));
      ASSERT_TRUE(testing::run_tool("/usr/bin/tar", {"-xf", runtime.archive, "-C", data + "/runtime"}).succeeded());
      ASSERT_TRUE(os::write_file(data + "/runtime/build-id", "older-runtime"));
    }
    const off_t node_size = size_of(session.resources() + "/node");

    auto& first = session.start();
    ASSERT_TRUE(watch_until([&] { return point.reached(data, node_size); }, kStartBound))
        << "the step was never reached";
    // The app alone: its tar or cp runs on, as after a crash.
    ::kill(first.pid(), SIGKILL);
    ASSERT_TRUE(first.wait_for_exit(testing::kStepBound));
    kills_during_provisioning += provisioning_unfinished(data);
    std::fprintf(stderr, "killed at \"%s\": %s\n", point.name.c_str(), data_folder_state(data).c_str());
    // A kill after provisioning may leave a host that the killed app had started; the user
    // starts again once it has gone with the app, as it does.
    ASSERT_TRUE(wait_until([&] { return !session.local_host_running(); }, testing::kStepBound));

    auto& second = session.start();
    ASSERT_TRUE(
        session.wait_for_daemon_log(kOnboardingRequest, session.daemon_log_count(kOnboardingRequest) + 1, kStartBound));
    EXPECT_TRUE(session.local_host_running());

    // A complete runtime of this bundle: every file of the archive, and the identities.
    std::set<std::string> expected;
    for (const std::string& file : runtime.files) expected.insert("app/" + file);
    expected.insert("build-id");
    EXPECT_EQ(files_under(data + "/runtime"), expected);
    EXPECT_EQ(os::read_file(data + "/runtime/build-id").value_or(""), "large-runtime");
    EXPECT_EQ(os::read_file(data + "/bin/node-id").value_or(""),
              os::read_file(session.resources() + "/node-id.txt").value());
    EXPECT_TRUE(testing::run_tool("/usr/bin/cmp", {data + "/bin/node", session.resources() + "/node"}).succeeded());

    second.signal(SIGTERM);
    ASSERT_TRUE(second.wait_for_exit(testing::kStepBound));
  }
}

// Each point is reached and killed at while provisioning is under way, except where the
// machine outruns the watch; all but one of each phase must land inside it.
void kill_during_provisioning_and_start_again(const std::vector<KillPoint>& points) {
  int landed = 0;
  kill_at_each_point_and_start_again(points, landed);
  EXPECT_GE(landed, static_cast<int>(points.size()) - 1) << "of " << points.size();
}

TEST(AppKilledDuringProvisioning, EarlyInUnpackingTheRuntime) {
  kill_during_provisioning_and_start_again(early_unpacking_points());
}
TEST(AppKilledDuringProvisioning, LateInUnpackingTheRuntime) {
  kill_during_provisioning_and_start_again(late_unpacking_points());
}
TEST(AppKilledDuringProvisioning, WhileCopyingNode) { kill_during_provisioning_and_start_again(copying_points()); }
TEST(AppKilledDuringProvisioning, WhileRemovingTheOldRuntime) {
  kill_during_provisioning_and_start_again(removal_points());
}

}  // namespace
}  // namespace orvane
