/*
 * Appends records to the data folder's update log; a failed check's text gets its prefix and then
 * takes the general path.
 */
#include "updater/update_log.h"

#include "manifest/data_folder.h"
#include "os/files.h"

namespace orvane::updater {

void append_update_log(const std::string& data_dir, std::string_view failure_text) {
  append_update_log_line(data_dir, "update check failed: " + std::string(failure_text));
}

void append_update_log_line(const std::string& data_dir, std::string_view line) {
  // Line breaks inside `line` are kept, so such a record spans several lines.
  std::string record(line);
  record += '\n';
  (void)os::append_file(manifest::DataFolder(data_dir).updates_log(), record, 0666);
}

}  // namespace orvane::updater
