// Both platform profiles' one-step exchange, on this machine's real file systems.
#include "os/exchange.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "os/files.h"
#include "os/platform.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"

namespace orvane::os {
namespace {

TEST(Exchange, LinuxProfileSwapsTwoFoldersInOneStep) {
  testing::TempDir tmp;
  ASSERT_TRUE(write_file(tmp / "a", "file a"));
  ASSERT_TRUE(create_dir_all(tmp / "b/inside"));
  ASSERT_TRUE(linux_profile().exchange_paths(tmp / "a", tmp / "b"));
  EXPECT_EQ(read_file(tmp / "b").value_or(""), "file a");
  EXPECT_TRUE(exists(tmp / "a/inside"));
}

TEST(Exchange, RefusalsTellAFileSystemThatCannotFromOneExchangeThatFailed) {
  testing::TempDir tmp;
  ASSERT_TRUE(create_dir_all(tmp / "a"));
  ASSERT_TRUE(create_dir_all(tmp / "b"));
  // This machine has no renamex_np: the macOS profile's exchange is refused as an old
  // kernel refuses renameat2, and the installation falls back to two renames.
  auto macos = macos_profile().exchange_paths(tmp / "a", tmp / "b");
  ASSERT_FALSE(macos);
  EXPECT_EQ(macos.error().os_error(), ENOSYS);
  EXPECT_TRUE(exchange_unsupported(macos.error()));

  auto missing = linux_profile().exchange_paths(tmp / "a", tmp / "absent");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "No such file or directory (os error 2)");
  EXPECT_FALSE(exchange_unsupported(missing.error()));

  if (testing::same_device("/dev/shm", tmp.path()))
    GTEST_SKIP() << "/dev/shm shares the temporary folder's file system";
  std::string shm = "/dev/shm/orvane-exchange-" + std::to_string(::getpid());
  ASSERT_TRUE(create_dir_all(shm));
  auto across = linux_profile().exchange_paths(tmp / "a", shm);
  (void)remove_all(shm);
  ASSERT_FALSE(across);
  EXPECT_EQ(across.error().os_error(), EXDEV);
  EXPECT_FALSE(exchange_unsupported(across.error()));
}

}  // namespace
}  // namespace orvane::os
