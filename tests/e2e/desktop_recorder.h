#pragma once
// The desktop's notification service and file manager on a session's private bus, played
// by tests/e2e/notification_recorder.py, which records what the app sends them.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app_session.h"

namespace orvane::testing {

struct Notice {
  uint32_t id = 0;
  std::string app_name;
  std::string app_icon;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
  std::string desktop_entry;
  /// When it arrived, on the monotonic clock.
  int64_t at_ns = 0;
};

class DesktopRecorder {
 public:
  /// Starts the recorder on the session's bus and waits until it owns both names.
  explicit DesktopRecorder(const AppSession& session);

  /// Every notification sent so far, in order.
  std::vector<Notice> notices() const;
  /// Waits until `count` notifications have been sent; gives them all.
  std::vector<Notice> wait_for_notices(size_t count, std::chrono::milliseconds limit) const;
  /// The addresses the file manager was asked to show, call by call.
  std::vector<std::vector<std::string>> shown_items() const;
  /// The ids of the notifications the app took back.
  std::vector<uint32_t> closed() const;
  /// The user chooses `action` on notification `id` ("default": a click on it).
  bool invoke(uint32_t id, const std::string& action) const;

 private:
  const AppSession& session_;
  std::string log_;
  std::unique_ptr<RunningProcess> process_;
};

}  // namespace orvane::testing
