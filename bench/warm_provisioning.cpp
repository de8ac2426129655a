// Runs provisioning once for a resource folder and an application-data folder, so that
// bench/count-warm-start-fs-work can watch what a warm start does to the file system and
// bench/start-to-interface can time a cold one. Given "--time", it prints how long
// provisioning took inside this process, in milliseconds: the running app pays that, not
// this program's own start.
#include <chrono>
#include <cstdio>
#include <string>

#include "localhost/provisioning.h"

int main(int argc, char** argv) {
  const bool timed = argc == 4 && std::string(argv[3]) == "--time";
  if (argc != 3 && !timed) {
    std::fprintf(stderr, "usage: %s RESOURCES_DIR DATA_DIR [--time]\n", argv[0]);
    return 64;
  }
  auto started = std::chrono::steady_clock::now();
  orvane::Status provisioned = orvane::localhost::provision_runtime(argv[1], argv[2]);
  std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
  if (!provisioned) {
    std::fprintf(stderr, "%s\n", provisioned.error().text().c_str());
    return 1;
  }
  if (timed) std::printf("%.3f\n", took.count());
  return 0;
}
