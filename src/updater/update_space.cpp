#include "updater/update_space.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "os/files.h"
#include "os/storage.h"
#include "updater/app_bundle.h"
#include "updater/archive_listing.h"
#include "updater/curl_runner.h"

namespace orvane::updater {
namespace {

constexpr uint64_t kMegabyte = 1024 * 1024;

uint64_t sum(std::initializer_list<uint64_t> parts) {
  uint64_t total = 0;
  for (uint64_t part : parts) {
    total = part > std::numeric_limits<uint64_t>::max() - total ? std::numeric_limits<uint64_t>::max() : total + part;
  }
  return total;
}

// The running bundle when the executable is in one; without one, the installation says so
// itself after its own steps, and only the data folder is checked.
std::optional<std::string> running_bundle(const UpdaterConfig& config) {
  auto executable = config.executable_path();
  if (!executable) return std::nullopt;
  return find_app_bundle(*executable);
}

Result<uint64_t> bundle_size(const std::optional<std::string>& bundle) {
  if (!bundle) return 0;
  return os::space_used(*bundle);
}

// The last "Content-Length" of a HEAD answer; after redirects curl prints each answer's
// headers in turn, and the last answer is the archive's.
std::optional<uint64_t> content_length(std::string_view headers) {
  std::optional<uint64_t> length;
  constexpr std::string_view kName = "content-length:";
  while (!headers.empty()) {
    size_t end = headers.find('\n');
    std::string_view line = headers.substr(0, end);
    headers.remove_prefix(end == std::string_view::npos ? headers.size() : end + 1);
    if (line.size() < kName.size() || !std::equal(kName.begin(), kName.end(), line.begin(), [](char a, char b) {
          return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
        })) {
      continue;
    }
    line.remove_prefix(kName.size());
    uint64_t value = 0;
    bool digits = false;
    for (char c : line) {
      if (c == ' ' || c == '\t' || c == '\r') continue;
      if (c < '0' || c > '9' || value > std::numeric_limits<uint64_t>::max() / 10 - 1) {
        digits = false;
        break;
      }
      value = value * 10 + static_cast<uint64_t>(c - '0');
      digits = true;
    }
    length = digits ? std::optional<uint64_t>(value) : std::nullopt;
  }
  return length;
}

// Asked of the server only when the feed does not say; a server that refuses HEAD leaves
// the archive uncounted until its listing is read before the unpack.
std::optional<uint64_t> announced_size(const std::string& url, const UpdaterConfig& config) {
  // Bounded as the feed is: a few headers are all it may send.
  auto headers = run_curl({"-I", url}, {.total_time = kFeedTimeLimit, .output_size = kFeedSizeLimit}, config.curl,
                          config.owner, config.stop);
  if (!headers || !headers->succeeded() || headers->output_exceeded_limit) return std::nullopt;
  return content_length(headers->out);
}

}  // namespace

Status check_free_space(const std::string& data_dir, const std::optional<std::string>& bundle, uint64_t needed) {
  uint64_t free = TRY(os::free_space(data_dir));
  if (bundle) free = std::min(free, TRY(os::free_space(os::parent_path(*bundle))));
  if (free >= needed) return ok();
  return failure(ErrorKind::rejected,
                 "not enough free space for the update (" + std::to_string(free / kMegabyte) + " MB free, " +
                     std::to_string(needed / kMegabyte + (needed % kMegabyte != 0)) + " MB needed)");
}

Status check_space_before_download(const std::string& data_dir, const std::string& url,
                                   std::optional<uint64_t> archive_size, const UpdaterConfig& config) {
  std::optional<std::string> bundle = running_bundle(config);
  uint64_t running = TRY(bundle_size(bundle));
  if (!archive_size) archive_size = announced_size(url, config);
  return check_free_space(data_dir, bundle, sum({archive_size.value_or(0), running, running}));
}

Status check_space_before_unpack(const std::string& data_dir, const std::string& archive, const UpdaterConfig& config) {
  ArchiveListing listing = TRY(list_archive(config.tar, archive, config.owner, config.stop));
  return check_space_before_build(data_dir, listing.bytes_on_disk, config);
}

Status check_space_before_build(const std::string& data_dir, uint64_t bundle_bytes, const UpdaterConfig& config) {
  std::optional<std::string> bundle = running_bundle(config);
  return check_free_space(data_dir, bundle, sum({bundle_bytes, TRY(bundle_size(bundle))}));
}

}  // namespace orvane::updater
