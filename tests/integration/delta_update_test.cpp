// Updates from a delta against a real loopback server with the real curl, tar and minisign:
// the bundle built from the running one, and every way a delta can fail, each of which
// falls back to the full archive in the same check.
#include <gtest/gtest.h>

#include <functional>

#include "base/base64.h"
#include "os/files.h"
#include "os/spawn.h"
#include "os/tree_entries.h"
#include "support/file_server.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"
#include "updater/delta_make.h"
#include "updater/feed_check.h"
#include "updater/sha256.h"

namespace orvane::updater {
namespace {

// Starts the log line of a delta that was given up; the cause follows it directly.
constexpr std::string_view kFallback = "update delta not used, fetching the full archive: ";
const std::string kKeys = std::string(ORVANE_TEST_SOURCE_DIR) + "/tests/fixtures/keys/";

std::string read(const std::string& path) { return os::read_file(path).value_or("<missing>"); }

// The mode is set apart from the write, since a mode given on opening is subject to the umask and
// does not change a file that already exists.
void write(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  ASSERT_TRUE(os::write_file(path, bytes, mode));
  ASSERT_TRUE(os::set_permissions(path, mode));
}

// The same size and seed give the same bytes, so a file can be laid out again exactly. Raising i +
// seed by one moves the byte by 187 or 188 modulo 256, so seeds 1 and 2 give files of equal size
// that differ at every position.
std::string varied_bytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(((i + seed) * 2654435761u) >> 13);
  return bytes;
}

// Encodes the whole .pub file, its comment line included, which is the form the updater's
// public_keys take.
std::string base64_key(const std::string& name) { return base64::encode(read(kKeys + name + ".pub")); }

class DeltaUpdate : public ::testing::Test {
 public:
  // The running 0.2.4 and the released 0.2.5 differ in every way a delta carries: a changed
  // executable, a patched large file, an unchanged file, a new file, a removed file, a mode,
  // a link and a folder.
  void lay_out_running(const std::string& bundle) {
    // The removal may fail because there is nothing to remove; what counts is that nothing is
    // left. Files of an installed 0.2.5, such as app/lib/new.mjs, would otherwise stay in the
    // bundle laid out as 0.2.4.
    ASSERT_TRUE(os::remove_all(bundle) || !os::entry_exists(bundle));
    testing::make_bundle(bundle, "app.orvane.desktop", "0.2.4", "old");
    ASSERT_TRUE(os::create_dir_all(bundle + "/Contents/Resources/app"));
    write(bundle + "/Contents/Resources/a.txt", "unchanged text");
    write(bundle + "/Contents/Resources/big.bin", varied_bytes(300000, 1));
    write(bundle + "/Contents/Resources/gone.txt", "removed in 0.2.5");
    write(bundle + "/Contents/Resources/app/start.mjs", "console.log('0.2.4')\n");
  }
  void lay_out_release(const std::string& bundle) {
    testing::make_bundle(bundle, "app.orvane.desktop", "0.2.5", "new");
    ASSERT_TRUE(os::create_dir_all(bundle + "/Contents/Resources/app/lib"));
    write(bundle + "/Contents/Resources/a.txt", "unchanged text");
    std::string big = varied_bytes(300000, 1);
    // Only 64 of the 300000 bytes change and the length stays, so the file suits a patch rather
    // than a full copy.
    big.replace(150000, 64, std::string(64, 'x'));
    write(bundle + "/Contents/Resources/big.bin", big);
    // Changes the content and the mode together: the running bundle has this file as 0644.
    write(bundle + "/Contents/Resources/app/start.mjs", "console.log('0.2.5')\n", 0755);
    write(bundle + "/Contents/Resources/app/lib/new.mjs", "export {}\n");
    ASSERT_TRUE(os::create_link("../a.txt", bundle + "/Contents/Resources/app/a-link"));
  }

  // The archive is packed before it is signed, and serve_feed later puts this signature into the
  // feed. A test that packs the archive again has to sign it again too.
  void SetUp() override {
    lay_out_running(running_bundle);
    lay_out_release(release / "Orvane.app");
    testing::pack(release.path(), "Orvane.app", www / "Orvane.app.tar.gz");
    archive_signature = testing::sign(www / "Orvane.app.tar.gz");
  }

  // Makes the delta from a fresh 0.2.4 bundle; `damage` may change it before it is signed.
  std::string publish_delta(const std::string& from = "0.2.4", const std::string& key = "test.key",
                            const std::function<void(std::string&)>& damage = {}) {
    // The delta is made from a bundle of its own, so a test may damage the running one without
    // changing what the delta expects. `from` is only the version the delta states: with "0.2.3"
    // the contents are still those laid out as 0.2.4.
    testing::TempDir old;
    lay_out_running(old / "Orvane.app");
    const std::string delta = www / "Orvane.app.delta";
    auto made =
        make_delta(old / "Orvane.app", release / "Orvane.app", delta, {.from_version = from, .to_version = "0.2.5"});
    EXPECT_TRUE(made) << made.error();
    // The damage is done before signing, so the signature holds and the check gets as far as the
    // delta's contents.
    if (damage) {
      std::string bytes = read(delta);
      damage(bytes);
      write(delta, bytes);
    }
    return testing::sign(delta, false, key);
  }

