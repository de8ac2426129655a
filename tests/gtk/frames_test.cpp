// Whose rights a call carries, in real WebKitGTK with pages from real loopback servers: only
// the top frame's, judged by the address it had when it called, and only for a command
// named exactly.
#include <gtest/gtest.h>

#include <cctype>
#include <mutex>

#include "manifest/manifest.h"
#include "manifest/permissions.h"
#include "os/files.h"
#include "page_harness.h"
#include "support/file_server.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::PageHarness;
constexpr auto kBound = 20s;

// What the command gate was asked, and what it answered.
struct GateCall {
  std::string page;
  std::string command;
  bool allowed;
};

class RecordingGate {
 public:
  webview::CommandGate gate() {
    return [this](const std::string& label, const std::string& page, const std::string& command) -> Status {
      Status verdict = manifest::check_command(label, page, command);
      std::lock_guard lock(mutex_);
      calls_.push_back({page, command, static_cast<bool>(verdict)});
      return verdict;
    };
  }
  std::vector<GateCall> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::vector<GateCall> calls_;
};

// Tries the command every way a frame could, and tells the top frame what came of it.
const char* kProbe =
    "(async () => { const out = [];"
    " try { await window.orvane.invoke('toggle_maximize'); out.push('invoke=allowed'); }"
    " catch (error) { out.push('invoke!' + error.message); }"
    " try { await window.webkit.messageHandlers.orvane.postMessage('toggle_maximize'); out.push('channel=allowed'); }"
    " catch (error) { out.push('channel!' + error.message); }"
    " out.push('bridge=' + typeof window.webkit.messageHandlers.bridge);"
    " parent.postMessage({ kind: KIND, outcome: out.join('|') }, '*'); })();";

std::string probe_for(const std::string& kind_expression) {
  std::string probe = kProbe;
  probe.replace(probe.find("KIND"), 4, kind_expression);
  return probe;
}

