// The product's own bundle, as the build assembles it, updated to a copy whose local host
// scripts changed: once from a delta, once from the full archive.
#include <gtest/gtest.h>

#include "os/files.h"
#include "os/spawn.h"
#include "os/tree_entries.h"
#include "support/file_server.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"
#include "updater/delta_make.h"
#include "updater/feed_check.h"

namespace orvane::updater {
namespace {

const std::string kBuiltBundle = std::string(ORVANE_TEST_BINARY_DIR) + "/Orvane.app";

// A failed ASSERT returns from this function alone: the test is marked failed, but its caller goes
// on to the next step.
void run(const std::string& program, const std::vector<std::string>& args) {
  auto output = os::run_and_capture({.program = program, .args = args});
  ASSERT_TRUE(output) << output.error();
  ASSERT_TRUE(os::exited_successfully(output->status)) << program << ": " << output->err;
}

TEST(DeltaOnTheRealBundle, HostScriptsChangedFetchesUnderOnePercentAndGivesTheFullArchivesBundle) {
  ASSERT_TRUE(os::exists(kBuiltBundle + "/Contents/Resources/node")) << "build the bundle first";
  // Each install has a data folder of its own, as each would on its own machine.
  testing::TempDir data, second_data, www, first, second, release;
  const std::string next = release / "Orvane.app";
  // cp -a keeps modes, links and times, so the three copies start out equal to the built bundle.
  // The first is updated from the delta, the second from the archive, and the third is edited into
  // the release.
  for (const std::string& copy : {first / "Orvane.app", second / "Orvane.app", next}) {
    run("/bin/cp", {"-a", kBuiltBundle, copy});
  }
  // The next release: the local host's script changed inside the runtime archive (and so
  // the runtime's identity), and the version.
  run("/usr/bin/python3", {"-c", R"(
import hashlib, io, sys, tarfile
resources = sys.argv[1] + "/Contents/Resources/"
source = tarfile.open(resources + "runtime.tar")
out = io.BytesIO()
target = tarfile.open(fileobj=out, mode="w", format=tarfile.GNU_FORMAT)
for member in source.getmembers():
    data = source.extractfile(member).read() if member.isfile() else None
    if member.name.endswith("start.mjs"):
        data += b"\n// 0.2.5\n"
        member.size = len(data)
    target.addfile(member, io.BytesIO(data) if data is not None else None)
target.close()
open(resources + "runtime.tar", "wb").write(out.getvalue())
open(resources + "runtime-id.txt", "w").write("runtime-" + hashlib.sha256(out.getvalue()).hexdigest()[:16])
plist = sys.argv[1] + "/Contents/Info.plist"
text = open(plist).read()
open(plist, "w").write(text.replace(">0.2.4<", ">0.2.5<"))
)",
                           next});

  run("/usr/bin/tar", {"-czf", www / "Orvane.app.tar.gz", "-C", release.path(), "Orvane.app"});
  // The delta is made from the built bundle, not from the installed copy. It applies to that copy
  // because the contents are the same, and its from_version has to be the version the install
  // runs.
  ASSERT_TRUE(
      make_delta(kBuiltBundle, next, www / "Orvane.app.delta", {.from_version = "0.2.4", .to_version = "0.2.5"}));
  testing::FileServer server(www.path());
  // The object is left open here so that the deltas can be added as a further member. The "}}}" at
  // the end of each feed closes the build, the platforms and the feed itself.
  const std::string build = R"({"url": ")" + server.url("Orvane.app.tar.gz") + R"(", "signature": ")" +
                            testing::sign(www / "Orvane.app.tar.gz") + R"(")";
  const std::string deltas = R"(, "deltas": {"0.2.4": {"url": ")" + server.url("Orvane.app.delta") +
                             R"(", "signature": ")" + testing::sign(www / "Orvane.app.delta") + R"("}})";
  const std::string platform = os::running_platform().feed_platform_key;
  // Both feeds name the same version and the same signed archive; only this one also offers the
  // delta.
  ASSERT_TRUE(os::write_file(www / "delta.json",
                             R"({"version": "0.2.5", "platforms": {")" + platform + R"(": )" + build + deltas + "}}}"));
  ASSERT_TRUE(os::write_file(www / "full.json",
                             R"({"version": "0.2.5", "platforms": {")" + platform + R"(": )" + build + "}}}"));

  UpdaterConfig config = testing::test_updater_config(server.url("delta.json"), first / "Orvane.app");
  auto outcome = check_for_update(data.path(), config, [](const std::string&) {});
  EXPECT_EQ(outcome.kind, CheckOutcome::Kind::installed);
  // An installed outcome alone would not prove that the delta was used, as a failed delta falls
  // back to the archive. The fallback writes to this log, so there must be none.
  EXPECT_FALSE(os::exists(data / "updates.log")) << os::read_file(data / "updates.log").value_or("");
  const uint64_t archive = os::entry_info(www / "Orvane.app.tar.gz")->size;
  // Read before the second update, so that the difference taken later counts that update alone.
  const uint64_t fetched = server.bytes_sent();
  // One percent in whole numbers, without rounding: an archive of 50,000,000 bytes allows at most
  // 500,000 fetched.
  EXPECT_LE(fetched * 100, archive) << fetched << " bytes fetched against an archive of " << archive;
  std::printf("fetched %llu bytes (feed and delta) against an archive of %llu bytes: %.4f %%\n",
              static_cast<unsigned long long>(fetched), static_cast<unsigned long long>(archive),
              100.0 * static_cast<double>(fetched) / static_cast<double>(archive));

  config = testing::test_updater_config(server.url("full.json"), second / "Orvane.app");
  EXPECT_EQ(check_for_update(second_data.path(), config, [](const std::string&) {}).kind,
            CheckOutcome::Kind::installed);
  // Strictly more than the archive, because the feed is fetched as well.
  EXPECT_GT(server.bytes_sent() - fetched, archive);
  // Equal to each other and to the release: comparing only the two installs would miss a mistake
  // that both share.
  EXPECT_EQ(testing::bundle_listing(first / "Orvane.app"), testing::bundle_listing(second / "Orvane.app"));
  EXPECT_EQ(testing::bundle_listing(first / "Orvane.app"), testing::bundle_listing(next));
}

}  // namespace
}  // namespace orvane::updater
