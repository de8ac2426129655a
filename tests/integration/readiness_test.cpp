// The health probe against loopback servers that misbehave on purpose, and the readiness
// wait against the demo local host.
#include "localhost/readiness.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <thread>

#include "localhost/launch.h"
#include "os/files.h"
#include "os/loopback_twin.h"
#include "os/signals.h"
#include "os/socket.h"
#include "support/local_host_support.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace orvane::localhost {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedServer;

ScriptedServer::Answer answering(std::vector<std::string> pieces) {
  return [pieces = std::move(pieces)](const os::Fd& connection, const std::string&, const std::shared_future<void>&) {
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(50ms);
      (void)os::send_all(connection, pieces[i]);
    }
  };
}

void never_answering(const os::Fd&, const std::string&, const std::shared_future<void>& released) { released.wait(); }

void closing_at_once(const os::Fd&, const std::string&, const std::shared_future<void>&) {}

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override { os::ignore_broken_pipe(); }
  void write_port(const std::string& port_json) {
    ASSERT_TRUE(os::write_file(tmp / "host.json", "{\"name\":\"demo\",\"port\":" + port_json + "}"));
  }
  testing::TempDir tmp;
};

TEST_F(ProbeTest, ReadyOnlyForAWellFormedPortAndAFirstPieceStartingWithTheReadyPrefix) {
  struct Case {
    const char* name;
    ScriptedServer::Answer answer;
    bool read_request;
    // The member "port" as JSON; "{port}" stands for the server's port.
    std::string port_json;
    bool ready;
  };
  const std::vector<Case> cases = {
      {"200 answer", answering({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}), true, "{port}", true},
      {"200 with only the status line's first 13 bytes", answering({"HTTP/1.1 200 "}), true, "{port}", true},
      {"port as a string of digits", answering({"HTTP/1.1 200 OK\r\n\r\n"}), true, "\"{port}\"", false},
      {"port with an exponent", answering({"HTTP/1.1 200 OK\r\n\r\n"}), true, "{port}e0", false},
      {"another status", answering({"HTTP/1.1 503 Service Unavailable\r\n\r\n"}), true, "{port}", false},
      {"another protocol version", answering({"HTTP/1.0 200 OK\r\n\r\n"}), true, "{port}", false},
      {"no blank after 200", answering({"HTTP/1.1 200\r\n\r\n"}), true, "{port}", false},
      {"status line in pieces", answering({"HTTP/1.1 2", "00 OK\r\n\r\n"}), true, "{port}", false},
      {"accepts and never answers", never_answering, true, "{port}", false},
      {"closes at once", closing_at_once, false, "{port}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(c.answer, c.read_request);
    std::string port_json = c.port_json;
    port_json.replace(port_json.find("{port}"), 6, std::to_string(server.port()));
    write_port(port_json);

    Result<std::optional<uint16_t>> probed = probe_health(tmp.path());

    ASSERT_TRUE(probed) << probed.error().text();
    EXPECT_EQ(probed->has_value(), c.ready);
    if (c.ready) {
      EXPECT_EQ(**probed, server.port());
    }
  }
}

TEST_F(ProbeTest, SendsTheHealthRequestTo127001NamingLocalhost) {
  ScriptedServer server(answering({"HTTP/1.1 200 OK\r\n\r\n"}));
  write_port(std::to_string(server.port()));
  ASSERT_TRUE(probe_health(tmp.path()));
  EXPECT_EQ(server.request(), "GET /api/health HTTP/1.1\r\nHost: localhost:" + std::to_string(server.port()) +
                                  "\r\nConnection: close\r\n\r\n");
}

// Not ready, and no failure that would end the wait.
bool not_ready(const Result<std::optional<uint16_t>>& probed) { return probed && !probed->has_value(); }

TEST_F(ProbeTest, NotReadyWithoutAUsableHostFileOrListener) {
  EXPECT_TRUE(not_ready(probe_health(tmp.path())));
  ASSERT_TRUE(os::write_file(tmp / "host.json", "{\"port\": 12"));
  EXPECT_TRUE(not_ready(probe_health(tmp.path())));
  // A port that was free a moment ago: the connection is refused.
  uint16_t closed_port;
  {
    ScriptedServer server(closing_at_once);
    closed_port = server.port();
  }
  write_port(std::to_string(closed_port));
  EXPECT_TRUE(not_ready(probe_health(tmp.path())));
}

// Each file would name a live server answering "HTTP/1.1 200 " if it were read, so only
// the refusal to read it keeps the probe from being ready; none of them may block or
// exhaust memory.
TEST_F(ProbeTest, HostFileCountsOnlyAsARegularFileOfAtMost64KiB) {
  const std::string host_json = tmp / "host.json";
  struct Case {
    const char* name;
    std::function<void(const std::string& document)> plant;
    bool ready;
  };
  auto padded_to = [](const std::string& document, size_t size) {
    return document + std::string(size - document.size(), ' ');
  };
  const std::vector<Case> cases = {
      {"exactly 64 KiB", [&](const std::string& d) { ASSERT_TRUE(os::write_file(host_json, padded_to(d, 65536))); },
       true},
      {"one byte more", [&](const std::string& d) { ASSERT_TRUE(os::write_file(host_json, padded_to(d, 65537))); },
       false},
      {"a link to a good file",
       [&](const std::string& d) {
         ASSERT_TRUE(os::write_file(tmp / "elsewhere.json", d));
         ASSERT_EQ(::symlink((tmp / "elsewhere.json").c_str(), host_json.c_str()), 0);
       },
       false},
      {"a link to /dev/zero", [&](const std::string&) { ASSERT_EQ(::symlink("/dev/zero", host_json.c_str()), 0); },
       false},
      {"a FIFO", [&](const std::string&) { ASSERT_EQ(::mkfifo(host_json.c_str(), 0600), 0); }, false},
      {"a folder", [&](const std::string&) { ASSERT_TRUE(os::create_dir(host_json)); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(os::remove_entry_if_present(host_json));
    ScriptedServer server(answering({"HTTP/1.1 200 OK\r\n\r\n"}));
    c.plant("{\"port\":" + std::to_string(server.port()) + "}");

    auto probed = std::async(std::launch::async, [&] { return probe_health(tmp.path()); });
    ASSERT_EQ(probed.wait_for(20s), std::future_status::ready) << "the probe blocked";
    Result<std::optional<uint16_t>> outcome = probed.get();
    ASSERT_TRUE(outcome) << outcome.error().text();
    EXPECT_EQ(outcome->has_value(), c.ready);
  }
}

TEST_F(ProbeTest, SendingToAResetConnectionIsAnErrorNotTheEndOfTheProcess) {
  ScriptedServer server([](const os::Fd& connection, const std::string&, const std::shared_future<void>&) {
    // Zero linger makes the close a reset.
    linger abort{1, 0};
    ::setsockopt(connection.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  });
  Result<os::Fd> client = os::connect_tcp("127.0.0.1", server.port(), 1000ms);
  ASSERT_TRUE(client);
  ASSERT_TRUE(os::send_all(*client, "GET / HTTP/1.1\r\n\r\n"));
  Status sent;
  ASSERT_TRUE(testing::wait_until(
      [&] {
        sent = os::send_all(*client, std::string(4096, 'x'));
        return !sent;
      },
      10s));
  EXPECT_TRUE(sent.error().text() == "Connection reset by peer (os error 104)" ||
              sent.error().text() == "Broken pipe (os error 32)")
      << sent.error().text();
}

// The demo host, started through a wrapper that sets its own misbehaviour variables, and
// stopped when the scene ends. One watch of the port file serves every start in the scene,
// as one serves every start of the supervisor's run.
struct DemoHostScene {
  DemoHostScene() {
    EXPECT_TRUE(os::create_dir(data));
    port_file.emplace(watch_port_file(data).value());
  }
  ~DemoHostScene() { stop_local_host(local_host); }

  Result<std::string> start(const std::string& variables, const ReadinessTimings& timings) {
    return start_script(variables + " exec node " + testing::demo_host_script(), timings);
  }

  Result<std::string> start_script(const std::string& body, const ReadinessTimings& timings) {
    testing::write_script(tmp / "host.sh", body);
    auto recorded_at =
        launch_local_host({"/bin/sh", tmp / "host.sh", tmp.path()}, data, ORVANE_TEST_VERSION, local_host);
    if (!recorded_at) return failure(recorded_at.error().text());
    return wait_until_ready(local_host, data, *recorded_at, timings, {}, &*port_file);
  }

  testing::TempDir tmp;
  std::string data = tmp / "data";
  LocalHost local_host;
  std::optional<os::FolderWatch> port_file;
};

class WaitTest : public ::testing::Test, public DemoHostScene {};

TEST_F(WaitTest, OutcomesOfTheDemoHost) {
  ReadinessTimings quick{10ms, 1500ms, 100ms, 150ms};
  ReadinessTimings patient{10ms, 30000ms, 100ms, 150ms};
  struct Case {
    const char* variables;
    ReadinessTimings timings;
    std::string expected;  // "{address}" for a hand-off
  };
  const std::vector<Case> cases = {
      {"", patient, "{address}"},
      {"ORVANE_DEMO_EXIT_CODE=3", patient,
       "Orvane's local host exited (exit status: 3). See daemon.log in the app data folder."},
      {"ORVANE_DEMO_EXIT_CODE=0", patient,
       "Orvane's local host exited (exit status: 0). See daemon.log in the app data folder."},
      {"ORVANE_DEMO_NEVER_HEALTHY=1", quick, kDidNotStart},
      {"ORVANE_DEMO_BAD_PORT=string", quick, kDidNotStart},
      {"ORVANE_DEMO_PIECES=1", quick, kDidNotStart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variables);
    DemoHostScene scene;
    Result<std::string> outcome = scene.start(c.variables, c.timings);
    if (c.expected == "{address}") {
      ASSERT_TRUE(outcome) << outcome.error().text();
      auto port = port_from_host_json(os::read_file(scene.data + "/host.json").value_or(""));
      ASSERT_TRUE(port);
      EXPECT_EQ(*outcome, hand_off_address(*port));
    } else {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error().text(), c.expected);
    }
  }
}

// The host answers once it has written its port file, so the wait looks again as soon as
// the file appears instead of sleeping out the pause, however long that pause is; and so it
// does for a restarted host with the same watch, which still holds what came after the
// first hand-off (the first host's file, the restart's removal of it).
TEST_F(WaitTest, ThePortFileAppearingCutsThePauseShortForEveryStart) {
  const ReadinessTimings minute_long_pause{60s, 120s, 100ms, 150ms};
  for (const char* start_of_run : {"first", "restart"}) {
    SCOPED_TRACE(start_of_run);
    auto outcome = std::async(std::launch::async, [this, &minute_long_pause] { return start("", minute_long_pause); });
    ASSERT_EQ(outcome.wait_for(30s), std::future_status::ready) << "the wait slept out its pause";
    Result<std::string> address = outcome.get();
    ASSERT_TRUE(address) << address.error().text();
    EXPECT_EQ(*address, hand_off_address(port_from_host_json(os::read_file(data + "/host.json").value()).value()));
    ASSERT_TRUE(os::write_file(data + "/host.json", "{\"port\":1}"));
    stop_local_host(local_host);
  }
}

TEST_F(WaitTest, BrokenSlotCannotBeChecked) {
  LocalHost broken;
  try {
    broken.with_slot([](LocalHost::Slot&) -> int { throw std::runtime_error("broken"); });
  } catch (const std::runtime_error&) {
  }
  Result<std::string> outcome = wait_until_ready(broken, tmp.path(), os::MonotonicClock::now());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().text(), kCannotCheck);
}

TEST_F(WaitTest, LimitIsCountedFromTheRecordingAndChecksAtLeastOnce) {
  // A recording long ago: one pass runs, then the limit has passed.
  Result<std::string> outcome =
      wait_until_ready(local_host, tmp.path(), os::MonotonicClock::now() - 31s, ReadinessTimings{});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().text(), kDidNotStart);

  // A host that is already healthy is handed off on that one pass.
  ASSERT_TRUE(
      launch_local_host({"node", testing::demo_host_script(), tmp.path()}, data, ORVANE_TEST_VERSION, local_host));
  std::optional<uint16_t> port;
  ASSERT_TRUE(testing::wait_until(
      [&] {
        port = probe_health(data).value_or(std::nullopt);
        return port.has_value();
      },
      20s));
  outcome = wait_until_ready(local_host, data, os::MonotonicClock::now() - 31s, ReadinessTimings{});
  ASSERT_TRUE(outcome) << outcome.error().text();
  EXPECT_EQ(*outcome, hand_off_address(*port));
}

// Another user can listen on the port an earlier host left in "host.json" and answer the
// health check. The new host's own file is the only one read, and the port it names must be
// held by the new host's process group; the foreign listener never gets the window.
TEST_F(WaitTest, AnotherProcessAnsweringOnTheStalePortIsRefused) {
  testing::ForeignListener foreign;
  const std::string foreign_host_json = "{\"port\":" + std::to_string(foreign.port()) + "}";
  ReadinessTimings patient{10ms, 30000ms, 100ms, 150ms};
  ReadinessTimings quick{10ms, 1500ms, 100ms, 150ms};

  // The earlier run's file is there; the new host writes its own only after a while.
  ASSERT_TRUE(os::write_file(data + "/host.json", foreign_host_json));
  Result<std::string> outcome = start_script("sleep 1; exec node " + testing::demo_host_script(), patient);
  ASSERT_TRUE(outcome) << outcome.error().text();
  auto port = port_from_host_json(os::read_file(data + "/host.json").value_or(""));
  ASSERT_TRUE(port);
  EXPECT_NE(*port, foreign.port());
  EXPECT_EQ(*outcome, hand_off_address(*port));
  EXPECT_EQ(foreign.answered(), 0u);
  stop_local_host(local_host);

  // A file naming the foreign port, though written during this run, is not enough: the
  // listener there answers, but it is not the host's.
  DemoHostScene scene;
  outcome = scene.start_script(
      "printf '%s' '" + foreign_host_json + "' > \"$ORVANE_DESKTOP_DATA_DIR/host.json\"\nexec sleep 30", quick);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().text(), kDidNotStart);
  EXPECT_GT(foreign.answered(), 0u) << "the foreign listener was asked, and refused for whose it is";
}

}  // namespace
}  // namespace orvane::localhost

