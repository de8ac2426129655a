#include <unistd.h>

#include <gtest/gtest.h>

#include "os/files.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"
#include "updater/install.h"

namespace orvane::updater {
namespace {


// Root passes every permission check, so the second rename is made to fail for real by
// unpacking onto another file system: the staging folder's "unpacked" is a link into
// /dev/shm (tmpfs), and moving the new bundle from there into place gives EXDEV after the
// running bundle has already been moved aside.
TEST(InstallUpdate, SecondRenameFailingPutsTheOldBundleBack) {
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
  auto installed = install_update(data.path(), staging + "/Orvane.app.tar.gz", "0.2.5", config);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().text(), "Invalid cross-device link (os error 18)");
  EXPECT_EQ(*os::read_file(running + "/Contents/MacOS/orvane"), "old");
  EXPECT_FALSE(os::exists(staging + "/previous.app"));
  EXPECT_FALSE(os::exists(data / "update-ready.json"));
  (void)os::remove_all(shm_folder);
}

}  // namespace
}  // namespace orvane::updater
