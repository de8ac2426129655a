/*
 * Runs curl as a child process with bounds on time and output, and hands back how it ended. The
 * general runner reports a failed transfer as an ordinary result to be inspected; the feed fetch
 * builds on it and turns such an end into a failure of a fitting kind.
 */
#include "updater/curl_runner.h"

#include <sys/wait.h>

#include "base/utf8.h"
#include "os/spawn.h"

namespace orvane::updater {

bool CurlEnd::succeeded() const { return os::exited_successfully(status); }

// A curl ended by a signal has no exit code, hence the -1.
int CurlEnd::exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

Result<CurlEnd> run_curl(const std::vector<std::string>& args, const CurlLimits& limits, const std::string& curl,
                         const std::shared_ptr<os::Guardian>& owner, const std::stop_token& stop) {
  os::SpawnOptions options;
  options.program = curl;
  options.owner = owner;
  options.args = {"-fsSL"};
  if (limits.total_time)
    options.args.insert(options.args.end(), {"--max-time", std::to_string(limits.total_time->count())});
  if (limits.stall_time) {
    // curl counts a transfer slower than one byte a second over the whole period as stalled;
    // a connection is bounded apart, as no transfer runs while it is being made.
    std::string seconds = std::to_string(limits.stall_time->count());
    options.args.insert(options.args.end(),
                        {"--speed-limit", "1", "--speed-time", seconds, "--connect-timeout", seconds});
  }
  // The caller's arguments come last, after the fixed flags and the limits.
  options.args.insert(options.args.end(), args.begin(), args.end());
  os::CapturedOutput output = TRY(os::run_and_capture(std::move(options), limits.output_size, stop));
  return CurlEnd{output.status, std::move(output.out), utf8::decode_lossy(output.err), output.out_exceeded_limit};
}

Result<std::string> fetch_feed(const std::string& address, const std::string& curl,
                               const std::shared_ptr<os::Guardian>& owner, const std::stop_token& stop) {
  CurlEnd end =
      TRY(run_curl({address}, {.total_time = kFeedTimeLimit, .output_size = kFeedSizeLimit}, curl, owner, stop));
  // This is tested before the exit status: a curl stopped for writing too much has not succeeded
  // either, and its error text would hide the real reason.
  if (end.output_exceeded_limit) return failure(ErrorKind::rejected, std::string(kFeedTooLarge));
  if (!end.succeeded()) return failure(ErrorKind::tool, std::move(end.error_text));
  return std::move(end.out);
}

}  // namespace orvane::updater
