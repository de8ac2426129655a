// The supervisor thread end to end on the headless backend: the demo local host started
// from the source tree or from a packed runtime, and failures written into the launch screen.
#include "localhost/supervisor.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "localhost/host_origin.h"
#include "localhost/local_host.h"
#include "os/error.h"
#include "os/files.h"
#include "os/signals.h"
#include "os/spawn.h"
#include "shell/hand_off.h"
#include "shell/status_line.h"
#include "support/headless_app.h"
#include "support/local_host_support.h"
#include "support/processes.h"
#include "support/temp_dir.h"
#include "webview/headless/headless_backend.h"

namespace orvane::localhost {
namespace {

using namespace std::chrono_literals;
using webview::headless::Action;
using webview::headless::Record;

constexpr auto kBound = 20s;

// A bundle layout with an executable, an application-data folder, the local host's record,
// and the application on the headless backend once started, whose window the shell's
// hand-off shows the supervisor's reports in; the local host is stopped when the scene ends.
struct SupervisorScene {
  SupervisorScene() {
    EXPECT_TRUE(os::create_dir(data));
    EXPECT_TRUE(os::create_dir_all(tmp / "Orvane.app/Contents/MacOS"));
    EXPECT_TRUE(os::write_file(executable, ""));
    options.executable_path = [this]() -> Result<std::string> { return executable; };
    options.source_tree = {ORVANE_TEST_SOURCE_DIR, [] { return std::optional<std::string>(); }};
  }

  ~SupervisorScene() {
    if (watcher_.joinable()) {
      watcher_.request_stop();
      watcher_.join();
    }
    stop_local_host(local_host);
  }

  // Builds the application with, unless told otherwise, the window "main" on the launch
  // screen, as setup does.
  void start_app(bool with_window = true) {
    webview::AppBuilder builder;
    auto set_up = std::make_shared<std::promise<void>>();
    std::future<void> setup_done = set_up->get_future();
    builder.setup([with_window, set_up](webview::App app) -> Status {
      Status created =
          with_window ? app.create_window({.label = "main", .page = "index.html", .title = "Orvane"}) : ok();
      set_up->set_value();
      return created;
    });
    running_.emplace(std::move(builder), webview::headless::HeadlessOptions{.app_data_dir = data});
    // The supervisor thread starts once the application is built, as the program's does.
    ASSERT_EQ(setup_done.wait_for(kBound), std::future_status::ready);
  }

  std::string resources() { return tmp / "Orvane.app/Contents/Resources"; }
  void make_resources() { ASSERT_TRUE(os::create_dir(resources())); }

  // Source-tree mode with Node replaced by a wrapper that sets the demo host's variables.
  void run_node_with(const std::string& variables) {
    testing::write_script(tmp / "node-wrapper", variables + " exec node \"$@\"");
    options.source_tree.node_override = [this] { return std::optional<std::string>(tmp / "node-wrapper"); };
  }

  // The supervisor's first round: the start and its hand-off or failure, without the watch
  // that follows a hand-off.
  void supervise_now() {
    shell::HandOff shown(app(), host_origin, lookup);
    Result<std::string> outcome = start_local_host(local_host, data, options);
    if (outcome) {
      shown.ready(*outcome, {});
    } else {
      shown.failed(outcome.error().text(), {});
    }
  }

  // The whole supervisor on a thread of its own, as the program runs it; stopped with the scene.
  void supervise_in_background() {
    watcher_ = std::jthread([this](std::stop_token stop) {
      shell::HandOff shown(app(), host_origin, lookup);
      supervise(local_host, shown, data, options, stop);
      watch_ended_ = true;
    });
  }

  // Requests pages of the local host until it stops answering, as a user's clicks would.
  void request_until_the_host_stops(const std::string& address) {
    bool stopped = testing::wait_until(
        [&] { return !testing::run_tool("/usr/bin/curl", {"-sf", "--max-time", "5", address}).succeeded(); }, kBound);
    ASSERT_TRUE(stopped);
  }

  std::vector<Record> navigations() { return backend().recorder().records_of(Action::navigate, "main"); }
  std::vector<Record> status_scripts() { return backend().recorder().records_of(Action::eval, "main"); }

