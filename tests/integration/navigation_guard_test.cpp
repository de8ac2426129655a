// The guard against real child processes: a stand-in for the platform's opener records each
// argument vector it is started with, since the real opener would open a browser.
#include "shell/navigation_guard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "os/files.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace orvane::shell {
namespace {

using namespace std::chrono_literals;

// A script that appends one line per start: the argument count, then each argument after
// a "|". It builds the line first so the append is one write even when starts overlap.
class RecordingOpener {
 public:
  // The log path stands in single quotes inside the script, so it must not contain one itself.
  // Mode 0755 lets the script be started directly as a program.
  RecordingOpener() {
    std::string script =
        "#!/bin/sh\nline=\"$#\"\nfor a in \"$@\"; do line=\"$line|$a\"; done\nprintf '%s\\n' \"$line\" >> '" +
        log_path() + "'\n";
    EXPECT_TRUE(os::write_file(program(), script, 0755));
  }

  std::string program() const { return dir_ / "opener"; }
  std::string log_path() const { return dir_ / "opened.log"; }

  /// The platform's own argument vector, started through the stand-in.
  ExternalOpener opener() const {
    // The returned function holds its own copy of the path. It changes only the program, so the
    // recorded arguments are those the running platform would really pass.
    return [program = program()](const std::string& address) {
      os::ToolCall call = os::running_platform().open_external(address);
      call.program = program;
      return call;
    };
  }

  std::vector<std::string> records() const {
    std::vector<std::string> lines;
    Result<std::string> text = os::read_file(log_path());
    // No log yet means that no opener has run, which counts as zero records and not as an error.
    if (!text) return lines;
    size_t start = 0;
    // A last line without its line break is left out, so an unfinished record is not counted.
    for (size_t end; (end = text->find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text->substr(start, end - start));
    }
    return lines;
  }

  /// Waits, at most 10 s, until `count` starts are recorded; gives them sorted.
  std::vector<std::string> wait_for_records(size_t count) const {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (records().size() < count && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    // Reads once more after the wait, so a timeout gives the records that did arrive and extra
    // ones show up too. They are sorted because openers run side by side and may write in any
    // order.
    std::vector<std::string> lines = records();
    std::sort(lines.begin(), lines.end());
    return lines;
  }

 private:
  testing::TempDir dir_;
};

// Children of this process that have ended but not been waited for.
struct Case {
  std::string target;
  bool allowed;
  std::string opened;  // the serialised address the opener receives, for refused targets
};

TEST(NavigationGuard, AllowsOrRefusesAndOpensOutside_WithRecordingOpenerStandIn) {
  const std::vector<Case> cases = {
      {"http://localhost:4123/desktop/onboarding", true, ""},
      {"http://localhost:1/desktop/onboarding", true, ""},
      {"http://localhost/desktop/onboarding", true, ""},
      {"http://127.0.0.1:8080/x", true, ""},
      {"ws://127.0.0.1:9/", true, ""},
      {"ftp://user:pw@127.0.0.1:2121/f?q#h", true, ""},
      {"http://2130706433/", true, ""},
      {"http://0x7f.1:3000/", true, ""},
      {"https://localhost:8443", true, ""},
      {"HTTP://LOCALHOST:3000/", true, ""},
      {"orvane://localhost/index.html?warm", true, ""},
      {"about:blank", true, ""},
      {"data:text/plain,hello", true, ""},
      {"blob:http://localhost:3000/0b1e2c", true, ""},
      {"http://sub.localhost:3000/", false, "http://sub.localhost:3000/"},
      {"http://notlocalhost/", false, "http://notlocalhost/"},
      {"http://localhost.evil.com/", false, "http://localhost.evil.com/"},
      {"http://127.0.0.2:3000/", false, "http://127.0.0.2:3000/"},
      {"http://[::1]:3000/", false, "http://[::1]:3000/"},
      {"http://0.0.0.0:3000/", false, "http://0.0.0.0:3000/"},
      {"https://example.com/help?a=1#top", false, "https://example.com/help?a=1#top"},
      {"mailto:someone@example.com", false, "mailto:someone@example.com"},
      {"file:///home/user/notes.txt", false, "file:///home/user/notes.txt"},
      {"file://localhost/etc/hosts", false, "file:///etc/hosts"},
      {"https://exa mple.com/", false, ""},
      {"", false, ""},
  };
  RecordingOpener recorder;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(guard_navigation(c.target, recorder.opener()), c.allowed);
    // The leading 1 is the argument count, so an address split into several arguments would not
    // match. The targets with a space in the host and with no text are refused without an opener,
    // so they add nothing here.
    if (!c.opened.empty()) expected.push_back("1|" + c.opened);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(recorder.wait_for_records(expected.size()), expected);
}

TEST(NavigationGuard, EachRefusalStartsOneOpenerAndNoneLingers_WithRecordingOpenerStandIn) {
  RecordingOpener recorder;
  std::vector<std::string> expected;
  for (int i = 0; i < 8; ++i) {
    // Each address is different, so a lost or doubled start shows up as a particular page in the
    // comparison.
    std::string target = "https://example.com/page" + std::to_string(i);
    EXPECT_FALSE(guard_navigation(target, recorder.opener()));
    expected.push_back("1|" + target);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(recorder.wait_for_records(expected.size()), expected);

  // An opener writes its line before it exits, so having all the records does not mean that the
  // children are gone. The count covers the whole test process, so it gets time to fall to zero.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (testing::zombie_children_of(::getpid()) > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(testing::zombie_children_of(::getpid()), 0u);
}

TEST(NavigationGuard, RefusesWhenTheOpenerCannotStartAndSaysSoOnce) {
  testing::TempDir dir;
  ExternalOpener missing = [&](const std::string& address) { return os::ToolCall{dir / "no-such-opener", {address}}; };
  ::testing::internal::CaptureStderr();
  // A failed start must not turn a refusal into permission: both outside addresses stay refused,
  // while the local one after them is allowed without needing an opener.
  EXPECT_FALSE(guard_navigation("https://example.com/", missing));
  EXPECT_FALSE(guard_navigation("mailto:someone@example.com", missing));
  EXPECT_TRUE(guard_navigation("http://localhost:3000/", missing));
  // All of stderr is compared, so a second message for the mailto address would fail the test.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Orvane cannot open links outside its window: " + (dir / "no-such-opener") +
                " could not be started: No such file or directory (os error 2)\n");
}

// Both profiles only build the call and nothing is started, so each can be checked on either
// platform.
TEST(NavigationGuard, PlatformOpenersTakeTheAddressAsTheirOnlyArgument) {
  const std::string address = "mailto:someone@example.com";
  os::ToolCall linux_call = os::linux_profile().open_external(address);
  EXPECT_EQ(linux_call.program, "/usr/bin/xdg-open");
  // Equality with a one-element vector rules out extra options as well as a changed address.
  EXPECT_EQ(linux_call.args, std::vector<std::string>{address});
  os::ToolCall macos_call = os::macos_profile().open_external(address);
  EXPECT_EQ(macos_call.program, "/usr/bin/open");
  EXPECT_EQ(macos_call.args, std::vector<std::string>{address});
}

}  // namespace
}  // namespace orvane::shell
