// Bounded, typed reads and link-refusing writes against real files, links, FIFOs and
// devices in temporary folders.
#include "os/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <set>

#include "support/temp_dir.h"

namespace orvane::os {
namespace {

using namespace std::chrono_literals;

// Runs `step` on a thread of its own and gives its outcome, or fails the test when it is
// still blocked after a generous bound (a blocked open of a FIFO never returns).
template <class T>
T without_blocking(std::function<T()> step) {
  // The policy has to be std::launch::async: a deferred call would not start by itself, and
  // wait_for would never report it ready.
  auto outcome = std::async(std::launch::async, std::move(step));
  if (outcome.wait_for(20s) != std::future_status::ready) {
    ADD_FAILURE() << "the call blocked";
    // Ends the whole program, because leaving the function would destroy the future, which waits
    // for the blocked thread and would hang the test.
    std::abort();
  }
  return outcome.get();
}

class FilesTest : public ::testing::Test {
 protected:
  // The target is stored as given and need not exist, which is how the tests make dangling links.
  void link(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), (tmp / name).c_str()), 0);
  }
  void fifo(const std::string& name) { ASSERT_EQ(::mkfifo((tmp / name).c_str(), 0600), 0); }
  testing::TempDir tmp;
};

TEST_F(FilesTest, BoundedReadTakesOnlyARegularFileWithinTheBound) {
  ASSERT_TRUE(write_file(tmp / "small", "{\"port\":1}"));
  // The bound in this test is 16 bytes: 16 are read whole, and 17 are refused rather than cut to
  // 16.
  ASSERT_TRUE(write_file(tmp / "at-bound", std::string(16, 'x')));
  ASSERT_TRUE(write_file(tmp / "past-bound", std::string(17, 'x')));
  ASSERT_TRUE(create_dir(tmp / "folder"));
  // Nobody ever writes to this FIFO, so a plain open for reading would wait for ever.
  fifo("fifo");
  link(tmp / "small", "link-to-file");
  link("/dev/zero", "link-to-zero");
  link(tmp / "none", "dangling");
  const std::string loop = "Too many levels of symbolic links (os error 40)";
  struct Case {
    std::string path;
    std::string expected;  // the text, or the failure's text
    bool read;
  };
  // A link is refused for being a link, wherever it leads: one to a good file, one to a device and
  // one to nothing all give the same error. /dev/zero by its own path is refused as not regular,
  // since reading it would never reach an end.
  const std::vector<Case> cases = {
      {tmp / "small", "{\"port\":1}", true},
      {tmp / "at-bound", std::string(16, 'x'), true},
      {tmp / "past-bound", kFileTooLarge, false},
      {tmp / "folder", kNotRegularFile, false},
      {tmp / "fifo", kNotRegularFile, false},
      {"/dev/zero", kNotRegularFile, false},
      {tmp / "link-to-file", loop, false},
      {tmp / "link-to-zero", loop, false},
      {tmp / "dangling", loop, false},
      {tmp / "none", "No such file or directory (os error 2)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The result type is spelled out because it cannot be deduced from a lambda passed as a
    // std::function.
    Result<std::string> read = without_blocking<Result<std::string>>([&] { return read_regular_file(c.path, 16); });
    ASSERT_EQ(read.has_value(), c.read);
    EXPECT_EQ(read ? *read : read.error().text(), c.expected);
  }
}

// The text stays the system's alone, as people read it; code branches on the kind and the
// number, and a failure keeps the call that failed and the path it was given.
TEST_F(FilesTest, FailuresKeepTheirKindTheCallAndThePath) {
  ASSERT_TRUE(create_dir(tmp / "folder"));
  struct Case {
    std::string name;
    std::function<Status()> step;
    ErrorKind kind;
    // Zero, with an empty call and path, where the refusal is our own rule and no system call
    // failed, as in the bounded read of a folder.
    int os_error;
    std::string call, path, text;
  };
  const std::string none = tmp / "none";
  const std::string folder = tmp / "folder";
  const std::vector<Case> cases = {
      {"read of a missing file",
       [&]() -> Status {
         // TRY hands the failure on unchanged and the value is dropped, so calls with different
         // results fit one table of Status steps.
         TRY(read_file(none));
         return ok();
       },
       ErrorKind::system, ENOENT, "open", none, "No such file or directory (os error 2)"},
      {"bounded read of a folder",
       [&]() -> Status {
         TRY(read_regular_file(folder, 16));
         return ok();
       },
       ErrorKind::not_regular_file, 0, "", "", kNotRegularFile},
      {"folder inside a missing one", [&] { return create_dir(none + "/inner"); }, ErrorKind::system, ENOENT, "mkdir",
       none + "/inner", "No such file or directory (os error 2)"},
      {"rename of a missing entry", [&] { return rename_path(none, tmp / "other"); }, ErrorKind::system, ENOENT,
       "rename", none, "No such file or directory (os error 2)"},
      {"removal of a folder as a file", [&] { return remove_file(folder); }, ErrorKind::system, EISDIR, "unlink",
       folder, "Is a directory (os error 21)"},
      {"listing of a missing folder",
       [&]() -> Status {
         TRY(list_dir(none));
         return ok();
       },
       ErrorKind::system, ENOENT, "opendir", none, "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status done = c.step();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().kind(), c.kind);
    EXPECT_EQ(done.error().os_error(), c.os_error);
    EXPECT_EQ(done.error().call(), c.call);
    // For a rename, which is given two paths, the one kept is the source.
    EXPECT_EQ(done.error().path(), c.path);
    EXPECT_EQ(done.error().text(), c.text);
  }
}

TEST_F(FilesTest, WritersNeverFollowALinkNorOpenAnythingButARegularFile) {
  ASSERT_TRUE(write_file(tmp / "target", "kept"));
  link(tmp / "target", "link-to-file");
  // Its target does not exist: a writer that followed the link would create that file, which the
  // check after the loops would find.
  link(tmp / "created-through-link", "dangling");
  fifo("fifo");
  ASSERT_TRUE(create_dir(tmp / "folder"));
  const std::string loop = "Too many levels of symbolic links (os error 40)";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"link-to-file", loop}, {"dangling", loop}, {"fifo", kNotRegularFile}, {"folder", kNotRegularFile}};
  // Every writer meets every entry. They share the rule but open files in different ways, so one
  // passing says nothing of the others.
  const std::vector<std::pair<const char*, std::function<Status(const std::string&)>>> writers = {
      {"write_file", [](const std::string& path) { return write_file(path, "planted"); }},
      {"append_file", [](const std::string& path) { return append_file(path, "planted"); }},
      {"open_append",
       [](const std::string& path) -> Status {
         TRY(open_append(path, 0600));
         return ok();
       }},
  };
  for (const auto& [writer, write] : writers) {
    for (const auto& [name, expected] : cases) {
      SCOPED_TRACE(std::string(writer) + " " + name);
      // The two structured bindings are captured through named references. These stay valid, as
      // without_blocking waits for the call before the loop goes on.
      Status written = without_blocking<Status>([&, &write = write, &name = name] { return write(tmp / name); });
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error().text(), expected);
    }
  }
  // A refusal must also leave no trace: the file behind the link keeps its text, and nothing was
  // created through the dangling one.
  EXPECT_EQ(read_file(tmp / "target").value(), "kept");
  EXPECT_FALSE(exists(tmp / "created-through-link"));

  // A regular file is written, truncated or appended as ever.
  ASSERT_TRUE(write_file(tmp / "plain", "first"));
  // Shorter than the text before it, so a write without truncation would leave "2irst". With the
  // append the file ends as "23".
  ASSERT_TRUE(write_file(tmp / "plain", "2"));
  ASSERT_TRUE(append_file(tmp / "plain", "3"));
  EXPECT_EQ(read_file(tmp / "plain").value(), "23");
}

