// The wait that cuts a poller's pause short, against real files in a temporary folder.
#include "os/folder_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "os/files.h"
#include "support/temp_dir.h"

namespace orvane::os {
namespace {

using namespace std::chrono_literals;
// Far longer than any of these waits should last: a wait that runs to it has missed its cue.
constexpr auto kLong = 30s;

TEST(FolderWatch, EachWayTheEntryCanArriveEndsTheWait) {
  struct Case {
    const char* how;
    std::function<void(const std::string& folder)> arrive;
  };
  const Case cases[] = {
      {"written in place", [](const std::string& folder) { ASSERT_TRUE(write_file(folder + "/host.json", "{}")); }},
      {"renamed into place",
       [](const std::string& folder) {
         // The watched name appears only through the rename, so this case passes only if an entry
         // moved into the folder counts as much as one written there.
         ASSERT_TRUE(write_file(folder + "/host.json.1.tmp", "{}"));
         ASSERT_TRUE(rename_path(folder + "/host.json.1.tmp", folder + "/host.json"));
       }},
  };
  for (const Case& c : cases) {
    testing::TempDir temp;
    FolderWatch watch = FolderWatch::open(temp.path(), "host.json").value();
    auto waited = std::async(std::launch::async, [&watch] { return watch.wait(kLong, {}); });
    // Gives the other thread time to be inside the wait. If it is slower than this, the change
    // merely precedes the wait, which counts too.
    std::this_thread::sleep_for(50ms);
    c.arrive(temp.path());
    // Half of the wait's own limit: 15s against 30s. A wait that missed the change is still
    // running here and fails the check, instead of being taken for one that ended late.
    ASSERT_EQ(waited.wait_for(kLong / 2), std::future_status::ready) << c.how;
    EXPECT_TRUE(waited.get()) << c.how;
  }
}

TEST(FolderWatch, AChangeBeforeTheWaitCountsAndOtherEntriesDoNot) {
  testing::TempDir temp;
  FolderWatch watch = FolderWatch::open(temp.path(), "host.json").value();
  ASSERT_TRUE(write_file(temp / "daemon.log", "listening"));
  // This name begins with the watched one, so a match by prefix would end the wait below.
  ASSERT_TRUE(write_file(temp / "host.json.tmp", "{}"));
  EXPECT_FALSE(watch.wait(100ms, {})) << "only the named entry ends the wait";
  ASSERT_TRUE(write_file(temp / "host.json", "{}"));
  // The entry was written before this call, so nothing further happens in the folder while it
  // waits; the result must come from what the watch noted since it was opened.
  EXPECT_TRUE(watch.wait(kLong, {}));
}

TEST(FolderWatch, AStopRequestEndsTheWait) {
  testing::TempDir temp;
  FolderWatch watch = FolderWatch::open(temp.path(), "host.json").value();
  std::stop_source stop;
  auto waited = std::async(std::launch::async, [&] { return watch.wait(kLong, stop.get_token()); });
  std::this_thread::sleep_for(50ms);
  stop.request_stop();
  // A stop and a timeout both give false, so the value alone cannot tell them apart; being ready
  // after 15s of a 30s wait does.
  ASSERT_EQ(waited.wait_for(kLong / 2), std::future_status::ready);
  EXPECT_FALSE(waited.get());
}

TEST(FolderWatch, AMissingFolderIsTheSystemsError) {
  testing::TempDir temp;
  Result<FolderWatch> watch = FolderWatch::open(temp / "absent", "host.json");
  ASSERT_FALSE(watch);
  EXPECT_NE(watch.error().text().find("(os error 2)"), std::string::npos) << watch.error().text();
}

}  // namespace
}  // namespace orvane::os
