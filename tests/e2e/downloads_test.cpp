// Downloads of the real app, into a download folder on a small file system of its own: all
// three ways a page saves a file (an attachment link, a link with the download attribute, a
// script-made blob), each when the name is free, when the user's file has it, twice at once,
// and when the disk fills half way. The user's file is never touched, a complete file lands
// under the next free name, nothing partial stays, and the desktop is told once for each
// download. The file system is a tmpfs in the app's own mount namespace (the disk that fills
// is real), looked at from here through /proc/PID/root; the desktop is a recorder on the
// session's private bus. A download of an earlier run that was killed half way leaves a
// file of its own, which the next download clears away.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app_session.h"
#include "base/json_reader.h"
#include "desktop_recorder.h"
#include "os/files.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::AppSession;
using testing::DesktopRecorder;
using testing::kOnboardingRequest;
using testing::kStartBound;
using testing::kStepBound;
using testing::Notice;

const std::string kUserNotes = "The user's own notes, which no download may touch.\n";
const std::string kUsersFile = "the user's notes";
const std::string kWholeNotes = "the whole notes";
// Long enough for a second notification, or a wrong file, to show up before a case is judged.
constexpr auto kSettle = 1s;

struct Kind {
  std::string name;
  // The accessible name of the link or button that saves the notes.
  std::string control;
  // Fetched from the host, which sends each file in two halves a while apart; a blob is
  // written at once.
  bool from_the_network;
};

const std::vector<Kind> kKinds = {
    {"attachment link", "Download notes", true},
    {"link with the download attribute", "Save notes", true},
    {"script-made blob", "Export notes", false},
};

class Downloads : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_ = session_.temp_path("disk");
    downloads_ = disk_ + "/Downloads";
    ASSERT_TRUE(os::create_dir(disk_));
    ASSERT_TRUE(os::create_dir(session_.temp_path("home")));
    ASSERT_TRUE(os::create_dir(session_.temp_path("config")));
    // The download folder does not exist yet: the app makes it.
    ASSERT_TRUE(
        os::write_file(session_.temp_path("config/user-dirs.dirs"), "XDG_DOWNLOAD_DIR=\"" + downloads_ + "\"\n"));
    session_.set_env("HOME", session_.temp_path("home"));
    session_.set_env("XDG_CONFIG_HOME", session_.temp_path("config"));
    // Each file arrives in two halves a second apart, so two downloads are under way together.
    session_.set_env("ORVANE_DEMO_SLOW_FILES", "1000");
    const std::string launcher = session_.temp_path("start-on-own-disk");
    ASSERT_TRUE(os::write_file(launcher,
                               "#!/bin/sh\n"
                               "exec /usr/bin/unshare --mount --propagation private /bin/sh -c "
                               "'mount -t tmpfs -o size=2m tmpfs \"$0\" && exec \"$1\"' '" +
                                   disk_ + "' '" + session_.executable() + "'\n",
                               0755));
    recorder_ = std::make_unique<DesktopRecorder>(session_);
    app_ = &session_.start(launcher);
    ASSERT_TRUE(session_.wait_for_daemon_log(kOnboardingRequest, 1, kStartBound));
    ASSERT_TRUE(session_.activate_on_page({"Files and exports"}, kStepBound).succeeded());
    ASSERT_TRUE(session_.wait_for_page_text({"Notifications: not asked"}, kStepBound).succeeded());
  }

  // A path as the app sees it, in its own mount namespace.
  std::string seen(const std::string& path) const { return "/proc/" + std::to_string(app_->pid()) + "/root" + path; }

  std::string served_notes() {
    auto host = json::parse_or_text(os::read_file(session_.data_dir() + "/host.json").value_or(""));
    EXPECT_TRUE(host);
    std::string port = host ? host->member("port")->as_number()->text : "0";
    auto fetched =
        testing::run_tool("/usr/bin/curl", {"-fsS", "http://127.0.0.1:" + port + "/desktop/files/notes.txt"});
    EXPECT_TRUE(fetched.succeeded()) << fetched.err;
    notes_ = fetched.out;
    return fetched.out;
  }

  // Every entry of the download folder, hidden ones included, and what it holds: the user's
  // notes, the whole served notes, or how many bytes of something else.
  std::map<std::string, std::string> folder() const {
    std::map<std::string, std::string> entries;
    for (const std::string& name : os::list_dir(seen(downloads_)).value_or(std::vector<std::string>{})) {
      std::string bytes = os::read_file(seen(downloads_ + "/" + name)).value_or("");
      entries[name] = bytes == kUserNotes ? kUsersFile
                      : bytes == notes_   ? kWholeNotes
                                          : std::to_string(bytes.size()) + " other bytes";
    }
    return entries;
  }

  void empty_folder(bool keep_users_file) {
    for (const auto& [name, bytes] : folder()) {
      ASSERT_TRUE(os::remove_all(seen(downloads_ + "/" + name)));
    }
    if (keep_users_file) {
      ASSERT_TRUE(os::write_file(seen(downloads_ + "/notes.txt"), kUserNotes));
    }
  }

  // Fills the disk until `room` bytes are left.
  void fill_disk(uint64_t room) {
    struct statvfs disk{};
    ASSERT_EQ(::statvfs(seen(disk_).c_str(), &disk), 0);
    uint64_t free_bytes = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
    ASSERT_GT(free_bytes, room);
    ASSERT_TRUE(os::write_file(seen(disk_ + "/filler"), std::string((free_bytes - room) / 4096 * 4096, 'x')));
  }

  size_t downloads_under_way() const {
    auto entries = folder();
    return std::count_if(entries.begin(), entries.end(),
                         [](const auto& entry) { return entry.first.starts_with(".orvane-download-"); });
  }

  void activate(const Kind& kind, size_t times) {
    auto activated = session_.activate_on_page(std::vector<std::string>(times, kind.control), kStepBound);
    EXPECT_TRUE(activated.succeeded()) << activated.err;
  }

  // Saves the notes `times` times at once and gives the notifications that follow. Every
  // kind starts as a navigation, which the engine turns into a download only once the window
  // has allowed it; a second one made before then replaces the first, which never becomes a
  // download. So the second save starts once the first is under way (a blob, written at
  // once, may be done by then), and the two from the network are seen under way together.
  std::vector<Notice> save(const Kind& kind, size_t times) {
    size_t before = recorder_->notices().size();
    if (times == 2) {
      activate(kind, 1);
      EXPECT_TRUE(testing::wait_until(
          [&] { return downloads_under_way() >= 1 || recorder_->notices().size() > before; }, kStepBound));
      activate(kind, 1);
      if (kind.from_the_network) {
        EXPECT_TRUE(testing::wait_until([&] { return downloads_under_way() == 2; }, kStepBound));
      }
    } else {
      activate(kind, times);
    }
    recorder_->wait_for_notices(before + times, kStepBound);
    std::this_thread::sleep_for(kSettle);
    std::vector<Notice> all = recorder_->notices();
    return std::vector<Notice>(all.begin() + static_cast<long>(std::min(before, all.size())), all.end());
  }

  AppSession session_;
  std::string disk_;
  std::string downloads_;
  std::string notes_;
  std::unique_ptr<DesktopRecorder> recorder_;
  testing::RunningProcess* app_ = nullptr;
};

