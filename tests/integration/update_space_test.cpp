// Room for an update on a real small file system (a tmpfs holding the data folder and the
// running bundle), with the real curl, tar and minisign and a loopback server.
#include <gtest/gtest.h>

#include <random>

#include "os/files.h"
#include "support/file_server.h"
#include "support/small_file_system.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"
#include "updater/delta_make.h"
#include "updater/feed_check.h"

namespace orvane::updater {
namespace {

constexpr uint64_t kMegabyte = 1024 * 1024;

std::string random_bytes(size_t size) {
  std::mt19937_64 generator(31);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

class UpdateSpace : public ::testing::Test {
 public:
  // Mounts a tmpfs of `size` bytes holding the data folder and the running bundle.
  bool mount(uint64_t size) {
    fs = std::make_unique<testing::SmallFileSystem>(size);
    steps.clear();
    if (!fs->mounted()) return false;
    data = *fs / "data";
    running_bundle = *fs / "apps/Orvane.app";
    EXPECT_TRUE(os::create_dir(data));
    testing::make_bundle(running_bundle, "app.orvane.desktop", "0.2.4", "old");
    config = testing::test_updater_config(server.url("feed.json"), running_bundle);
    config.step_completed = [this](UpdateStep step) { steps.push_back(step); };
    return true;
  }

  // Publishes version 0.2.5 with `blob` as a file of its bundle, and with a delta from the
  // running bundle when asked; gives the archive's size.
  uint64_t publish(const std::string& blob, bool size_in_feed = false, bool with_delta = false) {
    testing::TempDir release;
    testing::make_bundle(release / "Orvane.app", "app.orvane.desktop", "0.2.5", "new");
    EXPECT_TRUE(os::create_dir(release / "Orvane.app/Contents/Resources"));
    EXPECT_TRUE(os::write_file(release / "Orvane.app/Contents/Resources/blob", blob));
    testing::pack(release.path(), "Orvane.app", www / "Orvane.app.tar.gz");
    std::string signature = testing::sign(www / "Orvane.app.tar.gz");
    uint64_t size = os::read_file(www / "Orvane.app.tar.gz")->size();
    std::string feed = testing::feed_json("0.2.5", server.url("Orvane.app.tar.gz"), signature);
    if (size_in_feed) feed.insert(feed.rfind("}}}"), ",\"size\":" + std::to_string(size));
    if (with_delta) {
      auto made = make_delta(running_bundle, release / "Orvane.app", www / "Orvane.app.delta",
                             {.from_version = "0.2.4", .to_version = "0.2.5"});
      EXPECT_TRUE(made) << made.error();
      feed.insert(feed.rfind("}}}"), R"(,"deltas":{"0.2.4":{"url":")" + server.url("Orvane.app.delta") +
                                         R"(","signature":")" + testing::sign(www / "Orvane.app.delta") + R"("}})");
    }
    EXPECT_TRUE(os::write_file(www / "feed.json", feed));
    return size;
  }

  std::string check() {
    CheckOutcome outcome = check_for_update(data, config, [](const std::string&) {});
    return check_outcome_text(outcome, config.running_version);
  }

  // The log is the one thing a refused check writes; taken out, the file system must be
  // as it was.
  std::string take_log() {
    std::string log = os::read_file(data + "/updates.log").value_or("<none>");
    EXPECT_TRUE(os::remove_file(data + "/updates.log"));
    return log;
  }

  testing::TempDir www;
  testing::FileServer server{www.path()};
  std::unique_ptr<testing::SmallFileSystem> fs;
  std::string data, running_bundle;
  UpdaterConfig config;
  std::vector<UpdateStep> steps;
};

