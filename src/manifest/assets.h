#pragma once
// The tables the asset compiler generates at build time from the launch screen's files and
// the window icon. They live in the executable's read-only data and never change.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvane::manifest {

/// One compiled-in file: its key ("/" and the path relative to the front-end folder), its
/// Brotli-compressed bytes and its size once decompressed.
struct Asset {
  std::string_view key;
  std::span<const uint8_t> brotli;
  size_t size = 0;
};

/// The policy sources ("'sha256-...'") of one page's inline scripts, in document order.
struct PageScriptHashes {
  std::string_view key;
  std::span<const std::string_view> sources;
};

/// The side of the square default window icon, in pixels.
inline constexpr int kWindowIconSize = 128;

/// Every compiled-in file, sorted by key.
std::span<const Asset> compiled_assets();
/// The script hashes of every page that has inline scripts.
std::span<const PageScriptHashes> compiled_script_hashes();
/// The default window icon as raw 8-bit RGBA pixels, row by row (128 x 128 x 4 bytes).
std::span<const uint8_t> window_icon_rgba();

}  // namespace orvane::manifest