TEST_F(FilesTest, EntryKindsAndTheirRemoval) {
  ASSERT_TRUE(write_file(tmp / "file", "x"));
  ASSERT_TRUE(create_dir_all(tmp / "folder/inner"));
  ASSERT_TRUE(write_file(tmp / "folder/inner/file", "x"));
  link(tmp / "folder", "link-to-folder");
  link(tmp / "none", "dangling");
  fifo("fifo");
  // A link is reported as a link and not as what it leads to, and a missing entry is a kind of its
  // own, not an error.
  const std::vector<std::pair<std::string, EntryKind>> cases = {
      {"file", EntryKind::regular},  {"folder", EntryKind::directory}, {"link-to-folder", EntryKind::link},
      {"dangling", EntryKind::link}, {"fifo", EntryKind::other},       {"none", EntryKind::none},
  };
  for (const auto& [name, kind] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(entry_kind(tmp / name).value(), kind);
  }
  // The link goes first, so its folder's contents are still there afterwards.
  for (const char* name : {"link-to-folder", "dangling", "fifo", "file", "none"}) {
    SCOPED_TRACE(name);
    // Removing "none" succeeds too, since a missing entry is already in the wanted state.
    ASSERT_TRUE(remove_entry_if_present(tmp / name));
    EXPECT_EQ(entry_kind(tmp / name).value(), EntryKind::none);
  }
  // The link to the folder was removed above; had the removal followed it, this file would be
  // gone.
  EXPECT_TRUE(exists(tmp / "folder/inner/file"));
  // A folder goes together with all it contains; here it still holds inner/file.
  ASSERT_TRUE(remove_entry_if_present(tmp / "folder"));
  EXPECT_EQ(entry_kind(tmp / "folder").value(), EntryKind::none);
}

TEST_F(FilesTest, UniqueFoldersNeverMeet) {
  std::set<std::string> made;
  // The folders are left in place, so each new name has to avoid all those made before it.
  for (int i = 0; i < 50; ++i) {
    Result<std::string> folder = create_unique_dir(tmp / "unpack-");
    ASSERT_TRUE(folder) << folder.error().text();
    EXPECT_TRUE(folder->starts_with(tmp / "unpack-"));
    EXPECT_EQ(entry_kind(*folder).value(), EntryKind::directory);
    made.insert(*folder);
  }
  // The set drops repeated names, so 50 entries mean that no two calls gave the same folder.
  EXPECT_EQ(made.size(), 50u);
}

}  // namespace
}  // namespace orvane::os
