#pragma once
// What a bundle says about itself in Contents/Info.plist.
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane::updater {

struct BundleInfo {
  std::string identifier;  // CFBundleIdentifier
  std::string version;     // CFBundleShortVersionString
};

/// Reads the two string members of the top-level dictionary of a property list, in the
/// binary format or in XML. Comments, the XML declaration, the document type, other
/// members of any kind and nested dictionaries are passed over; entities are decoded.
Result<BundleInfo> parse_info_plist(std::string_view bytes);

/// Reads `{bundle}/Contents/Info.plist`.
Result<BundleInfo> read_bundle_info(const std::string& bundle);

}  // namespace orvane::updater