  std::vector<Record> screen_requests() {
    std::vector<Record> requests;
    for (const Record& record : backend().recorder().records()) {
      if (record.action == Action::show || record.action == Action::eval || record.action == Action::navigate) {
        requests.push_back(record);
      }
    }
    return requests;
  }

  void expect_status_shown(const std::string& message) {
    ASSERT_TRUE(backend().recorder().wait_for_count(Action::eval, 1, kBound, "main"));
    std::vector<Record> requests = screen_requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].action, Action::show);
    EXPECT_EQ(requests[1].action, Action::eval);
    EXPECT_EQ(requests[1].subject, "main");
    EXPECT_EQ(requests[1].detail, shell::status_script(message));
  }

  // Waits for the hand-off and gives the address the window was sent to.
  std::string navigated_address() {
    EXPECT_TRUE(backend().recorder().wait_for_count(Action::navigate, 1, kBound, "main"));
    auto navigations = backend().recorder().records_of(Action::navigate, "main");
    return navigations.empty() ? "" : navigations.front().detail;
  }

  // The packed runtime, so that a start unpacks it when its copy is gone.
  void pack_runtime() {
    make_resources();
    os::SpawnOptions pack{std::string(ORVANE_TEST_SOURCE_DIR) + "/tools/pack-runtime",
                          {ORVANE_TEST_SOURCE_DIR, resources()}};
    Result<int> packed = os::run_and_wait(pack);
    ASSERT_TRUE(packed && os::exited_successfully(*packed));
  }

  pid_t host_pid() {
    return local_host.with_slot([](LocalHost::Slot& slot) { return slot.process ? slot.process->pid : -1; });
  }

  // What a page of the host's gives a client that reaches "localhost" as the engine does:
  // ::1 first, then 127.0.0.1.
  std::string page_through_localhost(const std::string& address) {
    return testing::run_tool("/usr/bin/curl", {"-s", "--max-time", "5", address}).out;
  }

  std::string expected_address() {
    auto port = port_from_host_json(os::read_file(data + "/host.json").value_or(""));
    return port ? hand_off_address(*port) : "no port";
  }

  testing::TempDir tmp;
  std::string data = tmp / "data";
  std::string executable = tmp / "Orvane.app/Contents/MacOS/orvane";
  SupervisorOptions options;
  shell::WindowLookup lookup{40, 25ms};
  // Declared before the application, so that they outlive it, as the program's do.
  LocalHost local_host;
  HostOrigin host_origin;
  std::optional<testing::HeadlessApp> running_;
  std::jthread watcher_;
  std::atomic<bool> watch_ended_{false};
  webview::App& app() { return running_->app(); }
  webview::headless::HeadlessBackend& backend() { return running_->backend(); }
};

class SupervisorTest : public ::testing::Test, public SupervisorScene {};

TEST_F(SupervisorTest, SourceTreeHostIsHandedTheWindow) {
  make_resources();
  start_app();

  supervise_now();

  std::string address = navigated_address();
  EXPECT_EQ(address, expected_address());
  EXPECT_TRUE(address.starts_with("http://localhost:"));
  EXPECT_EQ(backend().recorder().records_of(Action::eval).size(), 0u);
  // The host logged the probe, which named localhost.
  std::string port = address.substr(17, address.find('/', 17) - 17);
  EXPECT_NE(os::read_file(data + "/daemon.log").value_or("").find("GET /api/health localhost:" + port),
            std::string::npos);
}

TEST_F(SupervisorTest, PackedRuntimeIsUnpackedAndItsHostHandedTheWindow) {
  make_resources();
  os::SpawnOptions pack{std::string(ORVANE_TEST_SOURCE_DIR) + "/tools/pack-runtime",
                        {ORVANE_TEST_SOURCE_DIR, resources()}};
  Result<int> packed = os::run_and_wait(pack);
  ASSERT_TRUE(packed && os::exited_successfully(*packed));
  // Packed mode ignores the source tree entirely.
  options.source_tree = {tmp / "no-tree", [] { return std::optional<std::string>("/nonexistent/node"); }};
  start_app();

  supervise_now();

  EXPECT_EQ(navigated_address(), expected_address());
  EXPECT_TRUE(os::exists(data + "/runtime/app/apps/daemon/start.mjs"));
  EXPECT_EQ(os::read_file(data + "/runtime/build-id").value_or("<unreadable>"),
            os::read_file(resources() + "/runtime-id.txt").value_or("<missing>"));
  EXPECT_EQ(os::read_file(data + "/bin/node-id").value_or("<unreadable>"),
            os::read_file(resources() + "/node-id.txt").value_or("<missing>"));
}

