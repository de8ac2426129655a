// The window's size, place and maximised state across restarts of the real app, on an X
// display of the test's own with a real window manager (openbox), which places, moves and
// maximises windows as a desktop's does.
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>

#include "app_session.h"
#include "os/files.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::AppSession;
using testing::kOnboardingRequest;
using testing::kStartBound;
using testing::wait_until;

constexpr auto kBound = testing::kStepBound;
// What GTK's own frame adds to the size it keeps, as the X window shows it (measured: a
// kept 890x645 at 215,145 is the X window 900x700 at 210,140).
constexpr int kFrame = 10;
constexpr int kFrameHeight = 55;
const std::string kGeometryScript = std::string(ORVANE_TEST_SOURCE_DIR) + "/tests/e2e/window_geometry.py";

// Xvfb on a free display number, with openbox managing its windows.
class ManagedDisplay {
 public:
  ManagedDisplay() {
    for (int number = 150; number < 250 && name_.empty(); ++number) {
      if (!os::entry_exists("/tmp/.X11-unix/X" + std::to_string(number)) &&
          !os::entry_exists("/tmp/.X" + std::to_string(number) + "-lock")) {
        name_ = ":" + std::to_string(number);
      }
    }
    if (name_.empty()) return;
    server_ = std::make_unique<testing::RunningProcess>(
        "/usr/bin/Xvfb",
        std::vector<std::string>{name_, "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"},
        testing::Env{});
    ready_ = wait_until([&] { return os::entry_exists("/tmp/.X11-unix/X" + name_.substr(1)); }, kBound);
    manager_ = std::make_unique<testing::RunningProcess>("/usr/bin/openbox", std::vector<std::string>{}, env());
    // A managing window manager names itself on the root window.
    ready_ =
        ready_ &&
        wait_until(
            [&] {
              return testing::run_tool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, env()).out.find("window id") !=
                     std::string::npos;
            },
            kBound);
  }
  ManagedDisplay(const ManagedDisplay&) = delete;
  ManagedDisplay& operator=(const ManagedDisplay&) = delete;
  // Asked to end, the server takes its lock file and socket with it; killed, it would leave
  // them behind and take that display number from every later run.
  ~ManagedDisplay() {
    manager_.reset();
    if (!server_) return;
    server_->signal(SIGTERM);
    (void)server_->wait_for_exit(kBound);
  }
  bool ready() const { return ready_; }
  const std::string& name() const { return name_; }
  testing::Env env() const { return {{"DISPLAY", name_}}; }

 private:
  std::string name_;
  bool ready_ = false;
  std::unique_ptr<testing::RunningProcess> server_;
  std::unique_ptr<testing::RunningProcess> manager_;
};

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool maximized = false;
  bool operator==(const Geometry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
  return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y << (g.maximized ? " maximised" : "");
}

class WindowState : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.ready()) << "no display with a window manager";
    session.set_env("DISPLAY", display.name());
  }

  // Starts the app and waits until its window shows the product's interface.
  testing::RunningProcess& start() {
    auto& app = session.start();
    size_t handed_off = session.daemon_log_count(kOnboardingRequest) + 1;
    EXPECT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, handed_off, kStartBound));
    EXPECT_TRUE(wait_until([&] { return !window_of(app).empty(); }, kBound));
    return app;
  }

  std::string window_of(testing::RunningProcess& app) {
    auto found = testing::run_tool(
        "xdotool", {"search", "--all", "--onlyvisible", "--pid", std::to_string(app.pid()), "--name", "Orvane"},
        display.env());
    return found.out.substr(0, found.out.find('\n'));
  }

  std::optional<Geometry> geometry(const std::string& window) {
    auto read = testing::run_tool("/usr/bin/python3", {kGeometryScript, "get", window}, display.env());
    Geometry g;
    int maximized = 0;
    std::istringstream in(read.out);
    if (!(in >> g.x >> g.y >> g.width >> g.height >> maximized)) return std::nullopt;
    g.maximized = maximized == 1;
    return g;
  }

  // The window's geometry once it has held still for a moment.
  Geometry settled_geometry(testing::RunningProcess& app) {
    std::optional<Geometry> last;
    wait_until(
        [&] {
          std::optional<Geometry> now = geometry(window_of(app));
          bool still = now && now == last;
          last = now;
          if (!still) std::this_thread::sleep_for(300ms);
          return still;
        },
        kBound);
    return last.value_or(Geometry{});
  }

  void run_tool_on_window(testing::RunningProcess& app, std::vector<std::string> args) {
    args.insert(args.begin() + 1, window_of(app));
    args.insert(args.begin(), kGeometryScript);
    ASSERT_TRUE(testing::run_tool("/usr/bin/python3", args, display.env()).succeeded());
  }

  void quit(testing::RunningProcess& app) {
    app.signal(SIGTERM);
    ASSERT_TRUE(app.wait_for_exit(kBound));
    ASSERT_TRUE(wait_until([&] { return !session.local_host_running(); }, kBound));
  }

  std::string state_file() { return session.data_dir() + "/window-state.json"; }

  ManagedDisplay display;
  AppSession session;
};

