#pragma once
// Staged rollout: a release reaches a growing share of installs over the days after its
// start, so a bad one can be stopped before it reaches everyone. Each install has its own
// stable random number that places it in the schedule.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/json_value.h"
#include "base/result.h"

namespace orvane::updater {

using WallClock = std::chrono::system_clock;

/// Who asked for a check: the schedule, or a person through the tray, who gets a release
/// whatever its rollout says.
enum class CheckTrigger { scheduled, person };

struct Rollout {
  WallClock::time_point start;
  /// The share grows evenly from none at the start to all after this many days...
  double days = 0;
  /// ...unless explicit steps give it: from `first` days after the start, `second` percent.
  std::vector<std::pair<double, double>> steps;
};

/// The feed's "rollout" member as read: a rollout, none, or one ignored for the reason given.
struct RolloutReading {
  std::optional<Rollout> rollout;
  std::string ignored_because;
};

/// Reads the feed's "rollout" member. A start that is no time or lies after `now`, days that
/// are not a positive number and steps that are not a list of [days, percent] pairs are
/// treated as no rollout, with the reason.
RolloutReading read_rollout(const json::Value& feed, WallClock::time_point now);

/// The share of installs, from 0 to 1, that the release is open to at `now`.
double rollout_share(const Rollout& rollout, WallClock::time_point now);

/// An install's number in [0, 1) from 64 random bits.
double rollout_number_of(uint64_t random_bits);

/// This install's number in [0, 1): made once from the system's entropy source and kept in
/// "rollout-number" in the data folder (owner only); a damaged record is made anew.
Result<double> install_rollout_number(const std::string& data_dir);

/// The texts already written to the update log in this run, so each is written once.
class LoggedOnce {
 public:
  /// True the first time `text` is seen.
  bool first_time(const std::string& text);

 private:
  std::mutex mutex_;
  std::set<std::string> seen_;
};

/// Whether the release the feed describes is open to this install now. A release marked
/// "critical", and a check a person asked for, ignore the rollout.
Result<bool> release_open_to_install(const json::Value& feed, const std::string& data_dir, CheckTrigger trigger,
                                     WallClock::time_point now, LoggedOnce& notices);

}  // namespace orvane::updater
