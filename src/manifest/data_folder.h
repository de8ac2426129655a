#pragma once
// Every entry of the application-data folder and of the bundle's resource folder, named
// once. Each entry has one writer, named beside it.
#include <string>
#include <string_view>

namespace orvane::manifest {

/// The application-data folder.
class DataFolder {
 public:
  explicit DataFolder(std::string root) : root_(std::move(root)) {}
  const std::string& root() const { return root_; }

  /// The unpacked runtime and the identity of the archive it came from (provisioning).
  std::string runtime() const { return entry("runtime"); }
  std::string runtime_identity() const { return entry("runtime/build-id"); }
  /// Where provisioning unpacks, each attempt in a folder of its own, before the unpacked
  /// copy takes the runtime's place; the old runtime is deleted from here too.
  std::string runtime_staging() const { return entry("runtime-staging"); }
  /// The copied Node executable and its identity (provisioning).
  std::string node_folder() const { return entry("bin"); }
  std::string node() const { return entry("bin/node"); }
  /// The start of the names of temporary copies; each attempt adds a suffix of its own.
  std::string node_staging() const { return entry("bin/node.tmp"); }
  std::string node_identity() const { return entry("bin/node-id"); }
  /// The local host's port record (the local host) and its output (the launch).
  std::string host_json() const { return entry("host.json"); }
  std::string daemon_log() const { return entry("daemon.log"); }
  /// The updater's download and unpacking folder, its failure log, its marker of an
  /// installed update, and the tray's request to restart into it.
  std::string update_staging() const { return entry("update-staging"); }
  /// The archive of the release being fetched, as far as it came, and the address and
  /// signature it belongs to: kept across checks, so the next one resumes it.
  std::string update_download() const { return entry("update-download"); }
  std::string updates_log() const { return entry("updates.log"); }
  std::string update_ready() const { return entry("update-ready.json"); }
  std::string restart_requested() const { return entry("restart-requested"); }
  /// This install's place in staged rollouts, made once by the updater.
  std::string rollout_number() const { return entry("rollout-number"); }
  /// The page's zoom, kept across starts (the window's zoom keys).
  std::string page_zoom() const { return entry("page-zoom"); }
  /// The main window's size, place and maximised state between runs (the window).
  std::string window_state() const { return entry("window-state.json"); }
  /// An installed update on trial until it proves that it starts (the installation, the
  /// new version and the watcher of its first start); the bundle it replaced, kept for that
  /// long; and the last release that did not start, which no later check installs again.
  std::string update_trial() const { return entry("update-trial.json"); }
  std::string previous_bundle() const { return entry("previous-bundle"); }
  std::string failed_release() const { return entry("failed-release.json"); }

 private:
  std::string entry(std::string_view name) const;
  std::string root_;
};

/// What a bundle ships in its resource folder.
class ResourceFolder {
 public:
  explicit ResourceFolder(std::string root) : root_(std::move(root)) {}
  const std::string& root() const { return root_; }

  std::string runtime_archive() const { return entry("runtime.tar"); }
  std::string runtime_identity() const { return entry("runtime-id.txt"); }
  std::string node() const { return entry("node"); }
  std::string node_identity() const { return entry("node-id.txt"); }

 private:
  std::string entry(std::string_view name) const;
  std::string root_;
};

}  // namespace orvane::manifest
