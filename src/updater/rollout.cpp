/*
 * Decides whether a scheduled check may install the release in the feed. The feed's rollout gives
 * a share of installs that depends on the time since its start, and the install's own stored
 * number is compared with that share. A rollout that is absent or cannot be used leaves the
 * release open, the latter with a note in the update log. The number must stay the same between
 * checks, which is why it is kept in the data folder and not drawn each time.
 */
#include "updater/rollout.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "manifest/data_folder.h"
#include "os/entropy.h"
#include "os/files.h"
#include "updater/update_log.h"

namespace orvane::updater {
namespace {

constexpr double kSecondsPerDay = 86400;

// The caller guarantees that the range lies inside the text. Parsing that stops early is refused,
// so "1:" does not pass as 1.
std::optional<int> digits_at(std::string_view text, size_t at, size_t count) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data() + at, text.data() + at + count, value);
  if (error != std::errc() || end != text.data() + at + count) return std::nullopt;
  return value;
}

// Only the one form publishers write: "2026-12-18T09:00:00Z", in UTC.
std::optional<WallClock::time_point> read_time(std::string_view text) {
  // The length is tested first, which makes each fixed index here and below valid.
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
      text[19] != 'Z') {
    return std::nullopt;
  }
  auto year = digits_at(text, 0, 4), month = digits_at(text, 5, 2), day = digits_at(text, 8, 2);
  auto hour = digits_at(text, 11, 2), minute = digits_at(text, 14, 2), second = digits_at(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(*month), std::chrono::day(*day)};
  // Refuses days the calendar lacks, such as 2026-02-30.
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
         std::chrono::seconds(*second);
}

std::optional<double> read_number(const json::Value* value) {
  if (!value || !value->is_number()) return std::nullopt;
  const std::string& text = value->as_number()->text;
  double number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(number)) return std::nullopt;
  return number;
}

RolloutReading ignored(std::string reason) { return {std::nullopt, std::move(reason)}; }

std::optional<std::vector<std::pair<double, double>>> read_steps(const json::Value& steps) {
  const json::Array* list = steps.as_array();
  if (!list || list->empty()) return std::nullopt;
  std::vector<std::pair<double, double>> read;
  for (const json::Value& step : *list) {
    const json::Array* pair = step.as_array();
    if (!pair || pair->size() != 2) return std::nullopt;
    auto days = read_number(&(*pair)[0]), percent = read_number(&(*pair)[1]);
    if (!days || !percent || *days < 0 || *percent < 0 || *percent > 100) return std::nullopt;
    // Days must strictly grow, because rollout_share lets the last step reached win. Percentages
    // are free to fall.
    if (!read.empty() && *days <= read.back().first) return std::nullopt;
    read.emplace_back(*days, *percent);
  }
  return read;
}

// Anything but exactly 16 hexadecimal digits counts as no number, which makes
// install_rollout_number create a new one.
std::optional<double> read_install_number(const std::string& path) {
  auto text = os::read_regular_file(path, 64);
  if (!text || text->size() != 16) return std::nullopt;
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value, 16);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return rollout_number_of(value);
}

}  // namespace

RolloutReading read_rollout(const json::Value& feed, WallClock::time_point now) {
  const json::Value* rollout = feed.member("rollout");
  if (!rollout) return {};
  const json::Value* start_text = rollout->member("start");
  std::optional<WallClock::time_point> start;
  if (start_text && start_text->is_string()) start = read_time(*start_text->as_string());
  if (!start) return ignored("its start is not a time like 2026-12-18T09:00:00Z");
  if (*start > now) return ignored("its start " + *start_text->as_string() + " is in the future");
  Rollout read{.start = *start};
  // Steps take precedence: when present, "days" is not read, and faulty steps do not fall back to
  // it.
  if (const json::Value* steps = rollout->member("steps")) {
    auto parsed = read_steps(*steps);
    if (!parsed) return ignored("its steps are not a list of [days, percent] in growing days");
    read.steps = std::move(*parsed);
    return {read, {}};
  }
  auto days = read_number(rollout->member("days"));
  if (!days || *days <= 0) return ignored("its days are not a positive number");
  read.days = *days;
  return {read, {}};
}

// With all 64 bits set the result is (2^53 - 1) / 2^53, still below 1, so a share of 1 includes
// every install.
double rollout_number_of(uint64_t random_bits) {
  // The top 53 bits, which a double holds exactly: the number stays below 1.
  return std::ldexp(static_cast<double>(random_bits >> 11), -53);
}

double rollout_share(const Rollout& rollout, WallClock::time_point now) {
  const double elapsed_days = std::chrono::duration<double>(now - rollout.start).count() / kSecondsPerDay;
  if (!rollout.steps.empty()) {
    double percent = 0;
    for (const auto& [days, step_percent] : rollout.steps) {
      // No early exit: later steps overwrite earlier ones. With steps [0, 10] and [2, 50], 1.5
      // days after the start gives 10 percent, so 0.1; before the first step the share is 0.
      if (elapsed_days >= days) percent = step_percent;
    }
    return percent / 100;
  }
  // read_rollout admits only positive days, so this never divides by zero. 36 hours into a 3-day
  // rollout gives 1.5 / 3 = 0.5.
  return std::clamp(elapsed_days / rollout.days, 0.0, 1.0);
}

Result<double> install_rollout_number(const std::string& data_dir) {
  const std::string path = manifest::DataFolder(data_dir).rollout_number();
  if (auto number = read_install_number(path)) {
    (void)os::set_permissions(path, 0600);
    return *number;
  }
  // 16 digits and the closing null. Padding with zeros keeps small values at the length
  // read_install_number demands: 255 becomes "00000000000000ff".
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(TRY(os::random_u64())));
  // Written whole under another name first: a number half written would be a different one.
  const std::string temporary = TRY(os::unique_path(path + ".tmp-"));
  TRY(os::write_file(temporary, text, 0600));
  if (auto placed = os::rename_path(temporary, path); !placed) {
    (void)os::remove_file(temporary);
    return failure(placed.error());
  }
  return *read_install_number(path);
}

bool LoggedOnce::first_time(const std::string& text) {
  // Lookup and insertion happen under one lock, so of two threads bringing the same text only one
  // is told it is new.
  std::lock_guard lock(mutex_);
  return seen_.insert(text).second;
}

Result<bool> release_open_to_install(const json::Value& feed, const std::string& data_dir, CheckTrigger trigger,
                                     WallClock::time_point now, LoggedOnce& notices) {
  const json::Value* critical = feed.member("critical");
  // Decided before the rollout is read, so these cases neither log a note nor create the install's
  // number. "critical" counts only as a JSON true.
  if (trigger == CheckTrigger::person || (critical && critical->as_bool() && *critical->as_bool())) return true;
  RolloutReading reading = read_rollout(feed, now);
  if (!reading.ignored_because.empty()) {
    const json::Value* version = feed.member("version");
    std::string note =
        "the release feed's rollout of " + *version->as_string() + " is ignored: " + reading.ignored_because;
    if (notices.first_time(note)) append_update_log_line(data_dir, note);
  }
  if (!reading.rollout) return true;
  // Strictly less, so a share of 0 admits no install, not even one numbered 0. An install numbered
  // 0.3 in a 10-day rollout gets the release just after day 3. Failing to make the number is
  // returned as an error, not as a closed release.
  return TRY(install_rollout_number(data_dir)) < rollout_share(*reading.rollout, now);
}

}  // namespace orvane::updater