TEST_F(SupervisorTest, FailuresAreWrittenIntoTheLaunchScreen) {
  struct Case {
    const char* name;
    std::function<void(SupervisorScene&)> arrange;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"host exits early",
       [](SupervisorScene& t) {
         t.make_resources();
         t.run_node_with("ORVANE_DEMO_EXIT_CODE=3");
       },
       "Orvane's local host exited (exit status: 3). See daemon.log in the app data folder."},
      {"no resource folder", [](SupervisorScene&) {}, "Orvane could not find its own files."},
      {"tar fails",
       [](SupervisorScene& t) {
         t.make_resources();
         ASSERT_TRUE(os::write_file(t.resources() + "/runtime.tar", "not an archive"));
         ASSERT_TRUE(os::write_file(t.resources() + "/runtime-id.txt", "runtime-1"));
       },
       "Could not unpack Orvane's local runtime. This does not look like a tar archive."},
      {"empty ORVANE_NODE",
       [](SupervisorScene& t) {
         t.make_resources();
         t.options.source_tree.node_override = [] { return std::optional<std::string>(""); };
       },
       "No such file or directory (os error 2)"},
      {"source tree missing",
       [](SupervisorScene& t) {
         t.make_resources();
         t.options.source_tree.root = t.tmp / "no-tree";
       },
       "No such file or directory (os error 2)"},
      {"host never healthy",
       [](SupervisorScene& t) {
         t.make_resources();
         t.run_node_with("ORVANE_DEMO_NEVER_HEALTHY=1");
         t.options.readiness = {10ms, 1000ms, 100ms, 150ms};
       },
       "Orvane's local host did not start. See daemon.log in the app data folder."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SupervisorScene scene;
    c.arrange(scene);
    scene.start_app();
    scene.supervise_now();
    scene.expect_status_shown(c.message);
  }
}

TEST_F(SupervisorTest, WindowCreatedAfterTheStartIsStillFound) {
  start_app(false);
  lookup = {200, 25ms};
  std::thread late_window([app = app()] {
    std::this_thread::sleep_for(200ms);
    app.post([app] { (void)app.create_window({.label = "main", .page = "index.html"}); });
  });

  supervise_now();
  late_window.join();

  expect_status_shown("Orvane could not find its own files.");
}

TEST_F(SupervisorTest, HostThatStopsAfterTheHandOffIsReportedStartedAgainAndHandedTheWindow) {
  make_resources();
  run_node_with("ORVANE_DEMO_EXIT_ON_REQUEST=4");
  start_app();
  supervise_in_background();

  ASSERT_TRUE(backend().recorder().wait_for_count(Action::navigate, 1, kBound, "main"));
  std::string first = navigations()[0].detail;
  request_until_the_host_stops(first);

  ASSERT_TRUE(backend().recorder().wait_for_count(Action::navigate, 3, kBound, "main"));
  std::vector<Record> sent = navigations();
  EXPECT_EQ(sent[1].detail, "orvane://localhost/index.html?warm");
  EXPECT_EQ(sent[2].detail, expected_address());
  ASSERT_EQ(status_scripts().size(), 1u);
  EXPECT_EQ(status_scripts()[0].detail, shell::status_script(stopped_message(3 << 8)));
  EXPECT_EQ(stopped_message(3 << 8), "Orvane's local host stopped (exit status: 3). Starting it again\u2026");

  // Quitting stops the host; the supervisor then neither reports nor restarts it.
  stop_local_host(local_host);
  EXPECT_TRUE(testing::wait_until([&] { return watch_ended_.load(); }, kBound));
  EXPECT_EQ(navigations().size(), 3u);
  EXPECT_EQ(status_scripts().size(), 1u);
}