  // Takes a whole JSON object for "deltas", with "{}" for none. Each call replaces the feed the
  // server gives out.
  void serve_feed(const std::string& deltas_json) {
    write(www / "feed.json", R"({"version": "0.2.5", "platforms": {")" + os::running_platform().feed_platform_key +
                                 R"(": {"url": ")" + server.url("Orvane.app.tar.gz") + R"(", "signature": ")" +
                                 archive_signature + R"(", "deltas": )" + deltas_json + "}}}");
  }
  // The version is the key the feed lists the delta under. It is separate from the version stated
  // inside the delta, so a test can make the two disagree.
  std::string delta_member(const std::string& signature, const std::string& version = "0.2.4") {
    return R"({")" + version + R"(": {"url": ")" + server.url("Orvane.app.delta") + R"(", "signature": ")" + signature +
           R"("}})";
  }

  // The running 0.2.4 with a data folder of its own: an installed update's trial would
  // otherwise answer the next check.
  void fresh_install() {
    lay_out_running(running_bundle);
    ASSERT_TRUE(os::remove_all(data.path()));
    ASSERT_TRUE(os::create_dir(data.path(), 0700));
  }

  // Gives the outcome as the text people see. An update from a delta and one from the archive read
  // the same here, so tests tell them apart by the log and the bytes sent.
  std::string check() {
    return check_outcome_text(check_for_update(data.path(), config, [](const std::string&) {}), config.running_version);
  }
  std::string log() { return os::read_file(data / "updates.log").value_or(""); }

  // The order of these members matters, as each is built from those above it: the server needs
  // www, the bundle's path needs apps, and config needs both the server's address and that path.
  // They are destroyed in reverse, so the server ends before its folder goes.
  testing::TempDir data, www, apps, release;
  testing::FileServer server{www.path()};
  std::string running_bundle = apps / "Orvane.app";
  std::string archive_signature;
  UpdaterConfig config = testing::test_updater_config(server.url("feed.json"), running_bundle);
};

TEST_F(DeltaUpdate, BuildsTheReleaseFromTheRunningBundleAsTheFullArchiveWould) {
  serve_feed(delta_member(publish_delta()));
  EXPECT_EQ(check(), "Restart to update to 0.2.5");
  EXPECT_EQ(log(), "");
  const uint64_t delta_size = os::entry_info(www / "Orvane.app.delta")->size;
  // An exact sum leaves no room for a request for the archive, or for a second fetch of the feed.
  EXPECT_EQ(server.bytes_sent(), os::entry_info(www / "feed.json")->size + delta_size) << "the archive is not fetched";
  EXPECT_EQ(testing::bundle_listing(running_bundle), testing::bundle_listing(release / "Orvane.app"));
  EXPECT_FALSE(os::entry_exists(data / "update-staging"));
}

