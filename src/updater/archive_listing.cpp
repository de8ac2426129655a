#include "updater/archive_listing.h"

#include <limits>
#include <vector>

#include "base/utf8.h"
#include "os/spawn.h"

namespace orvane::updater {
namespace {

// The block every file system here allocates in; a smaller one only makes the sum generous.
constexpr uint64_t kBlock = 4096;
// Names are at most a few kilobytes; a longer line is not tar's listing.
constexpr size_t kLongestLine = 65536;
// Enough of tar's complaints to hold its reason.
constexpr size_t kKeptStderr = 4096;

uint64_t saturating_add(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

std::vector<std::string_view> fields(std::string_view line, size_t count) {
  std::vector<std::string_view> found;
  while (found.size() < count) {
    size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    size_t end = line.find(' ');
    found.push_back(line.substr(0, end));
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  }
  return found;
}

}  // namespace

void add_listed_entry(uint64_t size, ArchiveListing& listing) {
  uint64_t blocks = size / kBlock + (size % kBlock != 0 ? 1 : 0) + 1;
  listing.entries += 1;
  listing.bytes_on_disk = saturating_add(listing.bytes_on_disk, blocks > std::numeric_limits<uint64_t>::max() / kBlock
                                                                    ? std::numeric_limits<uint64_t>::max()
                                                                    : blocks * kBlock);
}

bool add_listing_line(std::string_view line, ArchiveListing& listing) {
  // "-rw-r--r-- 0/0 1234 2026-01-01 00:00 name": mode, owner, size, date, time, name.
  std::vector<std::string_view> parts = fields(line, 6);
  if (parts.size() < 6) return false;
  uint64_t size = 0;
  // A device lists "major,minor" where a file lists its size; it takes no data blocks.
  if (parts[2].find(',') == std::string_view::npos) {
    for (char digit : parts[2]) {
      if (digit < '0' || digit > '9') return false;
      size = size > (std::numeric_limits<uint64_t>::max() - 9) / 10 ? std::numeric_limits<uint64_t>::max()
                                                                    : size * 10 + static_cast<uint64_t>(digit - '0');
    }
  }
  add_listed_entry(size, listing);
  return true;
}

Result<ArchiveListing> list_archive(const std::string& tar, const std::string& archive,
                                    const std::shared_ptr<os::Guardian>& owner, const std::stop_token& stop) {
  ArchiveListing listing;
  std::string pending;
  bool malformed = false;
  auto consume = [&](std::string_view piece) {
    pending.append(piece);
    size_t start = 0;
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      if (!add_listing_line(std::string_view(pending).substr(start, end - start), listing)) malformed = true;
    }
    pending.erase(0, start);
    if (pending.size() > kLongestLine) malformed = true;
    return !malformed;
  };
  // Owners as numbers, so no name with a blank in it can shift the size's column.
  os::StreamedRun run = TRY(os::run_and_stream(
      {.program = tar, .args = {"-tvzf", archive, "--numeric-owner"}, .owner = owner}, consume, kKeptStderr, stop));
  if (malformed || (!pending.empty() && !add_listing_line(pending, listing))) {
    return failure(ErrorKind::malformed, "could not unpack the update (the archive's listing is not tar's)");
  }
  if (!os::exited_successfully(run.status)) return failure(ErrorKind::tool, unpack_failure_text(run.err));
  return listing;
}

std::string unpack_failure_text(std::string_view tar_stderr) {
  std::string text = "could not unpack the update";
  size_t start = tar_stderr.find_first_not_of("\r\n");
  if (start == std::string_view::npos) return text;
  std::string_view reason = tar_stderr.substr(start);
  reason = reason.substr(0, reason.find_first_of("\r\n"));
  return text + " (" + utf8::decode_lossy(reason) + ")";
}

}  // namespace orvane::updater
