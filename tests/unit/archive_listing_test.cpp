// Lines of tar's verbose listing, read for what unpacking them would write.
#include "updater/archive_listing.h"

#include <gtest/gtest.h>

namespace orvane::updater {
namespace {

TEST(ArchiveListing, EachLineCountsItsSizeInWholeBlocksAndOneBlockForItself) {
  struct Case {
    const char* line;
    bool read;
    uint64_t bytes;
  };
  // A size is rounded up to whole blocks of 4096 and one more block is added for the entry: 1 byte
  // gives 4096 + 4096 = 8192, and 4097 bytes give 8192 + 4096 = 12288. A device's "1,3" stands
  // where the size would be and counts as no data. A size too large for 64 bits becomes the
  // largest number instead of being refused.
  const Case cases[] = {
      {"drwxr-xr-x 0/0               0 2026-12-18 02:30 Orvane.app/", true, 4096},
      {"-rw-r--r-- 0/0               1 2026-12-18 02:30 Orvane.app/a", true, 8192},
      {"-rw-r--r-- 0/0            4096 2026-12-18 02:30 Orvane.app/b", true, 8192},
      {"-rw-r--r-- 1000/1000      4097 2026-12-18 02:30 Orvane.app/name with blanks", true, 12288},
      {"lrwxrwxrwx 0/0               0 2026-12-18 02:30 Orvane.app/link -> a", true, 4096},
      {"crw-r--r-- 0/0             1,3 2026-12-18 02:30 Orvane.app/null", true, 4096},
      {"-rw-r--r-- 0/0  99999999999999999999999 2026-12-18 02:30 huge", true, UINT64_MAX},
      {"-rw-r--r-- 0/0 12x 2026-12-18 02:30 name", false, 0},
      {"Orvane.app/a", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ArchiveListing listing;
    EXPECT_EQ(add_listing_line(c.line, listing), c.read);
    // A refused line must leave both totals untouched.
    EXPECT_EQ(listing.bytes_on_disk, c.bytes);
    EXPECT_EQ(listing.entries, c.read ? 1u : 0u);
  }
}

TEST(ArchiveListing, TheSumStopsAtTheLargestNumberRatherThanWrapping) {
  ArchiveListing listing;
  // This size is 2048 below 2^64, so rounding it up to a whole block already passes the largest
  // number; the second line then adds to a full sum.
  ASSERT_TRUE(add_listing_line("-rw-r--r-- 0/0 18446744073709549568 2026-12-18 02:30 a", listing));
  ASSERT_TRUE(add_listing_line("-rw-r--r-- 0/0 18446744073709549568 2026-12-18 02:30 b", listing));
  EXPECT_EQ(listing.bytes_on_disk, UINT64_MAX);
  EXPECT_EQ(listing.entries, 2u);
}

TEST(ArchiveListing, TarsReasonIsItsFirstLine) {
  EXPECT_EQ(unpack_failure_text(""), "could not unpack the update");
  // The leading line break is skipped, so the reason is the first line that has text.
  EXPECT_EQ(unpack_failure_text("\ngzip: stdin: not in gzip format\ntar: Child returned status 1\n"),
            "could not unpack the update (gzip: stdin: not in gzip format)");
}

}  // namespace
}  // namespace orvane::updater
