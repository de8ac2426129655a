/*
 * Pairs the entries of two bundles by path and writes the delta between them. Regular files whose
 * bytes differ from the old file at their path are compressed into frames that PayloadWriter
 * gathers in memory, while the manifest records where each frame lies. The head is encoded after
 * the walk, when the chunks are all known, and nothing is written to `out` if an earlier step
 * fails.
 */
#include "updater/delta_make.h"

#include <map>
#include <optional>

#include "os/files.h"
#include "os/mapped_file.h"
#include "updater/delta_codec.h"
#include "updater/delta_format.h"
#include "updater/delta_tree.h"
#include "updater/sha256.h"

namespace orvane::updater {
namespace {

std::string sha256_of(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.hex_digest();
}

// Offsets count from the start of the payload, not of the delta file, so they stay right whatever
// length the head turns out to have.
class PayloadWriter {
 public:
  // Cuts `bytes` into pieces, each one frame patched against `prefix` (or not, when empty).
  Result<std::vector<DeltaChunk>> add(std::string_view bytes, std::string_view prefix, int level) {
    std::vector<DeltaChunk> chunks;
    size_t offset = 0;
    // The body runs once even for empty input, so an empty file gets one frame of size 0 rather
    // than no chunk.
    do {
      std::string_view piece = bytes.substr(offset, kDeltaChunkSize);
      std::string frame = TRY(compress_chunk(piece, prefix, level));
      // Recorded before the frame is appended, while the buffer's size is still the frame's start:
      // with 100 bytes held, frames of 40 and 30 bytes get offsets 100 and 140.
      chunks.push_back({payload_.size(), frame.size(), piece.size()});
      payload_ += frame;
      offset += piece.size();
    } while (offset < bytes.size());
    return chunks;
  }
  const std::string& bytes() const { return payload_; }

 private:
  std::string payload_;
};

Result<DeltaEntry> file_entry(const TreeEntry& entry, const std::string& new_path, const std::string& old_path,
                              const std::optional<os::EntryInfo>& old_info, PayloadWriter& payload, int level) {
  const os::MappedFile file = TRY(os::map_file(new_path));
  DeltaEntry out{.path = entry.path, .kind = DeltaEntry::Kind::file, .mode = entry.info.mode};
  out.size = file.bytes().size();
  out.sha256 = sha256_of(file.bytes());
  // A path that is new, or was a folder or link before, has no old file to patch from.
  if (!old_info || old_info->kind != os::EntryKind::regular) {
    out.source = DeltaEntry::Source::whole;
    out.chunks = TRY(payload.add(file.bytes(), {}, level));
    return out;
  }
  const os::MappedFile old_file = TRY(os::map_file(old_path));
  const std::string old_sha256 = sha256_of(old_file.bytes());
  // The source is still `same` and the mode is already set, so a change of permissions alone adds
  // nothing to the payload.
  if (old_sha256 == out.sha256) return out;
  // An empty old file gives an empty prefix, which add() treats as none.
  out.source = old_file.bytes().empty() ? DeltaEntry::Source::whole : DeltaEntry::Source::patch;
  out.base_size = old_file.bytes().size();
  out.base_sha256 = old_sha256;
  out.chunks = TRY(payload.add(file.bytes(), old_file.bytes(), level));
  return out;
}

}  // namespace

Status make_delta(const std::string& old_bundle, const std::string& new_bundle, const std::string& out,
                  const DeltaSettings& settings) {
  std::map<std::string, os::EntryInfo> old_entries;
  for (TreeEntry& entry : TRY(list_tree(old_bundle))) old_entries.emplace(std::move(entry.path), entry.info);

  DeltaManifest manifest{.from_version = settings.from_version, .to_version = settings.to_version};
  PayloadWriter payload;
  for (const TreeEntry& entry : TRY(list_tree(new_bundle))) {
    const std::string new_path = os::join_path(new_bundle, entry.path);
    std::optional<os::EntryInfo> old_info;
    if (auto old = old_entries.find(entry.path); old != old_entries.end()) {
      old_info = old->second;
      // Taking out each path the new bundle still has leaves the removed ones in the map.
      old_entries.erase(old);
    }
    switch (entry.info.kind) {
      case os::EntryKind::directory:
        manifest.entries.push_back({.path = entry.path, .kind = DeltaEntry::Kind::folder, .mode = entry.info.mode});
        break;
      case os::EntryKind::link:
        manifest.entries.push_back(
            {.path = entry.path, .kind = DeltaEntry::Kind::link, .target = TRY(os::read_link(new_path))});
        break;
      case os::EntryKind::regular: {
        const std::string old_path = os::join_path(old_bundle, entry.path);
        manifest.entries.push_back(TRY(file_entry(entry, new_path, old_path, old_info, payload, settings.level)));
        break;
      }
      default:
        return failure(new_path + " is neither a file, a folder nor a link");
    }
  }
  for (const auto& [path, info] : old_entries) manifest.removed.push_back(path);

  std::string head = TRY(encode_delta_head(manifest));
  TRY(os::write_file(out, head + payload.bytes(), 0644));
  return ok();
}

}  // namespace orvane::updater