TEST(FrameRights, EveryKindOfInnerFrameIsRefusedAndTheTopFrameKeepsItsGrant) {
  testing::TempDir top_folder, other_folder;
  testing::FileServer top_server(top_folder.path()), other_server(other_folder.path());
  const std::string other_port = std::to_string(other_server.port());
  ASSERT_TRUE(os::write_file(
      other_folder / "inner.html",
      "<!doctype html><script>" + probe_for("decodeURIComponent(location.hash.slice(1))") + "</script>"));
  // The inner frames: a loopback server on another port under both names, a data address
  // and a srcdoc document, each running the probe, which reaches the page percent-encoded in
  // a data attribute so that its quotes need no escaping.
  std::string page =
      "<!doctype html><title>top</title><body><script>"
      "window.outcomes = {};"
      "addEventListener('message', (event) => { outcomes[event.data.kind] = event.data.outcome; });"
      "const source = decodeURIComponent(document.currentScript.dataset.probe);"
      "const probe = (kind) => '<scr' + 'ipt>' + source.replace('KIND', JSON.stringify(kind)) + '</scr' + 'ipt>';"
      "const frame = (configure) => { const element = document.createElement('iframe');"
      " configure(element); document.body.appendChild(element); };"
      "frame((element) => { element.srcdoc = probe('srcdoc'); });"
      "frame((element) => { element.src = 'data:text/html,' + encodeURIComponent(probe('data')); });"
      "for (const host of ['localhost', '127.0.0.1']) frame((element) => {"
      " element.src = 'http://' + host + ':" +
      other_port +
      "/inner.html#' + host; });"
      "</script></body>";
  std::string encoded;
  for (unsigned char c : std::string(kProbe)) {
    static const char* hex = "0123456789ABCDEF";
    if (std::isalnum(c)) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  page.replace(page.find("<script>"), 8, "<script data-probe=\"" + encoded + "\">");
  ASSERT_TRUE(os::write_file(top_folder / "top.html", page));

  RecordingGate gate;
  PageHarness harness(manifest::app_config({.version = ORVANE_TEST_VERSION}), gate.gate());
  std::optional<std::string> inner, top;
  harness.run(
      [&](webview::App app) { return app.create_window(harness.launch_screen_window()); },
      [&](webview::App app) {
        if (!harness.wait_for_finished_load("orvane://localhost/", kBound)) return;
        app.window("main")->navigate(top_server.url("top.html"));
        if (!harness.wait_for_finished_load(top_server.url("top.html"), kBound)) return;
        const std::string refused =
            "invoke!Command toggle_maximize not allowed by ACL|"
            "channel!Command toggle_maximize not allowed by ACL|bridge=undefined";
        std::string expected;
        for (const char* kind : {"127.0.0.1", "data", "localhost", "srcdoc"}) {
          expected += std::string(expected.empty() ? "" : "\n") + kind + " " + refused;
        }
        inner = harness.poll_page(app,
                                  "Object.keys(outcomes).sort().map((kind) => kind + ' ' + outcomes[kind]).join('\\n')",
                                  expected, kBound);
        EXPECT_EQ(inner, expected);
        // The top frame: its grant through the bridge, nothing through the channel every
        // frame sees, and the bridge's own channel out of its reach.
        app.window("main")->eval(
            "(async () => { const out = [];"
            " out.push(String(await window.orvane.invoke('toggle_maximize')));"
            " try { await window.webkit.messageHandlers.orvane.postMessage('toggle_maximize'); out.push('allowed'); }"
            " catch (error) { out.push(error.message); }"
            " out.push(typeof window.webkit.messageHandlers.bridge);"
            " window.topOutcome = out.join('|'); })();");
        top = harness.poll_page(app, "window.topOutcome",
                                "undefined|Command toggle_maximize not allowed by ACL|undefined", kBound);
      });
  EXPECT_EQ(top, "undefined|Command toggle_maximize not allowed by ACL|undefined");
  // Only the top frame's call reached the gate, with the top frame's address.
  std::vector<std::string> asked;
  for (const auto& call : gate.calls())
    asked.push_back(call.page + " " + call.command + (call.allowed ? " allowed" : " refused"));
  EXPECT_EQ(asked, std::vector<std::string>{top_server.url("top.html") + " toggle_maximize allowed"});
}

TEST(FrameRights, ACommandNameMustMatchByteForByte) {
  RecordingGate gate;
  PageHarness harness(manifest::app_config({.version = ORVANE_TEST_VERSION}), gate.gate());
  struct Case {
    const char* literal;  // as the page writes it
    std::string name;     // as the gate must see it
    const char* outcome;
  };
  const std::vector<Case> cases = {
      {"'toggle_maximize\\u0000x'", std::string("toggle_maximize\0x", 17), "refused"},
      {"'toggle_maximize\\u0000'", std::string("toggle_maximize\0", 16), "refused"},
      {"'toggle_maximize '", "toggle_maximize ", "refused"},
      {"' toggle_maximize'", " toggle_maximize", "refused"},
      {"'Toggle_maximize'", "Toggle_maximize", "refused"},
      {"'app_version\\u0000x'", std::string("app_version\0x", 13), "refused"},
      {"'app_version'", "app_version", "=0.2.4"},
  };
  std::string names, expected;
  for (const auto& c : cases) {
    names += std::string(names.empty() ? "" : ",") + c.literal;
    expected += std::string(expected.empty() ? "" : "|") + c.outcome;
  }
  std::optional<std::string> outcome;
  harness.run(
      [&](webview::App app) { return app.create_window(harness.launch_screen_window()); },
      [&](webview::App app) {
        if (!harness.wait_for_finished_load("orvane://localhost/", kBound)) return;
        // "refused" only for the refusal text naming the command exactly as given.
        app.window("main")->eval("(async () => { const out = []; for (const name of [" + names +
                                 "]) {"
                                 " try { out.push('=' + String(await window.orvane.invoke(name))); }"
                                 " catch (error) { out.push(error.message === 'Command ' + name + ' not allowed by ACL'"
                                 "   ? 'refused' : JSON.stringify(error.message)); } }"
                                 " window.named = out.join('|'); })();");
        outcome = harness.poll_page(app, "window.named", expected, kBound);
      });
  EXPECT_EQ(outcome, expected);
  std::vector<std::string> asked;
  for (const auto& call : gate.calls()) asked.push_back(call.command);
  std::vector<std::string> named;
  for (const auto& c : cases) named.push_back(c.name);
  EXPECT_EQ(asked, named);
}

TEST(FrameRights, ANavigationRacingCallsNeverLendsThemTheNextPagesRights) {
  testing::TempDir folder;
  testing::FileServer server(folder.path());
  // A page of the local host asks for what only the launch screen may have, many times and
  // without pause, while the program sends the window to the launch screen (the page itself
  // may not go there).
  ASSERT_TRUE(os::write_file(folder / "race.html",
                             "<!doctype html><body><script>"
                             "const ask = () => window.orvane.invoke('window_title').catch(() => {});"
                             "for (let i = 0; i < 100; i++) ask();"
                             "for (let i = 0; i < 100; i++) ask();"
                             "setInterval(() => { for (let i = 0; i < 100; i++) ask(); }, 0);"
                             "</script></body>"));
  RecordingGate gate;
  PageHarness harness(manifest::app_config({.version = ORVANE_TEST_VERSION}), gate.gate());
  harness.run(
      [&](webview::App app) { return app.create_window(harness.launch_screen_window()); },
      [&](webview::App app) {
        if (!harness.wait_for_finished_load("orvane://localhost/", kBound)) return;
        app.window("main")->navigate(server.url("race.html"));
        ASSERT_TRUE(harness.wait_for_finished_load(server.url("race.html"), kBound));
        app.window("main")->navigate("orvane://localhost/index.html?after");
        ASSERT_TRUE(harness.wait_for_finished_load("orvane://localhost/index.html?after", kBound));
        // A call of the launch screen's own, answered after every call sent before it.
        app.window("main")->eval("window.orvane.invoke('window_title').then((title) => { window.title = title; });");
        EXPECT_EQ(harness.poll_page(app, "window.title", "Orvane", kBound), "Orvane");
      });
  // Every call carries the page that sent it: the racing ones are refused, and the launch
  // screen's one call is its own.
  size_t racing = 0, launch_screen = 0;
  for (const auto& call : gate.calls()) {
    if (call.page == server.url("race.html")) {
      ++racing;
      EXPECT_FALSE(call.allowed) << call.command;
    } else {
      ++launch_screen;
      EXPECT_EQ(call.page, "orvane://localhost/index.html?after");
    }
  }
  EXPECT_GE(racing, 200u);
  EXPECT_EQ(launch_screen, 1u);
}

}  // namespace
}  // namespace orvane
