#pragma once
// An update delta: how to build each entry of a new bundle from the running one, with the
// size and SHA-256 of every file of the new bundle. The file is a short header, the list as
// one JSON document, and a payload of zstd frames the list points into; it is signed whole
// with minisign, so the list is as trusted as a full archive.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvane::updater {

/// One zstd frame of the payload: where it lies and how many bytes it gives.
struct DeltaChunk {
  uint64_t offset = 0;
  uint64_t length = 0;
  uint64_t size = 0;
};

struct DeltaEntry {
  enum class Kind { file, folder, link };
  /// Where a file's bytes come from: the running bundle's file at the same path as it is,
  /// that file patched (each chunk decompressed with the whole old file as its prefix), or
  /// the payload alone.
  enum class Source { same, patch, whole };

  /// Inside the bundle, "/"-separated; a folder comes before everything in it.
  std::string path;
  Kind kind = Kind::file;
  /// Permission bits of files and folders.
  mode_t mode = 0;
  /// Links only.
  std::string target;
  /// Files only: the new file's size and SHA-256 (lower-case hexadecimal).
  uint64_t size = 0;
  std::string sha256;
  Source source = Source::same;
  /// Patched files only: the old file the patch was made against.
  uint64_t base_size = 0;
  std::string base_sha256;
  /// Patched and whole files: the chunks, in order.
  std::vector<DeltaChunk> chunks;
};

struct DeltaManifest {
  std::string from_version;
  std::string to_version;
  std::vector<DeltaEntry> entries;
  /// Paths of the old bundle that the new one no longer has.
  std::vector<std::string> removed;
};

/// The header, the list and the payload, in that order.
Result<std::string> encode_delta_head(const DeltaManifest& manifest);

/// A delta file read back: its list, and where its payload starts in the file.
struct DeltaHead {
  DeltaManifest manifest;
  uint64_t payload_offset = 0;
};

/// Reads the head of a delta whose bytes are `file`; every chunk must lie inside the
/// payload and every path must stay inside the bundle.
Result<DeltaHead> decode_delta_head(std::string_view file);

}  // namespace orvane::updater
