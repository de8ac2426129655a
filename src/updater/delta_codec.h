#pragma once
// zstd in its patch mode: a new file's chunk compressed with the whole old file as a prefix
// the frame may copy from, found by long-distance matching over a window that covers both.
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane::updater {

/// The size of the pieces a file is cut into. Each is one frame that refers to the old file
/// only, so applying a patch holds the old file and one piece, not the old and the new.
inline constexpr size_t kDeltaChunkSize = 16 << 20;

/// One frame of `bytes`, patched against `prefix` when it is not empty.
Result<std::string> compress_chunk(std::string_view bytes, std::string_view prefix, int level);

/// Decompresses the frame into `out`, which it must fill exactly.
Status decompress_chunk(std::string_view frame, std::string_view prefix, std::string& out);

}  // namespace orvane::updater