TEST_F(SupervisorTest, HostThatStopsWhileAnUpdateWaitsIsFollowedByTheRestartIntoIt) {
  make_resources();
  run_node_with("ORVANE_DEMO_EXIT_ON_REQUEST=4");
  std::atomic<int> hand_offs = 0, restarts = 0;
  options.handed_off = [&] { ++hand_offs; };
  options.update_waiting = [] { return true; };
  options.restart_into_update = [&] { ++restarts; };
  start_app();
  supervise_in_background();

  ASSERT_TRUE(backend().recorder().wait_for_count(Action::navigate, 1, kBound, "main"));
  EXPECT_TRUE(testing::wait_until([&] { return hand_offs == 1; }, kBound));
  request_until_the_host_stops(navigations()[0].detail);

  // The launch screen says why the window went back, and the host is not started again.
  EXPECT_TRUE(testing::wait_until([&] { return watch_ended_.load(); }, kBound));
  EXPECT_EQ(restarts, 1);
  std::vector<Record> sent = navigations();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].detail, "orvane://localhost/index.html?warm");
  ASSERT_EQ(status_scripts().size(), 1u);
  EXPECT_EQ(status_scripts()[0].detail, shell::status_script(kRestartingIntoUpdate));
  EXPECT_STREQ(kRestartingIntoUpdate, "Orvane was updated. Restarting\u2026");
  EXPECT_EQ(hand_offs, 1);
}

TEST_F(SupervisorTest, HostThatKeepsStoppingIsGivenUpUntilTheUserAsksAgain) {
  make_resources();
  run_node_with("ORVANE_DEMO_EXIT_ON_REQUEST=4");
  start_app();
  supervise_in_background();

  // Three ends within the minute: two restarts, then the give-up message and no third.
  for (size_t round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(backend().recorder().wait_for_count(Action::navigate, 2 * round + 1, kBound, "main"));
    request_until_the_host_stops(navigations().back().detail);
    ASSERT_TRUE(backend().recorder().wait_for_count(Action::eval, round + 1, kBound, "main"));
  }
  EXPECT_EQ(status_scripts().back().detail, shell::status_script(keeps_stopping_message(3 << 8)));
  EXPECT_EQ(keeps_stopping_message(3 << 8),
            "Orvane's local host keeps stopping (exit status: 3). See daemon.log in the app data folder.");
  EXPECT_FALSE(backend().recorder().wait_for_count(Action::navigate, 7, 1s, "main")) << "no fourth start on its own";
  EXPECT_EQ(navigations().size(), 6u);

  // "Open Orvane" tries once more: the host is started and handed the window again.
  local_host.request_retry();
  ASSERT_TRUE(backend().recorder().wait_for_count(Action::navigate, 7, kBound, "main"));
  EXPECT_EQ(navigations().back().detail, expected_address());
}

// Another user who watches the kernel's listener table and listens on [::1] at the host's
// port the moment it appears never receives a request: over twenty starts, cold and warm,
// each after the last host stopped, the window reaches our host every time. The squatter
// runs as nobody, in a network namespace of this test's own.
TEST_F(SupervisorTest, AnotherUserListeningOnTheOtherLoopbackFamilyNeverReceivesARequest) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, for a network namespace and another user";
  ASSERT_EQ(::unshare(CLONE_NEWNET), 0) << os::error_text(errno);
  {
    os::Fd control(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ifreq loopback{};
    std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
    ASSERT_EQ(::ioctl(control.get(), SIOCGIFFLAGS, &loopback), 0);
    loopback.ifr_flags |= IFF_UP;
    ASSERT_EQ(::ioctl(control.get(), SIOCSIFFLAGS, &loopback), 0);
  }
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
  const std::string squatter_folder = tmp / "squatter";
  ASSERT_TRUE(os::create_dir(squatter_folder));
  ASSERT_EQ(::chmod(squatter_folder.c_str(), 0777), 0);
  const std::string squatter_log = squatter_folder + "/log";
  testing::RunningProcess squatter(
      "/usr/bin/setpriv",
      {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3",
       std::string(ORVANE_TEST_SOURCE_DIR) + "/tests/support/loopback_squatter.py", squatter_log},
      {});
  ASSERT_TRUE(testing::wait_until([&] { return os::read_file(squatter_log).value_or("") == "watching\n"; }, kBound));

  pack_runtime();
  options.restarts = {1000, 60000ms};
  start_app();
  supervise_in_background();
  constexpr size_t kStarts = 20;
  for (size_t start = 0; start < kStarts; ++start) {
    SCOPED_TRACE(start);
    ASSERT_TRUE(backend().recorder().wait_for_count(Action::navigate, 2 * start + 1, kBound, "main"));
    const std::string address = navigations().back().detail;
    EXPECT_EQ(address, expected_address());
    EXPECT_NE(page_through_localhost(address).find("Welcome to Orvane"), std::string::npos);
    // Every other start unpacks the runtime again.
    if (start % 2 == 0) ASSERT_TRUE(os::remove_all(data + "/runtime"));
    ASSERT_TRUE(os::signal_process_group(host_pid(), SIGKILL));
  }
  ASSERT_TRUE(backend().recorder().wait_for_count(Action::navigate, 2 * kStarts + 1, kBound, "main"));

  const std::string log = os::read_file(squatter_log).value_or("");
  EXPECT_EQ(log.find("request"), std::string::npos) << log;
  EXPECT_EQ(log.find("bound"), std::string::npos) << log;
  // It saw every host's listener appear, and was refused each time.
  size_t refused = 0;
  for (size_t at = log.find("refused"); at != std::string::npos; at = log.find("refused", at + 1)) ++refused;
  EXPECT_GE(refused, kStarts);
}

