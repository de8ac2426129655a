#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace orvane::asset_compiler {

/// The exact text of every inline script element of an HTML page (those without a source
/// attribute), in document order: everything between the opening tag's ">" and "</script",
/// nothing trimmed.
std::vector<std::string> inline_scripts(std::string_view html);

}  // namespace orvane::asset_compiler
