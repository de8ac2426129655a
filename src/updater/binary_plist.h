#pragma once
// The binary property-list format ("bplist00"), as macOS writes an Info.plist by default.
#include <map>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane::updater {

/// True when `bytes` start with the binary format's signature.
bool is_binary_plist(std::string_view bytes);

/// The members of the top-level dictionary whose values are strings, by key, in UTF-8.
/// Members of other kinds are passed over. Any offset, count or length that points outside
/// the document, and any top-level object that is not a dictionary, is a malformed list.
Result<std::map<std::string, std::string>> binary_plist_strings(std::string_view bytes);

}  // namespace orvane::updater
