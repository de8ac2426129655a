// orvane-delta: makes an update delta between two bundles, or applies one, for the release
// tool. The app applies deltas with the same code.
//
//   orvane-delta make OLD.app NEW.app OUT FROM_VERSION TO_VERSION [LEVEL]
//   orvane-delta apply DELTA OLD.app NEW.app FROM_VERSION
#include <cstdio>
#include <string>
#include <string_view>

#include "updater/delta_apply.h"
#include "updater/delta_make.h"

namespace {

int usage() {
  std::fputs(
      "usage: orvane-delta make OLD.app NEW.app OUT FROM_VERSION TO_VERSION [LEVEL]\n"
      "       orvane-delta apply DELTA OLD.app NEW.app FROM_VERSION\n",
      stderr);
  return 2;
}

int report(const orvane::Status& status) {
  if (status) return 0;
  std::fprintf(stderr, "orvane-delta: %s\n", status.error().text().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "make" && (argc == 7 || argc == 8)) {
    orvane::updater::DeltaSettings settings{.from_version = argv[5], .to_version = argv[6]};
    if (argc == 8) settings.level = std::stoi(argv[7]);
    return report(orvane::updater::make_delta(argv[2], argv[3], argv[4], settings));
  }
  if (command == "apply" && argc == 6) return report(orvane::updater::apply_delta(argv[2], argv[3], argv[4], argv[5]));
  return usage();
}