std::vector<std::string> summaries(const std::vector<Notice>& notices) {
  std::vector<std::string> texts;
  for (const Notice& notice : notices) texts.push_back(notice.summary);
  std::sort(texts.begin(), texts.end());
  return texts;
}

void expect_from_the_app(const std::vector<Notice>& notices) {
  for (const Notice& notice : notices) {
    SCOPED_TRACE(notice.summary);
    EXPECT_EQ(notice.app_name, "Orvane");
    EXPECT_EQ(notice.desktop_entry, "app.orvane.desktop");
    EXPECT_FALSE(notice.app_icon.empty());
    if (notice.summary.starts_with("Downloaded ")) {
      EXPECT_EQ(notice.actions, (std::vector<std::string>{"show-in-folder", "Show in Folder"}));
    }
  }
}

TEST_F(Downloads, NeverTouchTheUsersFileTakeTheNextFreeNameAndLeaveNothingPartial) {
  const std::string notes = served_notes();
  ASSERT_GT(notes.size(), 64u * 1024);
  std::vector<Notice> first_saves;
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    {
      SCOPED_TRACE("a new name");
      // The first download makes the folder.
      empty_folder(false);
      if (&kind != &kKinds.front()) {
        // What a download of a run that was killed left behind goes with the next download.
        ASSERT_TRUE(os::write_file(seen(downloads_ + "/.orvane-download-00c0ffee00c0ffee"), notes.substr(0, 1000)));
      }
      auto notices = save(kind, 1);
      EXPECT_EQ(summaries(notices), std::vector<std::string>{"Downloaded notes.txt"});
      EXPECT_EQ(folder(), (std::map<std::string, std::string>{{"notes.txt", kWholeNotes}}));
      expect_from_the_app(notices);
      if (!notices.empty()) first_saves.push_back(notices.front());
    }
    {
      SCOPED_TRACE("the user's file has the name");
      empty_folder(true);
      auto notices = save(kind, 1);
      EXPECT_EQ(summaries(notices), std::vector<std::string>{"Downloaded notes (1).txt"});
      EXPECT_EQ(folder(),
                (std::map<std::string, std::string>{{"notes.txt", kUsersFile}, {"notes (1).txt", kWholeNotes}}));
      expect_from_the_app(notices);
    }
    {
      SCOPED_TRACE("two at once with the same name");
      empty_folder(true);
      auto notices = save(kind, 2);
      EXPECT_EQ(summaries(notices), (std::vector<std::string>{"Downloaded notes (1).txt", "Downloaded notes (2).txt"}));
      EXPECT_EQ(folder(),
                (std::map<std::string, std::string>{
                    {"notes.txt", kUsersFile}, {"notes (1).txt", kWholeNotes}, {"notes (2).txt", kWholeNotes}}));
      expect_from_the_app(notices);
    }
    {
      SCOPED_TRACE("the disk fills half way");
      empty_folder(true);
      fill_disk(notes.size() / 2);
      auto notices = save(kind, 1);
      ASSERT_TRUE(os::remove_file(seen(disk_ + "/filler")));
      EXPECT_EQ(summaries(notices), std::vector<std::string>{"Download of notes.txt failed"});
      for (const Notice& notice : notices) {
        EXPECT_FALSE(notice.body.empty()) << "no reason given";
      }
      EXPECT_EQ(folder(), (std::map<std::string, std::string>{{"notes.txt", kUsersFile}}));
      expect_from_the_app(notices);
    }
  }

  // "Show in Folder" on the first download asks the file manager to show that file.
  ASSERT_FALSE(first_saves.empty());
  ASSERT_TRUE(recorder_->invoke(first_saves.front().id, "show-in-folder"));
  ASSERT_TRUE(testing::wait_until([&] { return !recorder_->shown_items().empty(); }, kStepBound));
  EXPECT_EQ(recorder_->shown_items().front(), std::vector<std::string>{"file://" + downloads_ + "/notes.txt"});
  testing::quit(*app_);
}

}  // namespace
}  // namespace orvane
