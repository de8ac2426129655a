
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/files.h"
#include "os/platform.h"
#include "support/file_server.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"
#include "updater/feed_check.h"

namespace orvane::updater {
namespace {

// The user sees the same sentence for every failure tested here; the cause is only in the log, so
// failure tests compare both.
constexpr std::string_view kFailed = "Could not check. Try again later";

// The whole check against a real loopback server with the real curl, tar and minisign; the
// running bundle is a stand-in bundle in a temporary folder.
class UpdateCheck : public ::testing::Test {
 public:
  // The last argument becomes the content of the bundle's executable. Tests read it back to tell
  // which bundle is in place: "old" is the running one. The fixture's members are public because
  // the case tables reach them through an `UpdateCheck&`.
  void SetUp() override { testing::make_bundle(running_bundle, "app.orvane.desktop", "0.2.4", "old"); }

  // The outcome as the tray shows it.
  std::string check() {
    // The callback is how a check announces an installation, so `installed` stays empty unless one
    // took place.
    CheckOutcome outcome =
        check_for_update(data.path(), config, [this](const std::string& v) { installed.push_back(v); });
    return check_outcome_text(outcome, config.running_version);
  }
  // Writing into `www` is all it takes to publish, since the server serves that folder. Writing
  // the same name again replaces what the next check gets.
  void serve(const std::string& name, const std::string& body) { ASSERT_TRUE(os::write_file(www / name, body)); }
  // A missing file reads as "<missing>", which keeps it apart from an empty one in comparisons.
  std::string read(const std::string& path) {
    auto text = os::read_file(path);
    return text ? *text : "<missing>";
  }
  std::string log() { return read(data / "updates.log"); }
  std::string running_executable() { return read(running_bundle + "/Contents/MacOS/orvane"); }

  // Publishes `bundle_folder`/`entry` as the archive and a feed for `version` naming it.
  void publish(const std::string& folder, const std::string& entry, const std::string& version, bool legacy = false) {
    // The order matters: the signature covers the packed bytes, so the archive must be final
    // before it is signed, and the feed carries that signature. `version` goes only into the feed;
    // the bundle has its own, and the two may differ.
    testing::pack(folder, entry, www / "Orvane.app.tar.gz");
    std::string signature = testing::sign(www / "Orvane.app.tar.gz", legacy);
    serve("feed.json", testing::feed_json(version, server.url("Orvane.app.tar.gz"), signature));
  }

  // Looks at the three traces of an installation: the executable replaced, the marker for the
  // restart, and the callback. The log is left to the caller, as a failed check does write there.
  void expect_nothing_changed() {
    EXPECT_EQ(running_executable(), "old");
    EXPECT_FALSE(os::exists(data / "update-ready.json"));
    EXPECT_TRUE(installed.empty());
  }

