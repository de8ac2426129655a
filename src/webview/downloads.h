#pragma once
// Where a download goes in the user's download folder: under a name that is safe to create
// there, never over anything already there, and only once it is complete.
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane::webview {

/// The longest file name most file systems take, in bytes.
inline constexpr size_t kLongestFileName = 255;

/// The name a page suggested, made safe to create in a folder: its last path component only,
/// as valid UTF-8, control characters and backslashes replaced by "_", leading dots and
/// spaces dropped (no hidden file, no "." or "..") and trailing ones too, at most
/// kLongestFileName bytes with its extension kept; "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);

/// The `number`th name after `name` when it is taken: " (n)" before the extension
/// ("notes.txt", 1 gives "notes (1).txt"; "backup.tar.gz", 2 gives "backup (2).tar.gz"),
/// shortened before the suffix to stay within kLongestFileName bytes. 0 gives `name`.
std::string numbered_download_name(const std::string& name, int number);

/// The start of the name of a download still being written into `folder`: hidden, and
/// ours, so no user file is ever taken for one.
std::string download_in_progress_prefix(const std::string& folder);

/// Moves the complete download at `in_progress` into `folder` under `name`, or the first
/// numbered name after it that is free. Each name is taken in one step that fails when
/// anything is there, so the user's file is never replaced and two downloads finishing at
/// once never take the same name. Gives the path the download now has.
Result<std::string> place_download(const std::string& in_progress, const std::string& folder, const std::string& name);

/// What the user is told when a download is in place under `file_name`.
std::string download_finished_title(std::string_view file_name);
/// What the user is told when the download of `name` failed (the reason goes beside it).
std::string download_failed_title(std::string_view name);

}  // namespace orvane::webview