TEST_F(DeltaUpdate, EveryFailureFallsBackToTheFullArchiveAndNamesItsCause) {
  // One way for a delta to fail. `arrange` may damage the published delta or the running bundle,
  // and `cause` is the text the log must give after the fallback prefix.
  struct Case {
    std::string name;
    std::function<std::string(DeltaUpdate&)> arrange;  // gives the feed's "deltas"
    std::string cause;
    // Set where the cause goes on with details from the patching step that the test does not fix;
    // then only the beginning is compared.
    bool cause_is_prefix = false;
  };
  // The flipped byte lies near the end of the delta, within the patch of big.bin, as the expected
  // cause shows. The delta is signed after the flip, so it is the patching that fails.
  auto flip_payload_byte = [](std::string& delta) { delta[delta.size() - 40] ^= 0x5a; };
  // In the first case no delta is published, so the archive's signature merely fills the member:
  // the download ends with a 404 before any signature is checked.
  const Case cases[] = {
      {"delta missing on the server", [](DeltaUpdate& t) { return t.delta_member(t.archive_signature); },
       "curl: (22) The requested URL returned error: 404\n"},
      {"delta changed after signing",
       [](DeltaUpdate& t) {
         std::string signature = t.publish_delta();
         std::string bytes = read(t.www / "Orvane.app.delta");
         // One bit flipped after signing is enough for the signature to fail, before anything in
         // the delta is used.
         bytes.back() ^= 1;
         write(t.www / "Orvane.app.delta", bytes);
         return t.delta_member(signature);
       },
       "The signature verification failed"},
      {"delta signed by a key the build does not trust",
       [](DeltaUpdate& t) { return t.delta_member(t.publish_delta("0.2.4", "other.key")); },
       "The signature was created with a different key than the one provided"},
      {"running file missing",
       [](DeltaUpdate& t) {
         std::string signature = t.publish_delta();
         EXPECT_TRUE(os::remove_file(t.running_bundle + "/Contents/Resources/a.txt"));
         return t.delta_member(signature);
       },
       "the running bundle has no Contents/Resources/a.txt (No such file or directory (os error 2))"},
      {"unchanged running file changed",
       [](DeltaUpdate& t) {
         std::string signature = t.publish_delta();
         // The new text has the same 14 bytes of length as the old one, so the size cannot give
         // the change away; the contents must be compared.
         write(t.running_bundle + "/Contents/Resources/a.txt", "UNCHANGED TEXT");
         return t.delta_member(signature);
       },
       "the running bundle's Contents/Resources/a.txt is not the one the delta was made from"},
      {"patched running file changed",
       [](DeltaUpdate& t) {
         std::string signature = t.publish_delta();
         // Again the same size with other bytes: a patch must not be applied to a file it was not
         // made from.
         write(t.running_bundle + "/Contents/Resources/big.bin", varied_bytes(300000, 2));
         return t.delta_member(signature);
       },
       "the running bundle's Contents/Resources/big.bin is not the one the delta was made from"},
      {"patch that does not apply",
       [&](DeltaUpdate& t) { return t.delta_member(t.publish_delta("0.2.4", "test.key", flip_payload_byte)); },
       "the patch of Contents/Resources/big.bin cannot be applied (", true},
      {"file that does not match the signed list",
       [](DeltaUpdate& t) {
         return t.delta_member(t.publish_delta("0.2.4", "test.key", [](std::string& delta) {
           Sha256 hash;
           hash.update("export {}\n");
           // The delta holds the file's SHA-256 as hex text. Putting 64 zeros over its 64 digits
           // keeps every offset in the delta, so the new file unpacks as usual and only the
           // comparison with the list fails.
           size_t at = delta.find(hash.hex_digest());
           ASSERT_NE(at, std::string::npos);
           delta.replace(at, 64, std::string(64, '0'));
         }));
       },
       "Contents/Resources/app/lib/new.mjs does not match the release's list"},
      {"delta made from another version", [](DeltaUpdate& t) { return t.delta_member(t.publish_delta("0.2.3")); },
       "the delta applies to 0.2.3, not to the running 0.2.4"},
      {"delta without a signature", [](DeltaUpdate&) { return std::string(R"({"0.2.4": {"url": "x"}})"); },
       "the feed's delta from 0.2.4 has no signature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comes before `arrange`, which may damage the running bundle: laying it out afterwards would
    // undo the damage. It is also needed because the case before left 0.2.5 installed.
    fresh_install();
    (void)os::remove_file(www / "Orvane.app.delta");
    serve_feed(c.arrange(*this));
    // The server counts over the whole test, so each case is measured from here.
    const uint64_t before = server.bytes_sent();
    EXPECT_EQ(check(), "Restart to update to 0.2.5");
    EXPECT_EQ(testing::bundle_listing(running_bundle), testing::bundle_listing(release / "Orvane.app"));
    // At least the archive's size and not exactly it, since the feed, and in most cases the delta,
    // are sent too.
    EXPECT_GE(server.bytes_sent() - before, os::entry_info(www / "Orvane.app.tar.gz")->size)
        << "the archive is fetched";
    const std::string logged = log();
    if (c.cause_is_prefix) {
      EXPECT_TRUE(logged.starts_with(std::string(kFallback) + c.cause)) << logged;
      // The open end of the cause must not hide a second message, so the log has to be one line.
      EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    } else {
      EXPECT_EQ(logged, std::string(kFallback) + c.cause + "\n");
    }
    // The fallback must clear away what the failed delta had begun, as well as what it unpacked
    // itself.
    EXPECT_FALSE(os::entry_exists(data / "update-staging"));
  }
}

TEST_F(DeltaUpdate, ADeltaForAnotherVersionIsNotFetched) {
  serve_feed(delta_member(publish_delta("0.2.3"), "0.2.3"));
  EXPECT_EQ(check(), "Restart to update to 0.2.5");
  // A feed without a delta for the running version is no failure, so the archive is fetched
  // without a word in the log.
  EXPECT_EQ(log(), "");
  EXPECT_EQ(server.bytes_sent(),
            os::entry_info(www / "feed.json")->size + os::entry_info(www / "Orvane.app.tar.gz")->size)
      << "the feed and the archive";
}

// A release signed by a new key installs on a build that trusts the old and the new key;
// a build that trusts the old key alone refuses it with minisign's text, and one that
// trusts several keys names the signature's key id.
TEST_F(DeltaUpdate, ASignatureIsCheckedWithTheTrustedKeyItNames) {
  // The keys a build trusts, and the outcome and log expected for a release signed with other.key.
  struct Case {
    std::vector<std::string> keys;
    std::string outcome, log;
  };
  // The first two cases differ only in the order of the keys, which must not matter. The last two
  // both lack the signing key: with one trusted key the text is minisign's, with two it names the
  // key id.
  const Case cases[] = {
      {{base64_key("test"), base64_key("other")}, "Restart to update to 0.2.5", ""},
      {{base64_key("other"), base64_key("test")}, "Restart to update to 0.2.5", ""},
      {{base64_key("test")},
       "Could not check. Try again later",
       "update check failed: The signature was created with a different key than the one provided\n"},
      {{base64_key("test"), base64_key("third")},
       "Could not check. Try again later",
       "update check failed: The signature was created with key EFE31F78375F9D34, which this build does not trust\n"},
  };
  testing::pack(release.path(), "Orvane.app", www / "Orvane.app.tar.gz");
  // Replaces the signature made in SetUp, so that the feed written next carries the one by
  // other.key.
  archive_signature = testing::sign(www / "Orvane.app.tar.gz", false, "other.key");
  // Without deltas nothing but the archive's signature is checked, and no fallback line gets into
  // the log.
  serve_feed("{}");
  for (const Case& c : cases) {
    // The number of keys alone would not tell the first two cases apart, so part of the first key
    // is shown.
    SCOPED_TRACE(std::to_string(c.keys.size()) + " keys, the first " + c.keys.front().substr(60, 16));
    fresh_install();
    config.public_keys = c.keys;
    EXPECT_EQ(check(), c.outcome);
    EXPECT_EQ(log(), c.log);
  }
}

// One command makes the release with its deltas, checks each delta on a copy of its old
// bundle, and writes a feed an install reads; it refuses a release that is not newer than a
// bundle it makes a delta from.
TEST_F(DeltaUpdate, TheReleaseToolMakesDeltasAnInstallUses) {
  testing::TempDir bases, out;
  lay_out_running(bases / "Orvane.app");
  testing::make_bundle(bases / "Older.app", "app.orvane.desktop", "0.2.3", "older");
  const std::string tool = std::string(ORVANE_TEST_BINARY_DIR) + "/tools/orvane-delta";
  // Takes one --delta-from for each old bundle and names each delta after the version found there.
  // The feed's addresses start with the server's, although the files are written to `out` first.
  ASSERT_EQ(testing::run_release_tool({"--out", out.path(), "--delta-tool", tool, "--delta-from", bases / "Orvane.app",
                                       "--delta-from", bases / "Older.app", "--rollout-days", "3", "--critical",
                                       release / "Orvane.app", "0.2.5", server.url(""), kKeys + "test.key"}),
            0);
  // Moved under the names they were given, so that the addresses in the feed lead to them.
  for (const std::string name : {"Orvane.app.tar.gz", "Orvane.app.0.2.4.delta", "Orvane.app.0.2.3.delta"}) {
    ASSERT_TRUE(os::rename_path(out / name, www / name)) << name;
  }
  // Renamed, because the fixture's config asks for feed.json.
  ASSERT_TRUE(os::rename_path(out / "latest.json", www / "feed.json"));
  const std::string feed = read(www / "feed.json");
  EXPECT_NE(feed.find(R"("critical": true)"), std::string::npos) << feed;
  EXPECT_NE(feed.find(R"("days": 3)"), std::string::npos) << feed;
  EXPECT_EQ(check(), "Restart to update to 0.2.5");
  EXPECT_EQ(log(), "");
  EXPECT_EQ(testing::bundle_listing(running_bundle), testing::bundle_listing(release / "Orvane.app"));
  // The feed and the delta together stay below the archive's size, which a fetch of the archive
  // would pass by itself.
  EXPECT_LT(server.bytes_sent(), os::entry_info(www / "Orvane.app.tar.gz")->size) << "the delta, not the archive";

  testing::TempDir refused;
  // The roles are swapped: the 0.2.5 bundle is the old one and 0.2.4 the release. The tool must
  // fail and leave no feed that could be published.
  EXPECT_NE(
      testing::run_release_tool({"--out", refused.path(), "--delta-tool", tool, "--delta-from", release / "Orvane.app",
                                 bases / "Orvane.app", "0.2.4", server.url(""), kKeys + "test.key"}),
      0);
  EXPECT_FALSE(os::entry_exists(refused / "latest.json"));
}

}  // namespace
}  // namespace orvane::updater
