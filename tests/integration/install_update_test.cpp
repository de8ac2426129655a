#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "os/error.h"
#include "os/files.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"
#include "updater/install.h"
#include "updater/staging.h"

namespace orvane::updater {
namespace {

// Stands in for a file system that cannot exchange two entries (as NFS or exFAT refuse).
Status exchange_refused(const std::string&, const std::string&) { return os::system_failure(EINVAL); }

// Where exchange is refused (a stand-in here), the bundles are swapped with two renames.
// Root passes every permission check, so the second rename is made to fail for real by
// unpacking onto another file system: the staging folder's "unpacked" is a link into
// /dev/shm (tmpfs), and moving the new bundle from there into place gives EXDEV after the
// running bundle has already been moved aside.
TEST(InstallUpdate, SecondRenameFailingPutsTheOldBundleBackWhenAStandInRefusesExchange) {
  testing::TempDir data, apps, release;
  if (testing::same_device("/dev/shm", data.path())) GTEST_SKIP() << "/dev/shm shares the data folder's file system";
  std::string shm_folder = "/dev/shm/orvane-unpacked-" + std::to_string(::getpid());
  ASSERT_TRUE(os::create_dir_all(shm_folder));
  std::string staging = data / "update-staging";
  ASSERT_TRUE(os::create_dir_all(staging));
  ASSERT_EQ(::symlink(shm_folder.c_str(), (staging + "/unpacked").c_str()), 0);

  std::string running = apps / "Orvane.app";
  testing::make_bundle(running, "app.orvane.desktop", "0.2.4", "old");
  testing::make_bundle(release / "Orvane.app", "app.orvane.desktop", "0.2.5", "new");
  testing::pack(release.path(), "Orvane.app", staging + "/Orvane.app.tar.gz");
  UpdaterConfig config = testing::test_updater_config("http://127.0.0.1:9/unused.json", running);
  config.exchange_paths = exchange_refused;
  auto installed = install_update(data.path(), staging + "/Orvane.app.tar.gz", "0.2.5", config);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().text(), "Invalid cross-device link (os error 18)");
  EXPECT_EQ(*os::read_file(running + "/Contents/MacOS/orvane"), "old");
  EXPECT_FALSE(os::exists(staging + "/previous.app"));
  EXPECT_FALSE(os::exists(staging + "/swap-target"));
  EXPECT_FALSE(os::exists(data / "update-ready.json"));
  (void)os::remove_all(shm_folder);
}

// What a start finds after an installation was killed between its two renames, or at any
// other point, and what it leaves: a whole bundle at the recorded path and no staging.
TEST(InstallUpdate, RecoveryPutsAWholeBundleBackAndClearsTheStaging) {
  struct Case {
    std::string name;
    bool bundle_in_place, new_unpacked, old_aside;
    std::string record;    // "" for none; "bundle" for the running bundle's path
    std::string expected;  // what runs from the bundle's path afterwards
  };
  const Case cases[] = {
      {"killed between the renames: finished", false, true, true, "bundle", "new"},
      {"killed between the renames, unpacked gone: undone", false, false, true, "bundle", "old"},
      {"killed after the second rename", true, false, true, "bundle", "new"},
      {"killed after the record, before the first rename", true, true, false, "bundle", "old"},
      {"killed after an exchange", true, true, false, "", "new"},
      {"a record naming no bundle is not acted on", false, true, true, "not-a-bundle", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir data, apps;
    std::string running = apps / "Orvane.app";
    std::string folder = data / "update-staging/check-0123456789abcdef";
    ASSERT_TRUE(os::create_dir_all(folder + "/unpacked"));
    if (c.bundle_in_place) testing::make_bundle(running, "app.orvane.desktop", "0.2.5", c.expected);
    if (c.new_unpacked) testing::make_bundle(folder + "/unpacked/Orvane.app", "app.orvane.desktop", "0.2.5", "new");
    if (c.old_aside) testing::make_bundle(folder + "/previous.app", "app.orvane.desktop", "0.2.4", "old");
    if (!c.record.empty()) {
      ASSERT_TRUE(os::write_file(folder + "/swap-target", c.record == "bundle" ? running : apps / c.record));
    }
    recover_update_staging(data.path());
    if (c.expected.empty()) {
      EXPECT_FALSE(os::entry_exists(running));
    } else {
      EXPECT_EQ(os::read_file(running + "/Contents/MacOS/orvane").value_or("<none>"), c.expected);
    }
    EXPECT_FALSE(os::entry_exists(data / "update-staging"));
  }
}

}  // namespace
}  // namespace orvane::updater
