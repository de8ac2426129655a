// A signed release served from 127.0.0.1 reaches the running app, replaces its bundle and
// takes effect with one click; a tampered one changes nothing; a correctly signed release
// that cannot start gives way to the previous version; a local host that stops while an
// update waits is followed by the restart into it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "app_session.h"
#include "base/base64.h"
#include "os/files.h"
#include "support/file_server.h"
#include "support/update_fixtures.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::AppSession;
using testing::kOnboardingRequest;
using testing::kStartBound;
using testing::wait_until;

constexpr auto kUpdateBound = 90s;
constexpr auto kBound = testing::kStepBound;

std::string bundle_version(const std::string& bundle) {
  auto plist = os::read_file(bundle + "/Contents/Info.plist");
  if (!plist) return "";
  auto key = plist->find("<key>CFBundleShortVersionString</key>");
  auto open = plist->find("<string>", key) + 8;
  return plist->substr(open, plist->find("</string>", open) - open);
}

// Puts the next version's release (made by the release tool at build time) into `folder`,
// with a feed naming `server` as its home.
void make_release(const std::string& folder, const testing::FileServer& server) {
  const std::string release = ORVANE_E2E_RELEASE;
  auto archive = os::read_file(release + "/Orvane.app.tar.gz");
  auto signature = os::read_file(release + "/Orvane.app.tar.gz.minisig");
  ASSERT_TRUE(archive && signature) << "the build makes the release";
  ASSERT_TRUE(os::write_file(folder + "/Orvane.app.tar.gz", *archive));
  ASSERT_TRUE(os::write_file(folder + "/latest.json",
                             testing::feed_json("0.2.5", server.url("Orvane.app.tar.gz"), base64::encode(*signature))));
}

// The pid of a running process whose executable is `path`, if any.
std::optional<pid_t> process_with_executable(const std::string& path) {
  auto entries = os::list_dir("/proc");
  for (const auto& entry : entries.value_or(std::vector<std::string>{})) {
    if (entry.find_first_not_of("0123456789") != std::string::npos) continue;
    char target[4096];
    ssize_t length = ::readlink(("/proc/" + entry + "/exe").c_str(), target, sizeof target);
    if (length > 0 && std::string(target, static_cast<size_t>(length)) == path) return std::stoi(entry);
  }
  return std::nullopt;
}

// Puts into `folder` the next version's bundle with its executable replaced by
// `executable`, packed and signed with the test key, and a feed naming it.
void make_broken_release(const std::string& folder, const testing::FileServer& server, const std::string& executable) {
  const std::string bundle = folder + "/bundle/Orvane.app";
  ASSERT_TRUE(os::create_dir_all(folder + "/bundle"));
  ASSERT_TRUE(testing::run_tool("/bin/cp", {"-a", ORVANE_E2E_NEXT_BUNDLE, bundle}).succeeded());
  ASSERT_TRUE(os::write_file(bundle + "/Contents/MacOS/orvane", executable, 0755));
  testing::pack(folder + "/bundle", "Orvane.app", folder + "/Orvane.app.tar.gz");
  std::string signature = testing::sign(folder + "/Orvane.app.tar.gz");
  ASSERT_TRUE(
      os::write_file(folder + "/latest.json", testing::feed_json("0.2.5", server.url("Orvane.app.tar.gz"), signature)));
}

// The app of the current version, and the next version's signed release served beside it
// as the app's feed.
class Update : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(os::create_dir_all(release_));
    make_release(release_, server_);
    session_.set_env("ORVANE_UPDATE_URL", server_.url("latest.json"));
  }

  AppSession session_;
  std::string release_ = session_.temp_path("release");
  testing::FileServer server_{release_};
};

