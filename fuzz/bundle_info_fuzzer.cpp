// The Info.plist reader on any bytes, in the XML and the binary format. The identifier and
// version it reads, written into a plain XML list of their own with "&" and "<" escaped,
// must read back unchanged.
#include <string>

#include "fuzz_check.h"
#include "updater/bundle_info.h"

namespace orvane::fuzz {
namespace {

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else
      out += c;
  }
  return out;
}

}  // namespace
}  // namespace orvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane;
  Result<updater::BundleInfo> info = updater::parse_info_plist(fuzz::as_text(data, size));
  if (!info) return 0;
  const std::string plain = "<plist><dict><key>CFBundleIdentifier</key><string>" + fuzz::escaped(info->identifier) +
                            "</string><key>CFBundleShortVersionString</key><string>" + fuzz::escaped(info->version) +
                            "</string></dict></plist>";
  Result<updater::BundleInfo> again = updater::parse_info_plist(plain);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->identifier == info->identifier && again->version == info->version);
  return 0;
}
