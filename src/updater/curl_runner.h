#pragma once
// The one way the updater reaches the network: the system's curl.
#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/result.h"
#include "os/guardian.h"

namespace orvane::updater {

/// The feed is small: a transfer longer or larger than this is a faulty or hostile server.
inline constexpr std::chrono::seconds kFeedTimeLimit{600};
inline constexpr size_t kFeedSizeLimit = 1024 * 1024;
inline constexpr std::string_view kFeedTooLarge = "the release feed is larger than 1 MiB";
/// An archive takes as long as the link needs; only a transfer that stops moving ends.
inline constexpr std::chrono::seconds kDownloadStallLimit{60};

/// What bounds one transfer; each bound left unset does not apply.
struct CurlLimits {
  /// The whole transfer, connection included ("--max-time").
  std::optional<std::chrono::seconds> total_time;
  /// No byte moved for this long, or no connection made in it.
  std::optional<std::chrono::seconds> stall_time;
  /// The most of curl's standard output kept; curl is stopped when it writes more.
  std::optional<size_t> output_size;
};

/// How a run of curl ended.
struct CurlEnd {
  int status = 0;  // raw wait status
  std::string out;
  /// Everything curl wrote to standard error, invalid UTF-8 replaced, not trimmed.
  std::string error_text;
  bool output_exceeded_limit = false;

  bool succeeded() const;
  /// curl's own exit code; -1 when it did not exit by itself.
  int exit_code() const;
};

/// curl's exit code when a server does not honour the range a resumed transfer asks for.
inline constexpr int kCurlRangeRefused = 33;

/// Runs `curl` with "-fsSL", the options of `limits`, and then `args` (one to five), with
/// empty standard input. Fails only when curl cannot start (the system error's text). With
/// an `owner`, curl is the guardian's child. A `stop` requested meanwhile ends curl at once.
Result<CurlEnd> run_curl(const std::vector<std::string>& args, const CurlLimits& limits, const std::string& curl,
                         const std::shared_ptr<os::Guardian>& owner = nullptr, const std::stop_token& stop = {});

/// Fetches the feed at `address` within the feed's bounds. Gives its body; when curl fails,
/// its standard error; when the body passes the size limit, `kFeedTooLarge`.
Result<std::string> fetch_feed(const std::string& address, const std::string& curl,
                               const std::shared_ptr<os::Guardian>& owner = nullptr, const std::stop_token& stop = {});

}  // namespace orvane::updater