TEST_F(WindowState, MovedResizedAndMaximisedWindowsComeBackAtTheNextStart) {
  auto& first = start();
  Geometry first_start = settled_geometry(first);
  // The X window is wider than the size GTK keeps by the frame it draws itself.
  EXPECT_EQ(first_start.width - kFrame, 1280) << "the first start keeps its size";

  // Moved and resized, then quit: the next start opens there.
  run_tool_on_window(first, {"set", "210", "140", "900", "700"});
  ASSERT_TRUE(wait_until([&] { return geometry(window_of(first)) == Geometry{210, 140, 900, 700}; }, kBound))
      << geometry(window_of(first)).value_or(Geometry{});
  quit(first);
  ASSERT_TRUE(os::exists(state_file()));
  auto& second = start();
  EXPECT_EQ(settled_geometry(second), (Geometry{210, 140, 900, 700}));

  // Moved, then hidden with its close button: kept at the hiding, whatever comes after.
  run_tool_on_window(second, {"set", "330", "90", "1000", "720"});
  ASSERT_TRUE(wait_until([&] { return geometry(window_of(second)) == Geometry{330, 90, 1000, 720}; }, kBound));
  ASSERT_TRUE(testing::run_tool("/usr/bin/python3",
                                {std::string(ORVANE_TEST_SOURCE_DIR) + "/tests/e2e/close_window.py", window_of(second)},
                                display.env())
                  .succeeded());
  ASSERT_TRUE(wait_until([&] { return window_of(second).empty(); }, kBound));
  ::kill(second.pid(), SIGKILL);
  ASSERT_TRUE(second.wait_for_exit(kBound));
  ASSERT_TRUE(wait_until([&] { return !session.local_host_running(); }, kBound));
  auto& third = start();
  EXPECT_EQ(settled_geometry(third), (Geometry{330, 90, 1000, 720}));

  // Maximised: it starts maximised, and unmaximised it has its own size again.
  run_tool_on_window(third, {"maximize"});
  ASSERT_TRUE(wait_until([&] { return geometry(window_of(third)).value_or(Geometry{}).maximized; }, kBound));
  quit(third);
  auto& fourth = start();
  Geometry maximized = settled_geometry(fourth);
  EXPECT_TRUE(maximized.maximized);
  EXPECT_EQ(maximized.width, 1600);
  quit(fourth);
  EXPECT_EQ(os::read_file(state_file()).value_or(""),
            "{\"width\":990,\"height\":665,\"x\":335,\"y\":95,\"maximized\":true}\n");
}

TEST_F(WindowState, ADamagedOrOffScreenStateStillOpensTheWindowOnScreen) {
  struct Case {
    std::string name;
    std::string file;
    Geometry expected;  // x < 0: placed by the window manager, only the size is checked
  };
  const std::vector<Case> cases = {
      {"not JSON", "{\"width\":900,", {-1, -1, 1280, 0}},
      {"a size of nothing", "{\"width\":0,\"height\":0,\"maximized\":false}", {-1, -1, 1280, 0}},
      {"a place on no monitor",
       "{\"width\":800,\"height\":620,\"x\":5000,\"y\":4000,\"maximized\":false}",
       {-1, -1, 800, 620}},
      {"larger than the monitor",
       "{\"width\":3000,\"height\":2500,\"x\":100,\"y\":50,\"maximized\":false}",
       {0, 0, 1600 - kFrame, 1000 - kFrameHeight}},  // the whole window, frame too, fills the monitor
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(os::create_dir_all(session.data_dir(), 0700));
    ASSERT_TRUE(os::write_file(state_file(), c.file));
    auto& app = start();
    Geometry seen = settled_geometry(app);
    EXPECT_EQ(seen.width - kFrame, c.expected.width) << seen;
    if (c.expected.height != 0) EXPECT_EQ(seen.height - kFrameHeight, c.expected.height) << seen;
    if (c.expected.x >= 0) EXPECT_EQ(seen.x, c.expected.x) << seen;
    if (c.expected.y >= 0) EXPECT_EQ(seen.y, c.expected.y) << seen;
    EXPECT_TRUE(seen.x >= 0 && seen.y >= 0 && seen.x + seen.width <= 1600 && seen.y + seen.height <= 1000) << seen;
    quit(app);
  }
}

}  // namespace
}  // namespace orvane