// 4 MiB hold the 8 KiB bundle; the release needs its 6 MiB archive and room for two bundles.
// The archive's size comes from the feed when it names one, else from the server's answer
// to a HEAD request; either way nothing is downloaded.
TEST_F(UpdateSpace, TooLittleSpaceFailsBeforeTheDownloadWithTheExactTextAndWritesNothing) {
  struct Case {
    const char* name;
    bool size_in_feed;
    int requests;
  };
  const Case cases[] = {{"size named by the feed", true, 1}, {"size announced by the server", false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!mount(4 * kMegabyte)) GTEST_SKIP() << fs->refusal();
    publish(random_bytes(6 * kMegabyte), c.size_in_feed);
    int requests_before = server.requests();
    std::string before = fs->snapshot();

    EXPECT_EQ(check(), "Could not check. Try again later");

    EXPECT_EQ(take_log(), "update check failed: not enough free space for the update (3 MB free, 7 MB needed)\n");
    EXPECT_EQ(server.requests() - requests_before, c.requests) << "the feed, and the HEAD when the feed names no size";
    EXPECT_TRUE(steps.empty()) << "no step of the download was reached";
    EXPECT_EQ(fs->snapshot(), before);
  }
}

// A correctly signed archive of 64 KiB that unpacks to 64 MiB, against 16 MiB: its listing
// gives it away before tar writes anything, and the disk keeps its free space.
TEST_F(UpdateSpace, ASignedTarBombIsStoppedBeforeTheUnpackWithoutFillingTheDisk) {
  if (!mount(16 * kMegabyte)) GTEST_SKIP() << fs->refusal();
  uint64_t archive = publish(std::string(64 * kMegabyte, '\0'));
  ASSERT_LT(archive, kMegabyte);
  std::string before = fs->snapshot();

  EXPECT_EQ(check(), "Could not check. Try again later");

  EXPECT_EQ(take_log(), "update check failed: not enough free space for the update (15 MB free, 65 MB needed)\n");
  EXPECT_EQ(steps, (std::vector<UpdateStep>{UpdateStep::staging_created, UpdateStep::downloaded, UpdateStep::verified}))
      << "the unpack folder was never made";
  EXPECT_EQ(fs->snapshot(), before) << "the check's staging folder is gone, the running bundle untouched";
  EXPECT_EQ(os::read_file(running_bundle + "/Contents/MacOS/orvane").value_or(""), "old");
}

// The same bomb as a correctly signed delta of a few kilobytes: its signed list gives it
// away before anything is built, and the check goes on to the full archive, which its own
// listing stops in turn.
TEST_F(UpdateSpace, ASignedDeltaBombIsStoppedBeforeItBuildsAndTheArchiveIsCheckedAsAlways) {
  if (!mount(16 * kMegabyte)) GTEST_SKIP() << fs->refusal();
  publish(std::string(64 * kMegabyte, '\0'), false, true);
  ASSERT_LT(os::read_file(www / "Orvane.app.delta")->size(), kMegabyte);
  std::string before = fs->snapshot();

  EXPECT_EQ(check(), "Could not check. Try again later");

  EXPECT_EQ(take_log(),
            "update delta not used, fetching the full archive: not enough free space for the update (15 MB free, 65 MB "
            "needed)\n"
            "update check failed: not enough free space for the update (15 MB free, 65 MB needed)\n");
  const std::vector<UpdateStep> fetched{UpdateStep::staging_created, UpdateStep::downloaded, UpdateStep::verified};
  std::vector<UpdateStep> twice = fetched;
  twice.insert(twice.end(), fetched.begin(), fetched.end());
  EXPECT_EQ(steps, twice) << "neither the delta's bundle nor the archive's unpack folder was made";
  EXPECT_EQ(fs->snapshot(), before);
  EXPECT_EQ(os::read_file(running_bundle + "/Contents/MacOS/orvane").value_or(""), "old");
}

// With room enough the same small file system takes the update: the check is no obstacle
// to an update that fits.
TEST_F(UpdateSpace, AnUpdateThatFitsInstalls) {
  if (!mount(16 * kMegabyte)) GTEST_SKIP() << fs->refusal();
  publish(random_bytes(2 * kMegabyte));

  EXPECT_EQ(check(), "Restart to update to 0.2.5");

  EXPECT_EQ(os::read_file(running_bundle + "/Contents/MacOS/orvane").value_or(""), "new");
  EXPECT_FALSE(os::exists(data + "/updates.log"));
}

}  // namespace
}  // namespace orvane::updater
