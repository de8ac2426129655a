// A complete download is put in place in a real folder: never over a file that is there,
// under the next free numbered name, and two finishing at once never take the same name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "os/files.h"
#include "support/temp_dir.h"
#include "webview/downloads.h"

namespace orvane::webview {
namespace {

// Stands for a finished download that still has its temporary name. It lies in the target folder
// itself, and the unique name lets several exist side by side.
std::string write_in_progress(const testing::TempDir& folder, const std::string& content) {
  auto path = os::unique_path(download_in_progress_prefix(folder.path()));
  EXPECT_TRUE(path);
  EXPECT_TRUE(os::write_file(*path, content));
  return *path;
}

// With "notes.txt" and "notes (2).txt" taken, the first download gets (1), and the second has to
// step over (2) to reach (3).
TEST(DownloadPlacement, TakesTheNameWhenFreeAndTheNextFreeOneOtherwise) {
  testing::TempDir folder;
  ASSERT_TRUE(os::write_file(folder / "notes.txt", "the user's own notes\n"));
  ASSERT_TRUE(os::write_file(folder / "notes (2).txt", "an older download\n"));

  auto first = place_download(write_in_progress(folder, "first\n"), folder.path(), "notes.txt");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, folder / "notes (1).txt");
  auto second = place_download(write_in_progress(folder, "second\n"), folder.path(), "notes.txt");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, folder / "notes (3).txt");
  auto fresh = place_download(write_in_progress(folder, "fresh\n"), folder.path(), "fresh.txt");
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_EQ(*fresh, folder / "fresh.txt");

  EXPECT_EQ(os::read_file(folder / "notes.txt").value_or(""), "the user's own notes\n");
  EXPECT_EQ(os::read_file(folder / "notes (2).txt").value_or(""), "an older download\n");
  EXPECT_EQ(os::read_file(folder / "notes (1).txt").value_or(""), "first\n");
  EXPECT_EQ(os::read_file(folder / "notes (3).txt").value_or(""), "second\n");
  auto entries = os::list_dir(folder.path());
  ASSERT_TRUE(entries);
  // The two files from before and the three placed ones. A temporary file left behind would make
  // the count higher.
  EXPECT_EQ(entries->size(), 5u);
}

TEST(DownloadPlacement, AFolderOrALinkInTheWayIsNeverReplaced) {
  testing::TempDir folder;
  ASSERT_TRUE(os::create_dir(folder / "notes.txt"));
  // The link points nowhere, so a check that follows links would take the name for free. The entry
  // itself still counts as taken.
  ASSERT_EQ(::symlink("/nonexistent", (folder / "notes (1).txt").c_str()), 0);
  auto placed = place_download(write_in_progress(folder, "data\n"), folder.path(), "notes.txt");
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_EQ(*placed, folder / "notes (2).txt");
  EXPECT_EQ(os::entry_kind(folder / "notes.txt").value_or(os::EntryKind::none), os::EntryKind::directory);
  EXPECT_EQ(os::entry_kind(folder / "notes (1).txt").value_or(os::EntryKind::none), os::EntryKind::link);
}

TEST(DownloadPlacement, DownloadsFinishingAtOnceEachTakeANameOfTheirOwn) {
  testing::TempDir folder;
  ASSERT_TRUE(os::write_file(folder / "notes.txt", "the user's own notes\n"));
  constexpr int kDownloads = 16;
  std::vector<std::string> in_progress;
  // Written before any thread starts, so that the threads compete only for the final names.
  for (int i = 0; i < kDownloads; ++i) in_progress.push_back(write_in_progress(folder, std::to_string(i) + "\n"));
  // Each thread writes only its own element and the vector never changes size, so no lock is
  // needed; the results are read after every join. A slot that no thread filled would show "not
  // run".
  std::vector<Result<std::string>> placed(kDownloads, failure("not run"));
  std::vector<std::thread> threads;
  for (int i = 0; i < kDownloads; ++i) {
    // `i` is captured by value, as the loop changes it while the threads are running.
    threads.emplace_back([&, i] { placed[i] = place_download(in_progress[i], folder.path(), "notes.txt"); });
  }
  for (auto& thread : threads) thread.join();

  std::set<std::string> names;
  for (int i = 0; i < kDownloads; ++i) {
    ASSERT_TRUE(placed[i]) << placed[i].error();
    names.insert(*placed[i]);
    // The content belongs to the download with this index, so none was replaced by another that
    // finished at the same time.
    EXPECT_EQ(os::read_file(*placed[i]).value_or(""), std::to_string(i) + "\n");
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(kDownloads));
  // Not only different names but the numbers 1 to 16 without a gap: losing the race for a name
  // must not skip a free one.
  for (int n = 1; n <= kDownloads; ++n) EXPECT_TRUE(names.contains(folder / ("notes (" + std::to_string(n) + ").txt")));
  EXPECT_EQ(os::read_file(folder / "notes.txt").value_or(""), "the user's own notes\n");
}

TEST(DownloadPlacement, AFailureOtherThanATakenNameIsReported) {
  testing::TempDir folder;
  // The source is missing, which no other number can cure. The failure must end the search and be
  // reported, and must leave no empty target behind.
  auto placed = place_download(folder / ".orvane-download-missing", folder.path(), "notes.txt");
  ASSERT_FALSE(placed);
  EXPECT_EQ(placed.error().text(), "No such file or directory (os error 2)");
  EXPECT_FALSE(os::entry_exists(folder / "notes.txt"));
}

}  // namespace
}  // namespace orvane::webview
