#include "updater/delta_codec.h"

#include <zstd.h>

#include <algorithm>
#include <bit>
#include <memory>

namespace orvane::updater {
namespace {

struct FreeCompressor {
  void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
struct FreeDecompressor {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// The frame limits of 64-bit builds, as the library's stable interface does not name them.
constexpr int kMinWindowLog = 10;
constexpr int kMaxWindowLog = 31;

std::unexpected<Error> zstd_failure(size_t code) { return failure(ErrorKind::malformed, ZSTD_getErrorName(code)); }

// A match may reach from the end of the new piece back to the start of the old file.
int window_log_for(size_t reach) {
  int log = std::bit_width(reach > 1 ? reach - 1 : 1);
  return std::clamp(log, kMinWindowLog, kMaxWindowLog);
}

}  // namespace

Result<std::string> compress_chunk(std::string_view bytes, std::string_view prefix, int level) {
  std::unique_ptr<ZSTD_CCtx, FreeCompressor> context(ZSTD_createCCtx());
  if (!context) return failure("out of memory");
  ZSTD_CCtx* cctx = context.get();
  for (auto [parameter, value] :
       {std::pair{ZSTD_c_compressionLevel, level}, std::pair{ZSTD_c_enableLongDistanceMatching, 1},
        std::pair{ZSTD_c_windowLog, window_log_for(prefix.size() + bytes.size())}, std::pair{ZSTD_c_checksumFlag, 1}}) {
    if (size_t code = ZSTD_CCtx_setParameter(cctx, parameter, value); ZSTD_isError(code)) return zstd_failure(code);
  }
  if (!prefix.empty()) {
    if (size_t code = ZSTD_CCtx_refPrefix(cctx, prefix.data(), prefix.size()); ZSTD_isError(code)) {
      return zstd_failure(code);
    }
  }
  std::string frame(ZSTD_compressBound(bytes.size()), '\0');
  size_t written = ZSTD_compress2(cctx, frame.data(), frame.size(), bytes.data(), bytes.size());
  if (ZSTD_isError(written)) return zstd_failure(written);
  frame.resize(written);
  return frame;
}

Status decompress_chunk(std::string_view frame, std::string_view prefix, std::string& out) {
  std::unique_ptr<ZSTD_DCtx, FreeDecompressor> context(ZSTD_createDCtx());
  if (!context) return failure("out of memory");
  ZSTD_DCtx* dctx = context.get();
  if (size_t code = ZSTD_DCtx_setParameter(dctx, ZSTD_d_windowLogMax, kMaxWindowLog); ZSTD_isError(code)) {
    return zstd_failure(code);
  }
  if (!prefix.empty()) {
    if (size_t code = ZSTD_DCtx_refPrefix(dctx, prefix.data(), prefix.size()); ZSTD_isError(code)) {
      return zstd_failure(code);
    }
  }
  // One pass into a buffer of the piece's size: the piece itself is the decoder's window,
  // so nothing beyond it and the old file is held.
  size_t produced = ZSTD_decompressDCtx(dctx, out.data(), out.size(), frame.data(), frame.size());
  if (ZSTD_isError(produced)) return zstd_failure(produced);
  if (produced != out.size()) return failure(ErrorKind::malformed, "the frame gives another size than listed");
  return ok();
}

}  // namespace orvane::updater
