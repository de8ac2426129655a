// What a start finds of an update's trial after the installation, the watcher of the new
// version's start or its rollback was killed, and what it leaves.
#include "updater/update_trial.h"

#include <gtest/gtest.h>

#include "manifest/data_folder.h"
#include "os/files.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"

namespace orvane::updater {
namespace {

TEST(UpdateTrial, TheRecordIsReadBackAsWritten) {
  testing::TempDir data;
  // The path holds an apostrophe, a space and double quotes, so the round trip fails if the record
  // is written without escaping them.
  UpdateTrial trial{"0.2.5", "0.2.4", "/apps/it's \"here\"/Orvane.app", "signal: 11 (SIGSEGV)"};
  ASSERT_TRUE(write_update_trial(data.path(), trial));
  auto read = read_update_trial(data.path());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->version, trial.version);
  EXPECT_EQ(read->previous_version, trial.previous_version);
  EXPECT_EQ(read->bundle, trial.bundle);
  EXPECT_EQ(read->did_not_start, trial.did_not_start);
  // A finished write must leave no temporary file beside the record.
  EXPECT_FALSE(os::entry_exists(data / "update-trial.json.tmp"));
}

TEST(UpdateTrial, EachStartSettlesWhatItFinds) {
  struct Case {
    std::string name;
    std::string running;
    std::optional<UpdateTrial> trial;
    // One flag covers both the trial record and the kept bundle, since a start must keep the two
    // together or remove both.
    bool trial_stays;
    std::string log;
    // What failed_release gives after the start; it is set just where the record carries a
    // did_not_start reason.
    std::optional<std::string> failed;
  };
  // With 0.2.4 running and a trial of 0.2.5, the reason decides: "exit status: 1" gives a log line
  // and marks 0.2.5 as failed, while nullopt clears the trial silently. A trial of "v0.2.5" must
  // still match a running "0.2.5".
  const Case cases[] = {
      {"nothing open: a kept bundle left over goes", "0.2.4", std::nullopt, false, "", std::nullopt},
      {"the new version starts on trial", "0.2.5", UpdateTrial{"0.2.5", "0.2.4", "/a/Orvane.app", std::nullopt}, true,
       "", std::nullopt},
      {"the new version starts on trial, the feed wrote it with a v", "0.2.5",
       UpdateTrial{"v0.2.5", "0.2.4", "/a/Orvane.app", std::nullopt}, true, "", std::nullopt},
      {"the old version starts: the swap never happened", "0.2.4",
       UpdateTrial{"0.2.5", "0.2.4", "/a/Orvane.app", std::nullopt}, false, "", std::nullopt},
      {"the old version starts: a rollback was cut short", "0.2.4",
       UpdateTrial{"0.2.5", "0.2.4", "/a/Orvane.app", "exit status: 1"}, false,
       "update to 0.2.5 did not start (exit status: 1); back on 0.2.4\n", "0.2.5"},
      {"another version starts", "0.2.6", UpdateTrial{"0.2.5", "0.2.4", "/a/Orvane.app", std::nullopt}, false, "",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case keeps one case's log and failed release out of the next.
    testing::TempDir data_dir;
    manifest::DataFolder data(data_dir.path());
    // Made even when the case has no trial, so that removal of a leftover bundle can be seen.
    testing::make_bundle(data.previous_bundle(), "app.orvane.desktop", "0.2.4");
    if (c.trial) {
      ASSERT_TRUE(write_update_trial(data_dir.path(), *c.trial));
    }

    settle_update_trial(data_dir.path(), c.running);

    EXPECT_EQ(os::entry_exists(data.update_trial()), c.trial_stays);
    EXPECT_EQ(os::entry_exists(data.previous_bundle()), c.trial_stays);
    // A missing log reads as empty here, so "" also accepts a log that was never created.
    EXPECT_EQ(os::read_file(data.updates_log()).value_or(""), c.log);
    EXPECT_EQ(failed_release(data_dir.path()), c.failed);
  }
}

TEST(UpdateTrial, OnlyTheVersionOnTrialConfirmsIt) {
  testing::TempDir data_dir;
  manifest::DataFolder data(data_dir.path());
  testing::make_bundle(data.previous_bundle(), "app.orvane.desktop", "0.2.4");
  ASSERT_TRUE(write_update_trial(data_dir.path(), {"0.2.5", "0.2.4", "/a/Orvane.app", std::nullopt}));
  // The previous version goes first: the matching call below removes the record, after which a
  // wrong confirmation could no longer be noticed.
  confirm_update_started(data_dir.path(), "0.2.4");
  EXPECT_TRUE(os::entry_exists(data.update_trial()));
  confirm_update_started(data_dir.path(), "0.2.5");
  EXPECT_FALSE(os::entry_exists(data.update_trial()));
  EXPECT_FALSE(os::entry_exists(data.previous_bundle()));
}

}  // namespace
}  // namespace orvane::updater
