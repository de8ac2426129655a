/*
 * Drives run_curl and fetch_feed with shell scripts in curl's place, then with the real
 * /usr/bin/curl. The scripts echo their arguments or fail on purpose, so a test reads what curl
 * was given from its output. run_curl reports how the process ended, while fetch_feed turns
 * anything but success into an error with a text for people. The last test lets a local server
 * send too much and checks both the refusal and how little was sent.
 */
#include "updater/curl_runner.h"

#include <gtest/gtest.h>

#include "os/files.h"
#include "support/stream_server.h"
#include "support/temp_dir.h"

namespace orvane::updater {
namespace {

using namespace std::chrono_literals;

// Stand-ins for curl that show what it is given and misbehave on purpose.
std::string stand_in(const testing::TempDir& dir, const std::string& body) {
  std::string path = dir / "curl";
  EXPECT_TRUE(os::write_file(path, "#!/bin/sh\n" + body, 0755));
  // Set again after the write, so that the script is executable whatever the umask took from the
  // mode it was created with.
  EXPECT_TRUE(os::set_permissions(path, 0755));
  return path;
}

TEST(RunCurl, FixedArgumentsAndLimitsComeFirstAndStandardInputIsEmpty_WithEchoingCurlStandIn) {
  struct Case {
    std::string name;
    CurlLimits limits;
    std::string arguments;
  };
  // A limit left unset adds no option. A stall limit of 60 s becomes three: under 1 byte a second
  // for 60 seconds ends the transfer, and connecting gets the same 60 seconds.
  const Case cases[] = {
      {"no limits", {}, "-fsSL\n"},
      {"a time limit", {.total_time = 600s}, "-fsSL\n--max-time\n600\n"},
      {"a stall limit", {.stall_time = 60s}, "-fsSL\n--speed-limit\n1\n--speed-time\n60\n--connect-timeout\n60\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    // Each argument is printed on a line of its own, so "/tmp/a b" shows that a space does not
    // split it. The closing cat would wait or add output if standard input were not empty.
    auto end =
        run_curl({"-o", "/tmp/a b", "http://127.0.0.1/x"}, c.limits, stand_in(dir, "printf '%s\\n' \"$@\"; cat\n"));
    ASSERT_TRUE(end) << end.error().text();
    EXPECT_TRUE(end->succeeded());
    EXPECT_EQ(end->out, c.arguments + "-o\n/tmp/a b\nhttp://127.0.0.1/x\n");
  }
}

TEST(FetchFeed, TheFeedIsFetchedWithinItsTimeLimit_WithEchoingCurlStandIn) {
  testing::TempDir dir;
  auto body = fetch_feed("http://127.0.0.1/feed.json", stand_in(dir, "printf '%s\\n' \"$@\"\n"));
  ASSERT_TRUE(body) << body.error().text();
  EXPECT_EQ(*body, "-fsSL\n--max-time\n600\nhttp://127.0.0.1/feed.json\n");
}

TEST(FetchFeed, FailureIsStandardErrorWithInvalidBytesReplaced_WithFailingCurlStandIn) {
  struct Case {
    std::string name, script, text;
    int exit_code;
  };
  // The byte \377 is never valid UTF-8 and comes back as U+FFFD, the bytes EF BF BD. The "out" on
  // standard output must not appear in the error.
  const Case cases[] = {
      {"exit status", "printf 'out'; printf 'curl: (6) bad \\377 host\\n' >&2; exit 6\n",
       "curl: (6) bad \xEF\xBF\xBD host\n", 6},
      {"signal", "printf 'ended' >&2; kill -9 $$\n", "ended", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    std::string curl = stand_in(dir, c.script);
    auto body = fetch_feed("http://127.0.0.1/", curl);
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().text(), c.text);
    // For run_curl a failing curl is still a result: exit 6 gives 6, and an end by signal gives
    // -1.
    auto end = run_curl({"http://127.0.0.1/"}, {}, curl);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_code(), c.exit_code);
  }
}

TEST(FetchFeed, RealCurlReportsAnUnreachableHostInItsOwnWords) {
  // Port 1 on the loopback interface refuses connections.
  auto body = fetch_feed("http://127.0.0.1:1/feed.json", "/usr/bin/curl");
  ASSERT_FALSE(body);
  EXPECT_TRUE(body.error().text().starts_with("curl: (7) ")) << body.error().text();
  EXPECT_TRUE(body.error().text().ends_with("\n"));
}

// However much a server sends, no more than 1 MiB of it is kept, and curl is stopped as soon
// as it hands over more: the fetch ends long before the server could send it all.
TEST(FetchFeed, AFeedLargerThan1MiBIsRefusedAndCurlStopped_WithServersThatSendTooMuch) {
  constexpr uint64_t kMiB = 1024 * 1024;
  struct Case {
    std::string name;
    testing::StreamPlan plan;
    bool accepted;
  };
  const Case cases[] = {
      {"exactly 1 MiB", {.body = "{ }", .repeated_to = kMiB}, true},
      {"one byte more", {.body = "{ }", .repeated_to = kMiB + 1}, false},
      {"a body that never ends", {.body = "[[[[", .endless = true}, false},
      {"a body that drips without end",
       {.body = "[", .endless = true, .bytes_per_second = 512 * 1024, .piece = 1024},
       false},
      {"a declared 2 GB", {.body = "{\"version\": ", .repeated_to = 2'000'000'000}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::StreamServer server(c.plan);
    auto body = fetch_feed(server.url("latest.json"), "/usr/bin/curl");
    if (c.accepted) {
      ASSERT_TRUE(body) << body.error().text();
      EXPECT_EQ(body->size(), kMiB);
    } else {
      ASSERT_FALSE(body);
      EXPECT_EQ(body.error().text(), "the release feed is larger than 1 MiB");
      // Some data is already in socket and pipe buffers when curl is stopped, so the bound is
      // loose, yet far below the declared 2 GB.
      EXPECT_LT(server.bytes_sent(), 32 * kMiB);
    }
  }
}

}  // namespace
}  // namespace orvane::updater
