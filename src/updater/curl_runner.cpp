#include "updater/curl_runner.h"

#include "base/utf8.h"
#include "os/spawn.h"

namespace orvane::updater {

Result<std::string> run_curl(const std::vector<std::string>& args, const std::string& curl,
                             const std::shared_ptr<os::Guardian>& owner) {
  os::SpawnOptions options;
  options.program = curl;
  options.owner = owner;
  options.args = {"-fsSL", "--max-time", "600"};
  options.args.insert(options.args.end(), args.begin(), args.end());
  os::CapturedOutput output = TRY(os::run_and_capture(std::move(options)));
  if (!os::exited_successfully(output.status)) return failure(utf8::decode_lossy(output.err));
  return std::move(output.out);
}

}  // namespace orvane::updater
