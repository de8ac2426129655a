#pragma once
// What unpacking an archive would write, known before anything is written: tar's own
// listing, read as it streams, so an archive of any size or entry count lists in flat memory.
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.h"
#include "os/guardian.h"

namespace orvane::updater {

/// Bytes unpacking can take at most: each entry's declared size rounded up to whole blocks,
/// and one block more for the entry itself.
struct ArchiveListing {
  uint64_t entries = 0;
  uint64_t bytes_on_disk = 0;
};

/// Counts one entry of `size` bytes (0 for anything but a file) in `listing`.
void add_listed_entry(uint64_t size, ArchiveListing& listing);

/// Adds the lines of a verbose tar listing to `listing`; `line` is one line without its end.
/// False for a line that is not one.
bool add_listing_line(std::string_view line, ArchiveListing& listing);

/// Lists the gzip tar `archive` with `tar`; a failure of tar is "could not unpack the update
/// ({tar's reason})".
Result<ArchiveListing> list_archive(const std::string& tar, const std::string& archive,
                                    const std::shared_ptr<os::Guardian>& owner, const std::stop_token& stop = {});

/// "could not unpack the update", with tar's own reason (the first line it wrote to its
/// standard error) in parentheses when it gave one.
std::string unpack_failure_text(std::string_view tar_stderr);

}  // namespace orvane::updater
