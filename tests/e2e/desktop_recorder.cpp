/*
 * Runs a Python script that stands in for desktop services and turns the JSON lines it logs into
 * values tests can compare. The log file is the only channel back from the script: each query
 * reads it again from the start, so results grow as calls arrive and nothing is cached here.
 * Requests the other way go over the session's bus through gdbus.
 */
#include "desktop_recorder.h"

#include <sstream>
#include <stdexcept>

#include "base/json_reader.h"
#include "os/files.h"

namespace orvane::testing {
namespace {

std::string text_of(const json::Value& entry, std::string_view name) {
  const json::Value* member = entry.member(name);
  return member != nullptr && member->is_string() ? *member->as_string() : "";
}

// Parses the number's own text, not a double, which is exact only up to 2^53: as nanoseconds,
// about 104 days. A missing or non-numeric member gives 0.
int64_t number_of(const json::Value& entry, std::string_view name) {
  const json::Value* member = entry.member(name);
  return member != nullptr && member->is_number() ? std::stoll(member->as_number()->text) : 0;
}

std::vector<std::string> texts_of(const json::Value& entry, std::string_view name) {
  std::vector<std::string> texts;
  const json::Value* member = entry.member(name);
  if (member == nullptr || !member->is_array()) return texts;
  for (const json::Value& item : *member->as_array()) {
    if (item.is_string()) texts.push_back(*item.as_string());
  }
  return texts;
}

// Keeps log order. An unreadable log counts as empty, and a line that does not parse is skipped.
std::vector<json::Value> entries(const std::string& log, const std::string& call) {
  std::vector<json::Value> found;
  std::istringstream lines(os::read_file(log).value_or(""));
  for (std::string line; std::getline(lines, line);) {
    auto entry = json::parse_or_text(line);
    if (entry && text_of(*entry, "call") == call) found.push_back(*entry);
  }
  return found;
}

}  // namespace

DesktopRecorder::DesktopRecorder(const AppSession& session)
    : session_(session), log_(session.temp_path("desktop-recorder.log")) {
  process_ = std::make_unique<RunningProcess>(
      "/usr/bin/python3",
      std::vector<std::string>{std::string(ORVANE_TEST_SOURCE_DIR) + "/tests/e2e/notification_recorder.py", log_},
      session.env());
  // The log's appearance is the sign that the script is ready. If the constructor throws,
  // `process_` is already a complete member and is destroyed.
  if (!wait_until([&] { return os::exists(log_); }, std::chrono::seconds(20))) {
    throw std::runtime_error("the notification recorder did not start");
  }
}

std::vector<Notice> DesktopRecorder::notices() const {
  std::vector<Notice> notices;
  for (const json::Value& entry : entries(log_, "Notify")) {
    notices.push_back({.id = static_cast<uint32_t>(number_of(entry, "id")),
                       .app_name = text_of(entry, "app_name"),
                       .app_icon = text_of(entry, "app_icon"),
                       .summary = text_of(entry, "summary"),
                       .body = text_of(entry, "body"),
                       .actions = texts_of(entry, "actions"),
                       .desktop_entry = text_of(entry, "desktop_entry"),
                       .at_ns = number_of(entry, "at_ns")});
  }
  return notices;
}

// A timeout is not reported: the result may hold fewer than `count` notices, or more, so callers
// check its size.
std::vector<Notice> DesktopRecorder::wait_for_notices(size_t count, std::chrono::milliseconds limit) const {
  wait_until([&] { return notices().size() >= count; }, limit);
  return notices();
}

// A call without addresses still adds an empty list, so the outer size counts calls.
std::vector<std::vector<std::string>> DesktopRecorder::shown_items() const {
  std::vector<std::vector<std::string>> calls;
  for (const json::Value& entry : entries(log_, "ShowItems")) calls.push_back(texts_of(entry, "uris"));
  return calls;
}

std::vector<uint32_t> DesktopRecorder::closed() const {
  std::vector<uint32_t> ids;
  for (const json::Value& entry : entries(log_, "CloseNotification"))
    ids.push_back(static_cast<uint32_t>(number_of(entry, "id")));
  return ids;
}

// The session's environment leads gdbus to the right bus. True means the call succeeded, not that
// the app has reacted, so callers wait for the effect.
bool DesktopRecorder::invoke(uint32_t id, const std::string& action) const {
  return run_tool("gdbus",
                  {"call", "--session", "--dest", "org.freedesktop.Notifications", "--object-path",
                   "/org/freedesktop/Notifications", "--method", "app.orvane.tests.Recorder.Invoke", std::to_string(id),
                   action},
                  session_.env())
      .succeeded();
}

}  // namespace orvane::testing
