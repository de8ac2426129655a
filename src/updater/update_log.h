#pragma once
#include <string>
#include <string_view>

namespace orvane::updater {

/// Appends "update check failed: {text}\n" to "updates.log" in the data folder in one write,
/// so records of concurrent checks never interleave. Errors lose the record silently.
void append_update_log(const std::string& data_dir, std::string_view failure_text);

/// Appends `line` and a line break to "updates.log" in one write, for what the updater
/// reports outside any check or notes without failing one: a rollout it ignored, a delta
/// it could not use.
void append_update_log_line(const std::string& data_dir, std::string_view line);

}  // namespace orvane::updater
