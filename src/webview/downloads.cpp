#include "webview/downloads.h"

#include <cerrno>

#include "base/utf8.h"
#include "os/files.h"

namespace orvane::webview {
namespace {

// The inner part of compound extensions ("backup.tar.gz"), kept with the outer one.
constexpr std::string_view kInnerExtension = ".tar";
// An extension longer than this, or with a space, is more likely part of the name.
constexpr size_t kLongestExtension = 16;
// Far more than anyone keeps of one name; past it something other than taken names is wrong.
constexpr int kNumberedNamesTried = 10000;

// The longest start of `text` of at most `bytes` bytes that ends between two characters.
std::string_view utf8_prefix(std::string_view text, size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

// Where the extension starts in a name: its last dot, with a ".tar" before it, or the end.
size_t extension_start(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kLongestExtension ||
      name.find(' ', dot) != std::string_view::npos) {
    return name.size();
  }
  if (name.substr(0, dot).ends_with(kInnerExtension) && dot > kInnerExtension.size()) {
    return dot - kInnerExtension.size();
  }
  return dot;
}

bool is_trimmed(char c) { return c == '.' || c == ' '; }

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  if (size_t slash = suggested.rfind('/'); slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string name = utf8::decode_lossy(suggested);
  for (char& c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\') c = '_';
  }
  size_t first = 0;
  while (first < name.size() && is_trimmed(name[first])) ++first;
  size_t end = name.size();
  while (end > first && is_trimmed(name[end - 1])) --end;
  name = name.substr(first, end - first);
  if (name.empty()) return "download";
  if (name.size() <= kLongestFileName) return name;
  size_t extension = extension_start(name);
  std::string_view tail = std::string_view(name).substr(extension);
  return std::string(utf8_prefix(name, kLongestFileName - tail.size())) + std::string(tail);
}

std::string numbered_download_name(const std::string& name, int number) {
  if (number == 0) return name;
  size_t extension = extension_start(name);
  std::string suffix = " (" + std::to_string(number) + ")";
  std::string_view stem = std::string_view(name).substr(0, extension);
  std::string_view tail = std::string_view(name).substr(extension);
  size_t room = kLongestFileName > suffix.size() + tail.size() ? kLongestFileName - suffix.size() - tail.size() : 0;
  return std::string(utf8_prefix(stem, room)) + suffix + std::string(tail);
}

std::string download_in_progress_prefix(const std::string& folder) {
  return os::join_path(folder, ".orvane-download-");
}

Result<std::string> place_download(const std::string& in_progress, const std::string& folder, const std::string& name) {
  for (int number = 0; number < kNumberedNamesTried; ++number) {
    std::string target = os::join_path(folder, numbered_download_name(name, number));
    Status placed = os::rename_without_replacing(in_progress, target);
    if (placed) return target;
    if (placed.error().os_error() != EEXIST) return failure(placed.error());
  }
  return failure("every name from " + name + " to " + numbered_download_name(name, kNumberedNamesTried - 1) +
                 " is taken");
}

std::string download_finished_title(std::string_view file_name) { return "Downloaded " + std::string(file_name); }

std::string download_failed_title(std::string_view name) { return "Download of " + std::string(name) + " failed"; }

}  // namespace orvane::webview
