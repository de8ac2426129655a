#pragma once
// The headless backend's log: every request the program makes of the screen, in the order
// the main thread carried it out, readable and awaitable from any thread.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "webview/backend.h"

namespace orvane::webview::headless {

enum class Action {
  create_window,
  show,
  hide,
  unminimize,
  focus,
  navigate,
  /// A navigation that the window's guard refused.
  navigation_refused,
  eval,
  /// A script kept to run on every later load of a compiled-in page.
  eval_on_asset_page_loads,
  /// The page was asked whether it may be left; the detail is the question's text.
  ask_to_leave,
  page_load_started,
  page_load_finished,
  /// A window went away after a close request nobody prevented.
  window_closed,
  create_tray,
  menu_text,
  menu_enabled,
  exit_requested,
  exit,
};

/// One recorded request or event.
struct Record {
  Action action;
  /// The window's label or the menu item's id; empty for the tray and the event loop.
  std::string subject;
  /// The page address, script, menu text, "true"/"false" for enabled, or the exit code.
  std::string detail;
  /// The menu of a created tray.
  std::vector<MenuEntry> menu;
};

class Recorder {
 public:
  using Predicate = std::function<bool(const std::vector<Record>&)>;

  void add(Record record);
  std::vector<Record> records() const;
  /// The records of one action (and subject, when given), in order.
  std::vector<Record> records_of(Action action, const std::string& subject = {}) const;
  /// Waits until `predicate` holds for the log; false when `timeout` passes first.
  bool wait_for(const Predicate& predicate, std::chrono::milliseconds timeout) const;
  /// Waits until at least `count` records of `action` (for `subject`, when given) exist.
  bool wait_for_count(Action action, size_t count, std::chrono::milliseconds timeout,
                      const std::string& subject = {}) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Record> records_;
};

/// True when the record is of `action` and, for a non-empty `subject`, about it.
bool matches(const Record& record, Action action, const std::string& subject);

}  // namespace orvane::webview::headless
