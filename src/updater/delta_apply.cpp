/*
 * Builds a new bundle out of the running one and a delta file. The delta is mapped and its list
 * decoded first; the entries are then created in list order, with files taken unchanged from the
 * running bundle, patched against it or unpacked whole. File bytes are hashed on their way to disk
 * and compared with the list before the file gets its final mode. Folder modes are set last. A
 * failure returns at once and leaves what has been built so far in place.
 */
#include "updater/delta_apply.h"

#include "os/files.h"
#include "os/mapped_file.h"
#include "os/tree_entries.h"
#include "updater/archive_listing.h"
#include "updater/delta_codec.h"
#include "updater/delta_format.h"
#include "updater/sha256.h"

namespace orvane::updater {
namespace {

// Unchanged files are copied in pieces of 1 MiB, so their size does not set the memory needed.
constexpr size_t kCopyChunkSize = 1 << 20;

std::unexpected<Error> running_file_changed(const std::string& path) {
  return failure(ErrorKind::rejected, "the running bundle's " + path + " is not the one the delta was made from");
}

/// A file of the running bundle that the delta builds on, as a regular file of the listed size.
Status check_running_file(const std::string& bundle, const std::string& path, uint64_t size) {
  auto info = os::entry_info(os::join_path(bundle, path));
  if (!info)
    return failure(info.error().with_text("the running bundle has no " + path + " (" + info.error().text() + ")"));
  if (info->kind != os::EntryKind::regular || info->size != size) return running_file_changed(path);
  return ok();
}

// Writes one file at a time. It holds a view of the payload, so the mapped delta must outlive it.
class FileBuilder {
 public:
  FileBuilder(std::string_view payload, std::string running_bundle)
      : payload_(payload), running_bundle_(std::move(running_bundle)) {}

  Status build(const DeltaEntry& entry, const std::string& out_path) {
    // The file is accessible to its owner alone until its content has been checked; the listed
    // mode follows at the end.
    os::Fd out = TRY(os::create_new_file(out_path, 0600));
    Sha256 hash;
    // All bytes pass through here, so the digest covers just what was handed to the file, in the
    // same order.
    auto write = [&](std::string_view bytes) -> Status {
      hash.update(bytes);
      return os::write_all(out.get(), bytes);
    };
    switch (entry.source) {
      case DeltaEntry::Source::same:
        TRY(copy_running(entry, write));
        // For an unchanged file a wrong digest can only come from the running bundle, as the delta
        // carries no bytes for it.
        if (hash.hex_digest() != entry.sha256) return running_file_changed(entry.path);
        break;
      case DeltaEntry::Source::patch: {
        // The size is compared first, which is cheap and catches many changed files before any
        // patching.
        TRY(check_running_file(running_bundle_, entry.path, entry.base_size));
        const os::MappedFile base = TRY(os::map_file(os::join_path(running_bundle_, entry.path)));
        // The old file is hashed only when the patch fails, to tell a changed running file
        // from a faulty patch: hashing it every time would cost as much as the patching.
        Status expanded = expand(entry, base.bytes(), write);
        if (expanded && hash.hex_digest() == entry.sha256) break;
        Sha256 base_hash;
        base_hash.update(base.bytes());
        // A changed old file explains both a failed patch and a wrong result, so it is reported
        // ahead of either.
        if (base_hash.hex_digest() != entry.base_sha256) return running_file_changed(entry.path);
        if (!expanded) return expanded;
        return mismatch(entry.path);
      }
      case DeltaEntry::Source::whole:
        // An empty base means the frames were made without a prefix and decompress by themselves.
        TRY(expand(entry, {}, write));
        if (hash.hex_digest() != entry.sha256) return mismatch(entry.path);
        break;
    }
    return os::set_permissions(out_path, entry.mode);
  }

 private:
  static std::unexpected<Error> mismatch(const std::string& path) {
    return failure(ErrorKind::rejected, path + " does not match the release's list");
  }

