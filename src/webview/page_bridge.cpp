#include "webview/page_bridge.h"

#include <variant>

#include "base/json_writer.h"
#include "webview/command_refusal.h"

namespace orvane::webview {

namespace {

// It carries each call of the page's `window.orvane.invoke` to the native side with the
// address the frame has at that moment, and carries the answer back. Texts alone cross
// between the worlds, as JSON.
constexpr const char* kTopFrameScript = R"JS((() => {
  const channel = window.webkit.messageHandlers.bridge;
  const answer = (id, outcome) => document.dispatchEvent(
      new CustomEvent("orvane:answer", { detail: JSON.stringify(Object.assign({ id }, outcome)) }));
  document.addEventListener("orvane:call", (event) => {
    if (typeof event.detail !== "string") return;
    let call;
    try { call = JSON.parse(event.detail); } catch { return; }
    if (call === null || typeof call !== "object" || typeof call.command !== "string") return;
    channel.postMessage({ command: call.command, page: location.href }).then(
        (reply) => answer(call.id, JSON.parse(reply)),
        (error) => answer(call.id, { error: String(error && error.message) }));
  });
})();)JS";

// The top frame's calls go to the bridge's world; a frame inside the page has no rights of
// its own and is refused as the native side would refuse it. REFUSAL_BEFORE and
// REFUSAL_AFTER stand for the words of the refusal.
constexpr const char* kPageScript = R"JS((() => {
  let invoke;
  if (window.top !== window) {
    invoke = (command) => Promise.reject(new Error(REFUSAL_BEFORE + String(command) + REFUSAL_AFTER));
  } else {
    const waiting = new Map();
    let last = 0;
    document.addEventListener("orvane:answer", (event) => {
      let outcome;
      try { outcome = JSON.parse(event.detail); } catch { return; }
      const call = waiting.get(outcome.id);
      if (!call) return;
      waiting.delete(outcome.id);
      if ("error" in outcome) call.reject(new Error(outcome.error)); else call.resolve(outcome.value);
    });
    invoke = (command) => new Promise((resolve, reject) => {
      const id = ++last;
      waiting.set(id, { resolve, reject });
      document.dispatchEvent(new CustomEvent("orvane:call", { detail: JSON.stringify({ id, command: String(command) }) }));
    });
  }
  Object.defineProperty(window, "orvane", { value: Object.freeze({ invoke }), enumerable: false });
})();)JS";

void replace(std::string& text, std::string_view placeholder, std::string_view with) {
  text.replace(text.find(placeholder), placeholder.size(), with);
}

/// What a command gives back to the page: nothing, a text or a truth value.
using Answer = std::variant<std::monostate, std::string, bool>;

std::string reply_with(const char* member, const std::string& quoted) {
  return std::string("{\"") + member + "\":" + quoted + "}";
}

std::string reply_for(const Result<Answer>& answered) {
  if (!answered) {
    Result<std::string> quoted = json::quote(answered.error().text());
    return reply_with("error", quoted ? *quoted : "\"the answer could not be written\"");
  }
  if (const auto* truth = std::get_if<bool>(&*answered)) return reply_with("value", *truth ? "true" : "false");
  if (const auto* text = std::get_if<std::string>(&*answered)) {
    Result<std::string> quoted = json::quote(*text);
    return quoted ? reply_with("value", *quoted) : reply_with("error", "\"the answer could not be written\"");
  }
  return "{}";
}

}  // namespace

PageBridge::PageBridge(std::string label, std::string app_version, const CommandGate* gate, BridgeWindow& window)
    : label_(std::move(label)), app_version_(std::move(app_version)), gate_(gate), window_(window) {}

const std::string& PageBridge::top_frame_script() {
  static const std::string script = kTopFrameScript;
  return script;
}

const std::string& PageBridge::page_script() {
  static const std::string script = [] {
    std::string text = kPageScript;
    replace(text, "REFUSAL_BEFORE", *json::quote(kRefusalBefore));
    replace(text, "REFUSAL_AFTER", *json::quote(kRefusalAfter));
    return text;
  }();
  return script;
}

std::string PageBridge::refuse_page_message(const std::optional<std::string>& command) {
  return command ? refusal_text(*command) : std::string("a command name must be a string");
}

std::string PageBridge::answer(const std::optional<std::string>& command, const std::optional<std::string>& page) {
  auto perform = [&]() -> Result<Answer> {
    if (!command) return failure("a command name must be a string");
    // The address the top frame had when it sent the call, not the one the window shows
    // when the call arrives: a navigation in between never lends the call the next page's
    // rights.
    if (!page || gate_ == nullptr || !*gate_) return failure(refusal_text(*command));
    TRY((*gate_)(label_, *page, *command));
    if (*command == "start_dragging") {
      TRY(window_.start_dragging());
      return Answer{};
    }
    if (*command == "toggle_maximize") {
      window_.toggle_maximize();
      return Answer{};
    }
    if (*command == "is_maximized") return Answer{window_.is_maximized()};
    if (*command == "window_title") return Answer{window_.title()};
    if (*command == "app_version") return Answer{app_version_};
    return failure("Command " + *command + " is not available on this platform");
  };
  return reply_for(perform());
}

}  // namespace orvane::webview
