// Installs one signed release over a copy of a bundle and prints how long the installation
// took inside this process, in milliseconds, from the unpack to "update-ready.json".
// bench/flush-cost runs it with its flushes and, preloading bench/shims/no_flush.cpp, without.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "os/files.h"
#include "os/spawn.h"
#include "updater/install.h"

namespace {

bool run(const std::string& program, std::vector<std::string> args) {
  auto status = orvane::os::run_and_wait({.program = program, .args = std::move(args)});
  return status && orvane::os::exited_successfully(*status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s ARCHIVE RUNNING_BUNDLE WORK_DIR\n", argv[0]);
    return 64;
  }
  const std::string archive = argv[1], template_bundle = argv[2], work = argv[3];
  const std::string data = work + "/data", apps = work + "/apps", check = data + "/update-staging/check-0";
  const std::string running = apps + "/Orvane.app";
  if (!orvane::os::create_dir_all(check) || !orvane::os::create_dir_all(apps) ||
      !run("/bin/cp", {"-a", template_bundle, running}) || !run("/bin/cp", {archive, check + "/Orvane.app.tar.gz"})) {
    std::fprintf(stderr, "could not lay out %s\n", work.c_str());
    return 1;
  }
  // What the copies wrote is on the disk before the clock starts, so neither run pays for it.
  ::sync();
  orvane::updater::UpdaterConfig config{
      .running_version = ORVANE_BENCH_VERSION,
      .executable_path = [&]() -> orvane::Result<std::string> { return running + "/Contents/MacOS/orvane"; },
  };
  auto started = std::chrono::steady_clock::now();
  orvane::Status installed = orvane::updater::install_update(data, check + "/Orvane.app.tar.gz", "0.2.5", config);
  std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
  if (!installed) {
    std::fprintf(stderr, "%s\n", installed.error().text().c_str());
    return 1;
  }
  std::printf("%.0f\n", took.count());
  return 0;
}
