#pragma once
// Bundles, signed archives and feeds for update tests, made with the real tar and minisign
// and the test key pair of tests/fixtures/keys.
#include <string>
#include <utility>
#include <vector>

#include "updater/updater_config.h"

namespace orvane::testing {

/// The updater as a test runs it: version 0.2.4 trusting the test key, with the feed at
/// `feed_url` and the running bundle `bundle`.
updater::UpdaterConfig test_updater_config(const std::string& feed_url, const std::string& bundle);

/// Lays out `bundle`/Contents with an Info.plist naming `identifier` and `version`, and
/// Contents/MacOS/orvane holding `executable` (mode 0755).
void make_bundle(const std::string& bundle, const std::string& identifier, const std::string& version,
                 const std::string& executable = "#!/bin/sh\n");

/// Writes an Info.plist in the binary format with Python's plistlib: the string members
/// `strings` beside members of every other kind a bundle's list carries (text outside
/// ASCII, numbers, truth values, data, lists and nested dictionaries).
void write_binary_plist(const std::string& path, const std::vector<std::pair<std::string, std::string>>& strings);

/// Packs `entry` of `folder` (e.g. "Orvane.app") into the gzip tar `archive`.
void pack(const std::string& folder, const std::string& entry, const std::string& archive);

/// Signs `file` with the test secret key and gives the Base64 of the signature text, as a
/// feed carries it. `legacy` asks for the unhashed form.
std::string sign(const std::string& file, bool legacy = false, const std::string& key = "test.key");

/// A feed document with one build for this platform.
std::string feed_json(const std::string& version, const std::string& url, const std::string& signature);

/// True when both paths exist on one file system.
bool same_device(const std::string& a, const std::string& b);

/// A bundle's entries as "path kind mode target sha256" lines (the target of links, the
/// digest of files), so two bundles compare whole.
std::string bundle_listing(const std::string& bundle);

/// Runs tools/release; gives its exit status.
int run_release_tool(const std::vector<std::string>& args);

/// The pid of a process that has already ended, so that a relaunch told to wait for it starts
/// at once.
int ended_pid();

}  // namespace orvane::testing