  template <class Write>
  Status copy_running(const DeltaEntry& entry, Write& write) {
    TRY(check_running_file(running_bundle_, entry.path, entry.size));
    Status written = ok();
    TRY(os::read_file_in_chunks(os::join_path(running_bundle_, entry.path), kCopyChunkSize,
                                [&](std::string_view chunk) {
                                  // After a failed write the remaining chunks are passed over, and
                                  // the first failure is the one kept for the return below.
                                  if (written) written = write(chunk);
                                }));
    return written;
  }

  template <class Write>
  Status expand(const DeltaEntry& entry, std::string_view base, Write& write) {
    for (const DeltaChunk& chunk : entry.chunks) {
      // The decompressor must fill the buffer exactly, so its size is set to the listed one before
      // each piece.
      piece_.resize(chunk.size);
      // Offsets count from the start of the payload. Decoding the list has already checked that
      // offset and length lie within it, so substr neither throws nor cuts the frame short.
      if (auto expanded = decompress_chunk(payload_.substr(chunk.offset, chunk.length), base, piece_); !expanded) {
        std::string how = entry.source == DeltaEntry::Source::patch ? "the patch of " : "the content of ";
        return failure(
            expanded.error().with_text(how + entry.path + " cannot be applied (" + expanded.error().text() + ")"));
      }
      TRY(write(piece_));
    }
    return ok();
  }

  std::string_view payload_;
  std::string running_bundle_;
  // One piece at a time, reused: the largest piece is all the memory a file's bytes take.
  std::string piece_;
};

}  // namespace

Result<uint64_t> delta_bytes_on_disk(const std::string& delta_path) {
  const os::MappedFile delta = TRY(os::map_file(delta_path));
  const DeltaHead head = TRY(decode_delta_head(delta.bytes()));
  ArchiveListing listing;
  for (const DeltaEntry& entry : head.manifest.entries) {
    // Folders and links are counted as entries with no content of their own.
    add_listed_entry(entry.kind == DeltaEntry::Kind::file ? entry.size : 0, listing);
  }
  return listing.bytes_on_disk;
}

Status apply_delta(const std::string& delta_path, const std::string& running_bundle, const std::string& new_bundle,
                   const std::string& running_version) {
  const os::MappedFile delta = TRY(os::map_file(delta_path));
  const DeltaHead head = TRY(decode_delta_head(delta.bytes()));
  // Compared before anything is created, so a delta for another version leaves the disk untouched.
  if (head.manifest.from_version != running_version) {
    return failure(ErrorKind::rejected,
                   "the delta applies to " + head.manifest.from_version + ", not to the running " + running_version);
  }
  // The bundle's root has no entry in the list, as an empty path is refused there, so its mode is
  // fixed here.
  TRY(os::create_dir(new_bundle, 0755));
  FileBuilder files(delta.bytes().substr(head.payload_offset), running_bundle);
  // Points into the decoded list, which stays unchanged until the function returns.
  std::vector<const DeltaEntry*> folders;
  for (const DeltaEntry& entry : head.manifest.entries) {
    const std::string path = os::join_path(new_bundle, entry.path);
    switch (entry.kind) {
      case DeltaEntry::Kind::folder:
        // Open to its owner for now, as a listed mode such as 0555 would keep the files inside
        // from being created. Decoding guarantees that a parent folder is listed, and so created,
        // before its content.
        TRY(os::create_dir(path, 0700));
        folders.push_back(&entry);
        break;
      case DeltaEntry::Kind::link:
        TRY(os::create_link(entry.target, path));
        break;
      case DeltaEntry::Kind::file:
        TRY(files.build(entry, path));
        break;
    }
  }
  // Innermost first, so a folder that may not be written to is closed only once it is full.
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
    // Parents come before children in the list, so walking it backwards sets "Contents/MacOS"
    // before "Contents".
    TRY(os::set_permissions(os::join_path(new_bundle, (*folder)->path), (*folder)->mode));
  }
  return ok();
}

}  // namespace orvane::updater