  // Declaration order counts here: the server needs `www`, the bundle path needs `apps`, and
  // `config` needs both the server's address and the bundle path.
  testing::TempDir data, www, apps, build;
  testing::FileServer server{www.path()};
  std::string running_bundle = apps / "Orvane.app";
  UpdaterConfig config = testing::test_updater_config(server.url("feed.json"), running_bundle);
  std::vector<std::string> installed;
};

TEST_F(UpdateCheck, FeedFailuresLogOneRecordEach) {
  struct Case {
    std::string name;
    std::optional<std::string> body;  // none: the feed is missing (404)
    std::string record;
  };
  const std::string platform = os::running_platform().feed_platform_key;
  // The positions in the records can be counted in the bodies: in `{"version": 1e400}` the number
  // starts at column 13 and its last digit is column 17. An empty body has no first character,
  // hence column 0. The 404 record ends with curl's own line break, so the log then ends with two.
  const Case cases[] = {
      {"HTML page", "<!DOCTYPE html><html></html>", "expected value at line 1 column 1"},
      {"empty body", "", "EOF while parsing a value at line 1 column 0"},
      {"version a number", R"({"version": 5})", "no version"},
      {"version a number too large to read", R"({"version": 1e400})", "number out of range at line 1 column 17"},
      {"not an object", R"(["0.2.5"])", "no version"},
      {"newer without platforms", R"({"version": "0.2.5"})", os::running_platform().no_build_text},
      {"other platform only", R"({"version": "0.2.5", "platforms": {"darwin-x": {}}})",
       os::running_platform().no_build_text},
      {"build not an object", R"({"version": "0.2.5", "platforms": {")" + platform + R"(": 1}})", "no url"},
      {"no url and no signature", R"({"version": "0.2.5", "platforms": {")" + platform + R"(": {}}})", "no url"},
      {"signature a number",
       R"({"version": "0.2.5", "platforms": {")" + platform + R"(": {"url": "x", "signature": 5}}})", "no signature"},
      {"404", std::nullopt, "curl: (22) The requested URL returned error: 404\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)os::remove_file(data / "updates.log");
    (void)os::remove_file(www / "feed.json");
    // Without a body nothing is served; the previous case's feed was removed above, so the server
    // answers 404.
    if (c.body) serve("feed.json", *c.body);
    EXPECT_EQ(check(), kFailed);
    // Comparing the whole log also shows that a failed check writes one record and not several.
    EXPECT_EQ(log(), "update check failed: " + c.record + "\n");
    expect_nothing_changed();
  }
}

TEST_F(UpdateCheck, EachPlatformLooksForItsOwnBuildAndNamesTheMachineInItsOwnWord) {
  struct Case {
    std::string name;
    const os::PlatformProfile* platform;
    std::string no_build;
  };
  const Case cases[] = {
      {"macOS", &os::macos_profile(), "no build for this Mac"},
      {"Linux", &os::linux_profile(), "no build for this computer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The check takes the platform from the config, so both profiles can be tried on whichever
    // machine runs the tests.
    config.platform = c.platform;
    const os::PlatformProfile& other = c.platform == &os::macos_profile() ? os::linux_profile() : os::macos_profile();
    // Only the other platform's build: this one has none. Its own build, empty, is found.
    const std::pair<std::string, std::string> feeds[] = {
        {other.feed_platform_key, c.no_build},
        {c.platform->feed_platform_key, "no url"},
    };
    // The first feed has only the other platform's build and must end in the "no build" text. The
    // second has the right key with an empty build, so getting as far as "no url" shows that the
    // key was found.
    for (const auto& [key, record] : feeds) {
      (void)os::remove_file(data / "updates.log");
      serve("feed.json", R"({"version": "0.2.5", "platforms": {")" + key + R"(": {}}})");
      EXPECT_EQ(check(), kFailed);
      EXPECT_EQ(log(), "update check failed: " + record + "\n");
    }
    expect_nothing_changed();
  }
}

TEST_F(UpdateCheck, ReleaseNotNewerIsUpToDateAndLeavesEverythingAlone) {
  // Any number of leading "v" is ignored, "0.2" counts as older than 0.2.4, and an empty version
  // is not newer either. None of these feeds names a platform, yet none gives the "no build"
  // failure, so the version is compared first.
  for (std::string version : {"0.2.4", "v0.2.4", "vvv0.2.4", "0.2", ""}) {
    SCOPED_TRACE(version);
    serve("feed.json", R"({"version": ")" + version + R"("})");
    EXPECT_EQ(check(), "Orvane 0.2.4 is up to date");
  }
  EXPECT_FALSE(os::exists(data / "updates.log"));
  // No staging folder: the decision falls before anything is prepared for a download.
  EXPECT_FALSE(os::exists(data / "update-staging"));
  expect_nothing_changed();
}

TEST_F(UpdateCheck, SignedReleaseInstallsInBothSignatureForms) {
  // The second round updates what the first installed. The configured running version is still
  // 0.2.4, so 0.2.5 counts as newer again.
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    // As the first start of the version installed before would have closed its trial.
    (void)os::remove_file(data / "update-trial.json");
    testing::TempDir release;
    testing::make_bundle(release / "Orvane.app", "app.orvane.desktop", "0.2.5", legacy ? "new legacy" : "new");
    // The feed says "v0.2.5" and the bundle "0.2.5". The text, the marker and the callback must
    // all repeat the feed's spelling.
    publish(release.path(), "Orvane.app", "v0.2.5", legacy);
    EXPECT_EQ(check(), "Restart to update to v0.2.5");
    EXPECT_EQ(running_executable(), legacy ? "new legacy" : "new");
    // Each installation keeps the bundle it replaced: "old" after the first round, and the first
    // round's "new" after the second.
    EXPECT_EQ(read(data / "previous-bundle/Contents/MacOS/orvane"), legacy ? "new" : "old");
    EXPECT_EQ(read(data / "update-ready.json"), R"({"version":"v0.2.5"})");
    EXPECT_FALSE(os::exists(data / "update-staging"));
    EXPECT_EQ(installed.back(), "v0.2.5");
  }
  EXPECT_EQ(installed.size(), 2u);
  EXPECT_FALSE(os::exists(data / "updates.log"));
}

TEST_F(UpdateCheck, AnInstalledUpdateKeepsTheReplacedBundleAndLaterChecksReplaceNeither) {
  testing::TempDir release, later;
  testing::make_bundle(release / "Orvane.app", "app.orvane.desktop", "0.2.5", "new");
  publish(release.path(), "Orvane.app", "0.2.5");
  ASSERT_EQ(check(), "Restart to update to 0.2.5");
  // The trial holds what a rollback needs: the version on trial, the one before it, and the path
  // of the bundle.
  EXPECT_EQ(read(data / "update-trial.json"),
            R"({"version":"0.2.5","previous_version":"0.2.4","bundle":")" + running_bundle + R"("})");

  // A newer release published while the update waits for its restart.
  testing::make_bundle(later / "Orvane.app", "app.orvane.desktop", "0.2.6", "newer");
  publish(later.path(), "Orvane.app", "0.2.6");
  // The feed now offers 0.2.6, but the open trial answers with the version already waiting.
  EXPECT_EQ(check(), "Restart to update to 0.2.5");
  EXPECT_EQ(running_executable(), "new");
  // A second installation would have put the untried 0.2.5 here in place of 0.2.4, the version to
  // go back to.
  EXPECT_EQ(read(data / "previous-bundle/Contents/MacOS/orvane"), "old");
  EXPECT_FALSE(os::exists(data / "update-staging"));
  EXPECT_FALSE(os::exists(data / "updates.log"));
}

TEST_F(UpdateCheck, AReleaseThatDidNotStartIsNotInstalledAgainUntilANewerOne) {
  // Written by hand, this stands for an earlier update to 0.2.5 that was rolled back.
  ASSERT_TRUE(os::write_file(data / "failed-release.json", R"({"version":"0.2.5"})"));
  // "vv0.2.5" is the same version spelled differently, so the record has to be compared as a
  // version and not as text.
  for (std::string version : {"0.2.5", "vv0.2.5"}) {
    SCOPED_TRACE(version);
    testing::TempDir release;
    testing::make_bundle(release / "Orvane.app", "app.orvane.desktop", "0.2.5", "new");
    publish(release.path(), "Orvane.app", version);
    // The release is newer than 0.2.4, but the user hears that the app is up to date, and nothing
    // is logged as a failure.
    EXPECT_EQ(check(), "Orvane 0.2.4 is up to date");
    expect_nothing_changed();
    EXPECT_FALSE(os::exists(data / "update-staging"));
  }
  testing::TempDir release;
  testing::make_bundle(release / "Orvane.app", "app.orvane.desktop", "0.2.6", "newer");
  // Only the recorded version is held back; 0.2.6 is newer than it and installs as usual.
  publish(release.path(), "Orvane.app", "0.2.6");
  EXPECT_EQ(check(), "Restart to update to 0.2.6");
  EXPECT_EQ(running_executable(), "newer");
  EXPECT_FALSE(os::exists(data / "updates.log"));
}

TEST_F(UpdateCheck, MissingArchiveFailsInCurlAndTheNextCheckClearsTheStaging) {
  // The signature is a mere filler: the download fails before it would be looked at.
  serve("feed.json", testing::feed_json("0.2.5", server.url("absent.tar.gz"), "c2ln"));
  // Stands for what an interrupted check left behind; the next check has to remove it even though
  // it fails itself.
  ASSERT_TRUE(os::create_dir_all(data / "update-staging/unpacked/leftover"));
  EXPECT_EQ(check(), kFailed);
  // Two line breaks: one from curl's message, one that ends the log record.
  EXPECT_EQ(log(), "update check failed: curl: (22) The requested URL returned error: 404\n\n");
  EXPECT_FALSE(os::exists(data / "update-staging/unpacked"));
  expect_nothing_changed();
}

// Every way a check can fail after the feed was read: one record in the log, and the
// running bundle, the markers and the installation callback untouched.
TEST_F(UpdateCheck, FailedChecksLogOneRecordAndChangeNothing) {
  struct Case {
    std::string name;
    // Lays out the release and may point the check elsewhere; `folder` is a fresh release folder.
    std::function<void(UpdateCheck& test, const std::string& folder)> arrange;
    std::string record;
    bool record_is_prefix = false;
    // A refused signature stops the check before anything is unpacked.
    bool never_unpacked = false;
  };
  auto publish_bundle = [](const std::string& identifier, const std::string& version, const std::string& entry = "") {
    // Captures copies, because the arguments are references to temporaries that are gone by the
    // time the loop calls this function.
    return [=](UpdateCheck& test, const std::string& folder) {
      // With an entry such as "wrap", the bundle goes to `wrap/Orvane.app` and `wrap` is the
      // archive's top level. Without one, the bundle itself is the top level.
      std::string top = entry.empty() ? "Orvane.app" : entry;
      testing::make_bundle(folder + "/" + (entry.empty() ? "" : entry + "/") + "Orvane.app", identifier, version);
      // The feed says 0.2.5 whatever the bundle contains, so an older bundle passes the feed's
      // comparison and must be stopped by its own Info.plist.
      test.publish(folder, top, "0.2.5");
    };
  };
  const Case cases[] = {
      {"curl cannot start",
       [](UpdateCheck& test, const std::string&) { test.config.curl = test.build / "no-curl-here"; },
       "No such file or directory (os error 2)"},
      {"empty feed address", [](UpdateCheck& test, const std::string&) { test.config.feed_url = ""; }, "curl: (", true},
      {"tampered archive",
       [](UpdateCheck& test, const std::string& folder) {
         testing::make_bundle(folder + "/Orvane.app", "app.orvane.desktop", "0.2.5", "new");
         test.publish(folder, "Orvane.app", "0.2.5");
         // Done after publishing, so the feed holds the signature of the archive as it was. One
         // changed bit in the middle keeps the length the same and is enough to fail the
         // verification.
         std::string archive = test.read(test.www / "Orvane.app.tar.gz");
         archive[archive.size() / 2] ^= 0x01;
         test.serve("Orvane.app.tar.gz", archive);
       },
       "The signature verification failed", false, true},
      {"signed with another key",
       [](UpdateCheck& test, const std::string& folder) {
         testing::make_bundle(folder + "/Orvane.app", "app.orvane.desktop", "0.2.5", "new");
         testing::pack(folder, "Orvane.app", test.www / "Orvane.app.tar.gz");
         // The signature is valid for these bytes but made with another key, and must be reported
         // differently from a changed archive.
         std::string signature = testing::sign(test.www / "Orvane.app.tar.gz", false, "other.key");
         test.serve("feed.json", testing::feed_json("0.2.5", test.server.url("Orvane.app.tar.gz"), signature));
       },
       "The signature was created with a different key than the one provided", false, true},
      {"signed file that is no archive",
       [](UpdateCheck& test, const std::string&) {
         // The signature matches, so the check goes on to unpacking and fails there, with gzip's
         // own words in the record.
         test.serve("Orvane.app.tar.gz", "plain text, not gzip");
         std::string signature = testing::sign(test.www / "Orvane.app.tar.gz");
         test.serve("feed.json", testing::feed_json("0.2.5", test.server.url("Orvane.app.tar.gz"), signature));
       },
       "could not unpack the update (gzip: stdin: not in gzip format)"},
      {"bundle one level down", publish_bundle("app.orvane.desktop", "0.2.5", "wrap"), "no app in the update"},
      {"older release signed correctly", publish_bundle("app.orvane.desktop", "0.2.3"),
       "the update's version 0.2.3 is not newer than the running 0.2.4"},
      {"the running release signed again", publish_bundle("app.orvane.desktop", "0.2.4"),
       "the update's version 0.2.4 is not newer than the running 0.2.4"},
      {"another product", publish_bundle("app.other.tool", "0.2.5"),
       "the update is for app.other.tool, not app.orvane.desktop"},
      {"no Info.plist",
       [](UpdateCheck& test, const std::string& folder) {
         // A bundle folder with nothing in it to read, so the record carries the system's text for
         // the missing Info.plist.
         ASSERT_TRUE(os::create_dir_all(folder + "/Orvane.app/Contents"));
         test.publish(folder, "Orvane.app", "0.2.5");
       },
       "the update's Info.plist cannot be read (No such file or directory (os error 2))"},
      {"executable outside any bundle",
       [](UpdateCheck& test, const std::string& folder) {
         testing::make_bundle(folder + "/Orvane.app", "app.orvane.desktop", "0.2.5", "new");
         test.publish(folder, "Orvane.app", "0.2.5");
         // The release itself is in order. What fails is finding the bundle to replace, because
         // this path has no bundle folder above it.
         test.config.executable_path = [dir = test.build.path()]() -> Result<std::string> { return dir + "/orvane"; };
       },
       "not running from an app bundle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)os::remove_file(data / "updates.log");
    // Some cases change the config, so each starts from a new one.
    config = testing::test_updater_config(server.url("feed.json"), running_bundle);
    testing::TempDir release;
    c.arrange(*this, release.path());
    EXPECT_EQ(check(), kFailed);
    // Only the start is compared, as the rest of the message for an empty address is curl's own
    // wording.
    if (c.record_is_prefix) {
      EXPECT_TRUE(log().starts_with("update check failed: " + c.record)) << log();
    } else {
      EXPECT_EQ(log(), "update check failed: " + c.record + "\n");
    }
    // The folder for unpacking must not even exist, which shows that the signature is verified
    // first.
    if (c.never_unpacked) {
      EXPECT_FALSE(os::exists(data / "update-staging/unpacked"));
    }
    expect_nothing_changed();
  }
}

// The feed's version and the bundle's own are read by the same rule: a release the feed
// writes differently still installs, and a bundle that is not newer than the running one
// never does, whatever the feed says.
TEST_F(UpdateCheck, FeedAndBundleVersionsFollowTheVersionRule) {
  struct Case {
    std::string feed, bundle;
    bool installs;
  };
  // Parts compare as numbers: 0.2.10 is newer than 0.2.4, though as text it would sort before it,
  // and "0.2.05" equals "0.2.5". The bundle need not match the feed, as "0.3" under a feed of
  // "0.2.5" shows; it only has to be newer than the running 0.2.4, which "0.2" and an empty
  // version are not.
  const Case cases[] = {
      {"0.2.5", "0.2.5", true},   {"0.2.5.0", "0.2.5", true}, {"V0.2.5", "0.2.5", true}, {"0.2.05", "0.2.5", true},
      {"vv0.2.5", "0.2.5", true}, {"0.2.5", "0.2.05", true},  {"0.2.5", "v0.2.5", true}, {"0.2.5", "0.3", true},
      {"0.2.10", "0.2.10", true}, {"0.2.5", "0.2.4", false},  {"0.2.5", "0.2.3", false}, {"0.2.5", "0.2", false},
      {"0.2.5", "V0.2.5", true},  {"0.2.5", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("feed " + c.feed + ", bundle " + c.bundle);
    // An earlier case may have replaced this bundle, so it is laid out again for the "old" and
    // "new" comparisons to mean anything.
    testing::make_bundle(running_bundle, "app.orvane.desktop", "0.2.4", "old");
    (void)os::remove_file(data / "updates.log");
    // Each case is a first update: an earlier case's trial would answer for it.
    (void)os::remove_file(data / "update-trial.json");
    testing::TempDir release;
    testing::make_bundle(release / "Orvane.app", "app.orvane.desktop", c.bundle, "new");
    publish(release.path(), "Orvane.app", c.feed);
    if (c.installs) {
      // The text and the marker use the feed's spelling, even where the bundle's differs.
      EXPECT_EQ(check(), "Restart to update to " + c.feed) << log();
      EXPECT_EQ(running_executable(), "new");
      EXPECT_EQ(read(data / "update-ready.json"), R"({"version":")" + c.feed + R"("})");
    } else {
      EXPECT_EQ(check(), kFailed);
      EXPECT_EQ(log(),
                "update check failed: the update's version " + c.bundle + " is not newer than the running 0.2.4\n");
      EXPECT_EQ(running_executable(), "old");
    }
    (void)os::remove_file(data / "update-ready.json");
  }
}

// Each check downloads into a folder no earlier check used, so a download tool left running
// by a killed check can only write into a folder that is gone; none stays after its check.
TEST_F(UpdateCheck, EachCheckStagesInAFolderOfItsOwn) {
  // The archive is absent, so every check gets as far as creating its staging folder and then
  // fails, which allows several checks in a row without an installation.
  serve("feed.json", testing::feed_json("0.2.5", server.url("absent.tar.gz"), "c2ln"));
  std::vector<std::string> folders;
  // Called by the check as it goes along. The folder's name has to be read at this step, since the
  // folder is gone once the check returns.
  config.step_completed = [&](UpdateStep step) {
    if (step != UpdateStep::staging_created) return;
    auto entries = os::list_dir(data / "update-staging").value_or(std::vector<std::string>{});
    // Exactly one entry also shows that nothing of an earlier check is still there.
    ASSERT_EQ(entries.size(), 1u);
    folders.push_back(entries.front());
  };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(check(), kFailed);
    EXPECT_FALSE(os::entry_exists(data / "update-staging"));
  }
  // One name for each check; fewer would make the comparisons below read past the end.
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_NE(folders[0], folders[1]);
  EXPECT_NE(folders[1], folders[2]);
  EXPECT_NE(folders[0], folders[2]);
}

// A bundle whose Info.plist is in the binary format, as macOS tools write it (here Python's
// plistlib), installs like one in XML.
TEST_F(UpdateCheck, BinaryInfoPlistInstalls) {
  testing::TempDir release;
  testing::make_bundle(release / "Orvane.app", "app.orvane.desktop", "0.2.5", "new");
  // Replaces the XML file written by `make_bundle`, and must come before publishing, which packs
  // and signs the bundle.
  testing::write_binary_plist(release / "Orvane.app/Contents/Info.plist",
                              {{"CFBundleIdentifier", "app.orvane.desktop"}, {"CFBundleShortVersionString", "0.2.5"}});
  // Makes sure the file really is binary; with an XML file left in place the test would pass
  // without testing anything.
  ASSERT_TRUE(read(release / "Orvane.app/Contents/Info.plist").starts_with("bplist00"));
  publish(release.path(), "Orvane.app", "0.2.5");
  EXPECT_EQ(check(), "Restart to update to 0.2.5") << log();
  EXPECT_EQ(running_executable(), "new");
}

// An app installed where its user cannot write (as a package installs it) says so before
// it fetches anything. The check runs in a child that has become an ordinary user, since
// no permission stops root.
TEST_F(UpdateCheck, ABundleItsUserCannotReplaceIsReportedBeforeAnyDownload) {
  // The child gives up root but still has to write its log here. The folder of the bundle gets no
  // such permission, and that is the one it must fail on.
  ASSERT_TRUE(os::set_permissions(data.path(), 0777));
  serve("feed.json", R"({"version": "0.2.5"})");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once the user is no longer root, the process may not change its group.
    // The exit codes tell a failed change (90) from an unexpected check result (91), and `_exit`
    // leaves without running destructors, which would remove the parent's temporary folders.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(90);
    ::_exit(check() == kFailed ? 0 : 91);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The parent reads what the child logged, as the data folder is common to both.
  EXPECT_EQ(log(), "update check failed: the app cannot be updated in place: " + apps.path() +
                       " is not writable (Permission denied (os error 13))\n");
  // Not even the feed was asked for, so the permission is looked at before the first request.
  EXPECT_EQ(server.requests(), 0) << "nothing was fetched";
  expect_nothing_changed();
}

// Tests run as root, for whom no permission stops a rename; a running bundle on another
// file system (/dev/shm is tmpfs) refuses the first rename for real.
TEST_F(UpdateCheck, RunningBundleOnAnotherVolumeCannotBeReplaced) {
  // On the same file system the rename would succeed and there would be nothing to test.
  if (testing::same_device("/dev/shm", data.path())) GTEST_SKIP() << "/dev/shm shares the data folder's file system";
  // The process id keeps test runs at the same time out of each other's folder.
  std::string shm_folder = "/dev/shm/orvane-test-" + std::to_string(::getpid());
  ASSERT_TRUE(os::create_dir_all(shm_folder));
  std::string shm_bundle = shm_folder + "/Orvane.app";
  testing::make_bundle(shm_bundle, "app.orvane.desktop", "0.2.4", "old");
  // The check derives the bundle to replace from this path, so pointing it into `/dev/shm` is
  // enough to move the running bundle to the other volume.
  config.executable_path = [shm_bundle]() -> Result<std::string> { return shm_bundle + "/Contents/MacOS/orvane"; };
  testing::TempDir release;
  testing::make_bundle(release / "Orvane.app", "app.orvane.desktop", "0.2.5", "new");
  publish(release.path(), "Orvane.app", "0.2.5");

  EXPECT_EQ(check(), kFailed);
  EXPECT_EQ(log(), "update check failed: cannot replace the app (Invalid cross-device link (os error 18))\n");
  // The refused rename must leave the running bundle whole at its place.
  EXPECT_EQ(read(shm_bundle + "/Contents/MacOS/orvane"), "old");
  EXPECT_FALSE(os::exists(data / "update-ready.json"));
  (void)os::remove_all(shm_folder);
}

TEST_F(UpdateCheck, ReleaseToolOutputInstalls) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    // As the first start of the version installed before would have closed its trial.
    (void)os::remove_file(data / "update-trial.json");
    testing::TempDir release;
    // The built folder's own name does not matter; the archive's top level is Orvane.app.
    testing::make_bundle(release / "Orvane-0.2.5.app", "app.orvane.desktop", "0.2.5", "released");
    // The tool gets the output folder, the bundle, the version, the base address for the archive
    // and the signing key. It writes straight into the served folder, so its output is published
    // as it stands.
    std::vector<std::string> args = {
        "--out", www.path(),     release / "Orvane-0.2.5.app",
        "0.2.5", server.url(""), std::string(ORVANE_TEST_SOURCE_DIR) + "/tests/fixtures/keys/test.key"};
    if (legacy) args.insert(args.begin(), "--legacy");
    ASSERT_EQ(testing::run_release_tool(args), 0);
    // The tool names its feed `latest.json`, unlike the `feed.json` of the other tests.
    config.feed_url = server.url("latest.json");
    EXPECT_EQ(check(), "Restart to update to 0.2.5") << log();
    EXPECT_EQ(running_executable(), "released");
    // A prehashed signature is marked "hashed" in its comment and a legacy one is not, so the mark
    // must be missing exactly when `legacy` is set. This shows that the option took effect.
    EXPECT_EQ(read(www / "Orvane.app.tar.gz.minisig").find("\thashed") == std::string::npos, legacy);
  }
  EXPECT_FALSE(os::exists(data / "updates.log"));
}

TEST_F(UpdateCheck, ReleaseToolRefusesABundleOfAnotherVersion) {
  // The bundle says 0.2.3 while the tool is told 0.2.5, a release that clients would refuse after
  // downloading it.
  testing::make_bundle(build / "Orvane.app", "app.orvane.desktop", "0.2.3");
  EXPECT_NE(testing::run_release_tool({"--out", www.path(), build / "Orvane.app", "0.2.5", server.url(""),
                                       std::string(ORVANE_TEST_SOURCE_DIR) + "/tests/fixtures/keys/test.key"}),
            0);
  // A refusal must come before the feed is written, or clients would be offered the release
  // anyway.
  EXPECT_FALSE(os::exists(www / "latest.json"));
}

}  // namespace
}  // namespace orvane::updater