// Waits until the tray offers the installed update, and chooses it; the app ends with 0.
void choose_the_offered_restart(AppSession& session, testing::RunningProcess& app) {
  ASSERT_TRUE(wait_until(
      [&] {
        auto entries = testing::tray_entries(session.tray_menu_call("layout", {}).out);
        return entries.size() > 2 && entries[2] == "Restart to update to 0.2.5|enabled|standard";
      },
      kBound));
  ASSERT_TRUE(session.click_tray_entry("Restart to update to 0.2.5"));
  auto status = app.wait_for_exit(kBound);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

// Waits until the update is installed and offered, and chooses it; the app ends.
void restart_into_the_update(AppSession& session, testing::RunningProcess& app) {
  const std::string ready = session.data_dir() + "/update-ready.json";
  ASSERT_TRUE(wait_until([&] { return os::exists(ready); }, kUpdateBound))
      << os::read_file(session.data_dir() + "/updates.log").value_or("");
  ASSERT_NO_FATAL_FAILURE(choose_the_offered_restart(session, app));
}

// Ends the app that a restart started, which no session tracks.
void quit_relaunched(const AppSession& session) {
  if (auto relaunched = process_with_executable(session.executable())) ::kill(*relaunched, SIGTERM);
  EXPECT_TRUE(wait_until([&] { return !process_with_executable(session.executable()); }, kBound));
}

struct BrokenRelease {
  std::string name;
  std::string executable;
  std::string status;
};

std::vector<BrokenRelease> broken_releases() {
  std::string real = os::read_file(std::string(ORVANE_E2E_NEXT_BUNDLE) + "/Contents/MacOS/orvane").value_or("");
  return {
      // Cut inside its code: the file's second half is debug information, without which it
      // would still run.
      {"TruncatedExecutable", real.substr(0, 512 * 1024), "signal: 11 (SIGSEGV)"},
      {"ExitsOneAtOnce", "#!/bin/sh\nexit 1\n", "exit status: 1"},
      {"CrashesAfterTwoSeconds", "#!/bin/sh\nsleep 2\nkill -SEGV $$\n", "signal: 11 (SIGSEGV)"},
  };
}

// Each broken release is signed correctly, so only its start can show that it is broken.
class BrokenUpdate : public ::testing::TestWithParam<BrokenRelease> {};

TEST_P(BrokenUpdate, GivesWayToThePreviousVersionOnceAndForAll) {
  const BrokenRelease& c = GetParam();
  // A crash reads the same whatever the machine's core limit.
  struct rlimit no_core = {0, 0};
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
  AppSession session;
  std::string release = session.temp_path("release");
  ASSERT_TRUE(os::create_dir_all(release));
  testing::FileServer server(release);
  make_broken_release(release, server, c.executable);
  session.set_env("ORVANE_UPDATE_URL", server.url("latest.json"));
  auto& app = session.start();
  ASSERT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 1, kStartBound));
  restart_into_the_update(session, app);
  // The feed and the archive, read by the check that installed the release.
  const int requests = server.requests();

  // The previous version is back at the bundle's path, running, and reaches its host.
  EXPECT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 2, kUpdateBound)) << "the previous version is back";
  EXPECT_EQ(bundle_version(session.bundle()), "0.2.4");
  EXPECT_TRUE(process_with_executable(session.executable()));
  const std::string log = session.data_dir() + "/updates.log";
  const std::string line = "update to 0.2.5 did not start (" + c.status + "); back on 0.2.4\n";
  EXPECT_EQ(os::read_file(log).value_or(""), line);
  EXPECT_FALSE(os::entry_exists(session.data_dir() + "/previous-bundle"));

  // Its own check, a second after its start, reads the feed and fetches nothing more.
  ASSERT_TRUE(wait_until([&] { return server.requests() > requests; }, kBound)) << "the next check reads the feed";
  EXPECT_FALSE(wait_until([&] { return server.requests() > requests + 1; }, 3s)) << "no second download";
  EXPECT_FALSE(os::exists(session.data_dir() + "/update-ready.json"));
  EXPECT_EQ(bundle_version(session.bundle()), "0.2.4");
  EXPECT_EQ(os::read_file(log).value_or(""), line);
  quit_relaunched(session);
}