// The guardian killed before the host is ready, as its port appears, and after the window
// was handed over: each time the end is shown as the host's, a new guardian starts the host
// again and the window reaches it; nothing of the old host's tree remains.
TEST_F(SupervisorTest, GuardianKilledAtAnyMomentOfTheHandOffIsRecovered) {
  struct Case {
    const char* moment;
    const char* wrapper;
  };
  const std::vector<Case> cases = {
      {"before: the host not yet started", "sleep 2;"},
      {"during: the host's port just written", ""},
      {"after: the window handed over", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moment);
    SupervisorScene scene;
    scene.make_resources();
    const std::string mark = "ORVANE_TEST_TREE=" + scene.tmp.path();
    scene.run_node_with("export ORVANE_TEST_TREE=" + scene.tmp.path() + " ORVANE_DEMO_STUBBORN=1; " + c.wrapper);
    scene.start_app();
    scene.supervise_in_background();
    pid_t host = -1;
    ASSERT_TRUE(testing::wait_until([&] { return (host = scene.host_pid()) > 0; }, kBound));
    if (std::string(c.moment).starts_with("during")) {
      ASSERT_TRUE(testing::wait_until([&] { return os::exists(scene.data + "/host.json"); }, kBound));
    } else if (std::string(c.moment).starts_with("after")) {
      ASSERT_TRUE(scene.backend().recorder().wait_for_count(Action::navigate, 1, kBound, "main"));
    }
    std::vector<pid_t> old_tree;
    ASSERT_TRUE(
        testing::wait_until([&] { return !(old_tree = testing::processes_with_variable(mark)).empty(); }, kBound));
    ASSERT_EQ(::kill(testing::parent_of(host), SIGKILL), 0);

    ASSERT_TRUE(scene.backend().recorder().wait_for_count(Action::eval, 1, kBound, "main"));
    EXPECT_EQ(scene.status_scripts()[0].detail, shell::status_script(stopped_message(kEndedWithGuardian)));
    EXPECT_EQ(stopped_message(kEndedWithGuardian),
              "Orvane's local host stopped (signal: 9 (SIGKILL)). Starting it again\u2026");
    ASSERT_TRUE(testing::wait_until(
        [&] {
          std::vector<Record> sent = scene.navigations();
          return scene.host_pid() != host && !sent.empty() && sent.back().detail == scene.expected_address();
        },
        kBound));
    EXPECT_NE(scene.page_through_localhost(scene.expected_address()).find("Welcome to Orvane"), std::string::npos);
    // The old host's helpers ignore SIGTERM, one of them in a session of its own: they end
    // all the same, though nobody asked the application.
    EXPECT_TRUE(testing::wait_until(
        [&] { return std::ranges::all_of(old_tree, [](pid_t pid) { return testing::parent_of(pid) == -1; }); },
        kBound));
  }
}

TEST_F(SupervisorTest, WithoutAWindowTheOutcomeIsDropped) {
  make_resources();
  start_app(false);
  lookup = {5, 1ms};

  supervise_now();

  EXPECT_TRUE(screen_requests().empty());
}

}  // namespace
}  // namespace orvane::localhost
