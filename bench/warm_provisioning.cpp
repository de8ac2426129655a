// Runs provisioning once for a resource folder and an application-data folder, so that
// bench/count-warm-start-fs-work can watch what a warm start does to the file system.
#include <cstdio>

#include "localhost/provisioning.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s RESOURCES_DIR DATA_DIR\n", argv[0]);
    return 64;
  }
  orvane::Status provisioned = orvane::localhost::provision_runtime(argv[1], argv[2]);
  if (!provisioned) {
    std::fprintf(stderr, "%s\n", provisioned.error().text().c_str());
    return 1;
  }
  return 0;
}