INSTANTIATE_TEST_SUITE_P(Releases, BrokenUpdate, ::testing::ValuesIn(broken_releases()),
                         [](const ::testing::TestParamInfo<BrokenRelease>& info) { return info.param.name; });

// With an update installed, the old app must not start the new release's runtime: it
// restarts into the update instead.
TEST_F(Update, AHostThatStopsWhileAnUpdateWaitsRestartsIntoTheUpdate) {
  AppSession& session = session_;
  auto& app = session.start();
  ASSERT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 1, kStartBound));
  const std::string ready = session.data_dir() + "/update-ready.json";
  ASSERT_TRUE(wait_until([&] { return os::exists(ready); }, kUpdateBound))
      << os::read_file(session.data_dir() + "/updates.log").value_or("");

  for (pid_t host : testing::processes_with_variable("ORVANE_DESKTOP_DATA_DIR=" + session.data_dir())) {
    ::kill(host, SIGKILL);
  }
  auto status = app.wait_for_exit(kBound);
  ASSERT_TRUE(status) << "the old app restarts into the update";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 2, kStartBound)) << "the new version starts its host";
  EXPECT_TRUE(process_with_executable(session.executable()));
  EXPECT_EQ(bundle_version(session.bundle()), "0.2.5");
  // Proven by its hand-off: the trial is closed and the previous bundle gone.
  EXPECT_TRUE(wait_until([&] { return !os::entry_exists(session.data_dir() + "/previous-bundle"); }, kBound));
  EXPECT_FALSE(os::entry_exists(session.data_dir() + "/update-trial.json"));
  quit_relaunched(session);
}

TEST_F(Update, ASignedReleaseIsInstalledAndTheRestartStartsIt) {
  AppSession& session = session_;
  auto& app = session.start();
  ASSERT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 1, kStartBound));
  const std::string ready = session.data_dir() + "/update-ready.json";
  ASSERT_TRUE(wait_until([&] { return os::exists(ready); }, kUpdateBound))
      << os::read_file(session.data_dir() + "/updates.log").value_or("");
  EXPECT_EQ(os::read_file(ready).value(), "{\"version\":\"0.2.5\"}");
  EXPECT_EQ(bundle_version(session.bundle()), "0.2.5");
  // The check clears its staging folder once the marker is written.
  EXPECT_TRUE(wait_until([&] { return !os::exists(session.data_dir() + "/update-staging"); }, kBound));

  ASSERT_NO_FATAL_FAILURE(choose_the_offered_restart(session, app));
  EXPECT_FALSE(os::exists(session.data_dir() + "/restart-requested"));

  // The relaunch waits until the old process has gone, then starts the new bundle.
  std::optional<pid_t> next;
  ASSERT_TRUE(wait_until([&] { return (next = process_with_executable(session.executable())).has_value(); }, kBound));
  EXPECT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 2, kStartBound)) << "the new version starts its host";
  ::kill(*next, SIGTERM);
  EXPECT_TRUE(wait_until([&] { return !process_with_executable(session.executable()); }, kBound));
}

TEST_F(Update, ATamperedArchiveChangesNothingAndLogsOneLine) {
  AppSession& session = session_;
  std::string archive = release_ + "/Orvane.app.tar.gz";
  std::string bytes = os::read_file(archive).value();
  bytes[bytes.size() / 2] ^= 0x01;
  ASSERT_TRUE(os::write_file(archive, bytes));

  auto& app = session.start();
  const std::string log = session.data_dir() + "/updates.log";
  // The log is created before its line is written: a whole line is what the check wrote.
  ASSERT_TRUE(wait_until([&] { return os::read_file(log).value_or("").ends_with("\n"); }, kUpdateBound));
  EXPECT_EQ(os::read_file(log).value(), "update check failed: The signature verification failed\n");
  EXPECT_EQ(bundle_version(session.bundle()), "0.2.4");
  EXPECT_FALSE(os::exists(session.data_dir() + "/update-ready.json"));
  app.signal(SIGTERM);
  EXPECT_TRUE(app.wait_for_exit(kBound));
}

}  // namespace
}  // namespace orvane
