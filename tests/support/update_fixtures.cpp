/*
 * Builds what an update test feeds to the updater and describes bundles so that they can be
 * compared. The pieces chain: a folder laid out by make_bundle goes through pack, the archive
 * through sign, and the text sign returns into feed_json. Archives and signatures come from
 * external programs run as child processes. Failing steps there throw through run_or_throw or
 * check, so a broken fixture ends the test with the error text instead of passing bad data on.
 */
#include "support/update_fixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>

#include "os/files.h"
#include "os/platform.h"
#include "os/spawn.h"
#include "updater/delta_tree.h"
#include "updater/sha256.h"

namespace orvane::testing {
namespace {

// Throws both when the program cannot be run, with the system's error, and when it ends
// unsuccessfully, with its error output. Otherwise returns its standard output.
std::string run_or_throw(const std::string& program, std::vector<std::string> args) {
  auto output = os::run_and_capture({.program = program, .args = std::move(args)});
  if (!output || !os::exited_successfully(output->status)) {
    throw std::runtime_error(program + " failed: " + (output ? output->err : output.error().text()));
  }
  return output->out;
}

void check(const Status& status) {
  if (!status) throw std::runtime_error(status.error().text());
}

}  // namespace

updater::UpdaterConfig test_updater_config(const std::string& feed_url, const std::string& bundle) {
  return {
      .running_version = ORVANE_TEST_VERSION,
      .public_keys = {ORVANE_TEST_PUBLIC_KEY},
      .default_feed_url = "http://127.0.0.1:9/never-asked.json",
      .feed_url = feed_url,
      .executable_path = [bundle]() -> Result<std::string> { return bundle + "/Contents/MacOS/orvane"; },
  };
}

void make_bundle(const std::string& bundle, const std::string& identifier, const std::string& version,
                 const std::string& executable) {
  check(os::create_dir_all(bundle + "/Contents/MacOS"));
  check(os::write_file(bundle + "/Contents/Info.plist",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                       "  <key>CFBundleIdentifier</key>\n  <string>" +
                           identifier +
                           "</string>\n"
                           "  <key>CFBundleShortVersionString</key>\n  <string>" +
                           version +
                           "</string>\n"
                           "  <key>CFBundleExecutable</key>\n  <string>orvane</string>\n</dict>\n</plist>\n"));
  check(os::write_file(bundle + "/Contents/MacOS/orvane", executable, 0755));
  // A mode given at creation can be narrowed by the umask and does not change a file that already
  // exists, so it is set again explicitly.
  check(os::set_permissions(bundle + "/Contents/MacOS/orvane", 0755));
}

void write_binary_plist(const std::string& path, const std::vector<std::pair<std::string, std::string>>& strings) {
  // With -c, argv[1] is the first argument after the script, here the output path, and the pairs
  // follow it. They are applied last, so they replace a default of the same key. The version '9.9'
  // sits in a nested dictionary, where a reader that matches the key at any depth would wrongly
  // pick it up.
  std::vector<std::string> args = {"-c",
                                   "import plistlib, sys\n"
                                   "info = {'CFBundleName': 'Orvane \u270d', 'CFBundleExecutable': 'orvane',\n"
                                   "        'LSMinimumSystemVersion': '12.0', 'NSHighResolutionCapable': True,\n"
                                   "        'CFBundleInfoDictionaryVersion': 6, 'Stamp': b'\\x00\\x01',\n"
                                   "        'CFBundleURLTypes': [{'CFBundleURLSchemes': ['orvane']}],\n"
                                   "        'Nested': {'CFBundleShortVersionString': '9.9'}}\n"
                                   "pairs = sys.argv[2:]\n"
                                   "info.update(zip(pairs[0::2], pairs[1::2]))\n"
                                   "with open(sys.argv[1], 'wb') as out:\n"
                                   "    plistlib.dump(info, out, fmt=plistlib.FMT_BINARY)\n",
                                   path};
  // Pairs are flattened for the command line: {A, 1} and {B, 2} become A 1 B 2, and the script
  // takes even positions as keys and odd ones as values.
  for (const auto& [key, value] : strings) {
    args.push_back(key);
    args.push_back(value);
  }
  run_or_throw("/usr/bin/python3", args);
}

void pack(const std::string& folder, const std::string& entry, const std::string& archive) {
  // Changing into `folder` first makes the archive's paths begin at `entry` rather than carry the
  // temporary folder's path.
  run_or_throw(os::running_platform().tar, {"-czf", archive, "-C", folder, entry});
}

std::string sign(const std::string& file, bool legacy, const std::string& key) {
  std::vector<std::string> args = {"-S",
                                   "-s",
                                   std::string(ORVANE_TEST_SOURCE_DIR) + "/tests/fixtures/keys/" + key,
                                   "-m",
                                   file,
                                   "-x",
                                   file + ".minisig"};
  if (legacy) args.push_back("-l");
  run_or_throw("/usr/bin/minisign", args);
  // The signature stays on disk beside the file as well. -w0 turns off line wrapping, so the text
  // fits into a JSON string as it is.
  return run_or_throw("/usr/bin/base64", {"-w0", file + ".minisig"});
}

std::string feed_json(const std::string& version, const std::string& url, const std::string& signature) {
  // The values are inserted without escaping, so they must hold no quotes, backslashes or control
  // characters.
  return "{\"version\":\"" + version + "\",\"platforms\":{\"" + os::running_platform().feed_platform_key +
         "\":{\"url\":\"" + url + "\",\"signature\":\"" + signature + "\"}}}";
}

bool same_device(const std::string& a, const std::string& b) {
  struct stat first, second;
  // The device numbers are compared only after both calls succeed, so an unfilled struct is never
  // read; a missing path gives false.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev;
}

int run_release_tool(const std::vector<std::string>& args) {
  auto status = os::run_and_wait({.program = std::string(ORVANE_TEST_SOURCE_DIR) + "/tools/release",
                                  .args = args,
                                  .in = os::Stdio::null(),
                                  .out = os::Stdio::null()});
  // -1 means that the tool could not be run or waited for.
  return status ? *status : -1;
}

std::string bundle_listing(const std::string& bundle) {
  auto entries = updater::list_tree(bundle);
  if (!entries) throw std::runtime_error(entries.error().text());
  std::string out;
  for (const updater::TreeEntry& entry : *entries) {
    const std::string path = bundle + "/" + entry.path;
    std::string detail;
    // A link is described by its target and not followed; an unreadable one shows "?" instead of
    // throwing.
    if (entry.info.kind == os::EntryKind::link) detail = os::read_link(path).value_or("?");
    if (entry.info.kind == os::EntryKind::regular) {
      updater::Sha256 hash;
      // Hashing in chunks of 1 MiB avoids holding a large file in memory whole.
      check(os::read_file_in_chunks(path, 1 << 20, [&](std::string_view chunk) { hash.update(chunk); }));
      detail = hash.hex_digest();
    }
    // The kind is printed as the number of its enum value and the mode in decimal, so 0755 reads
    // as 493.
    out += entry.path + " " + std::to_string(static_cast<int>(entry.info.kind)) + " " +
           std::to_string(entry.info.mode) + " " + detail + "\n";
  }
  return out;
}

int ended_pid() {
  auto child = os::spawn({.program = "/bin/true"});
  EXPECT_TRUE(child);
  (void)os::wait_for(child->pid);
  return child->pid;
}

}  // namespace orvane::testing