namespace orvane::localhost {
namespace {

// The window reaches "localhost", which the engine tries on ::1 before 127.0.0.1: a host
// whose port is held there by anyone else is healthy on 127.0.0.1 and never gets the window.
TEST_F(WaitTest, AHostWhosePortIsHeldOnTheOtherLoopbackFamilyIsNeverHandedTheWindow) {
  os::Fd squatter(os::bind_ipv6_loopback(0));
  if (!squatter.valid()) GTEST_SKIP() << "no IPv6 loopback here";
  const uint16_t port = os::bound_port(squatter.get());
  const std::string host =
      "const http = require('http'); const fs = require('fs');"
      "const s = http.createServer((q, a) => a.end('ok'));"
      "s.listen(" +
      std::to_string(port) +
      ", '127.0.0.1', () => fs.writeFileSync("
      "process.env.ORVANE_DESKTOP_DATA_DIR + '/host.json', JSON.stringify({port: s.address().port})));";
  Result<std::string> outcome = start_script("exec node -e \"" + host + "\"", {10ms, 30000ms, 100ms, 150ms});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().text(), twin_taken_message(port));
  EXPECT_EQ(twin_taken_message(8080),
            "Another program holds port 8080 on ::1, where the window would look for Orvane's local host first. "
            "Orvane did not open the window there.");
}

}  // namespace
}  // namespace orvane::localhost
