/*
 * Writes and reads the head of a delta file: a signature line, the length of the list, and the
 * list itself as JSON. The payload follows straight after, and chunks refer to it by offsets from
 * its own start. Encoding and decoding mirror each other, so a member added to one side has to be
 * added to the other. Decoding treats the list as untrusted: paths, their order and the chunk
 * bounds are checked before an entry is handed on.
 */
#include "updater/delta_format.h"

#include <charconv>
#include <set>

#include "base/json_reader.h"
#include "base/json_writer.h"

namespace orvane::updater {
namespace {

// Compared byte for byte, line break included, so a file with any other number here is not taken
// for a delta.
constexpr std::string_view kMagic = "orvane delta 1\n";
// The list's length in decimal digits, then a line break.
constexpr size_t kLengthDigits = 20;

std::unexpected<Error> damaged(std::string_view why) {
  return failure(ErrorKind::malformed, "the delta is damaged (" + std::string(why) + ")");
}

// These words are part of the format: `decode_entry` compares against the same ones.
std::string_view kind_name(DeltaEntry::Kind kind) {
  switch (kind) {
    case DeltaEntry::Kind::folder:
      return "folder";
    case DeltaEntry::Kind::link:
      return "link";
    case DeltaEntry::Kind::file:
      break;
  }
  return "file";
}

std::string_view source_name(DeltaEntry::Source source) {
  switch (source) {
    case DeltaEntry::Source::patch:
      return "patch";
    case DeltaEntry::Source::whole:
      return "whole";
    case DeltaEntry::Source::same:
      break;
  }
  return "same";
}

// Builds a JSON object by appending members in call order. Names are written without escaping, so
// they must be plain literals; only values given to `text` are quoted.
class ObjectWriter {
 public:
  Status text(std::string_view name, std::string_view value) {
    std::string quoted = TRY(json::quote(value));
    add(name, quoted);
    return ok();
  }
  void number(std::string_view name, uint64_t value) { add(name, std::to_string(value)); }
  // The caller vouches that `json` is already a complete JSON value, such as an array.
  void raw(std::string_view name, const std::string& json) { add(name, json); }
  std::string done() { return out_ + "}"; }

 private:
  void add(std::string_view name, const std::string& json) {
    // A length of 1 means only the opening brace is there, so the first member gets no comma.
    out_ += out_.size() == 1 ? "\"" : ",\"";
    out_ += name;
    out_ += "\":";
    out_ += json;
  }
  std::string out_ = "{";
};

Result<std::string> encode_entry(const DeltaEntry& entry) {
  ObjectWriter out;
  TRY(out.text("path", entry.path));
  TRY(out.text("type", kind_name(entry.kind)));
  // A link carries only its target; it has no mode, size or digest.
  if (entry.kind == DeltaEntry::Kind::link) {
    TRY(out.text("target", entry.target));
    return out.done();
  }
  // Written in decimal, so a mode of 0755 appears as 493.
  out.number("mode", entry.mode);
  if (entry.kind == DeltaEntry::Kind::folder) return out.done();
  out.number("size", entry.size);
  TRY(out.text("sha256", entry.sha256));
  TRY(out.text("source", source_name(entry.source)));
  if (entry.source == DeltaEntry::Source::patch) {
    out.number("base_size", entry.base_size);
    TRY(out.text("base_sha256", entry.base_sha256));
  }
  // An unchanged file has nothing in the payload, so it gets no chunk list at all.
  if (entry.source != DeltaEntry::Source::same) {
    std::string chunks = "[";
    for (const DeltaChunk& chunk : entry.chunks) {
      if (chunks.size() > 1) chunks += ",";
      // Each chunk is offset, compressed length, unpacked size. A file of 600 bytes might read
      // [[0,100,400],[100,50,200]].
      chunks += "[" + std::to_string(chunk.offset) + "," + std::to_string(chunk.length) + "," +
                std::to_string(chunk.size) + "]";
    }
    out.raw("chunks", chunks + "]");
  }
  return out.done();
}

Result<std::string> text_member(const json::Value& object, std::string_view name) {
  const json::Value* value = object.member(name);
  if (!value || !value->is_string()) return damaged("no " + std::string(name));
  return *value->as_string();
}

// Accepts a null `value`, so a missing member and one of the wrong kind give the same error.
Result<uint64_t> read_number(const json::Value* value, std::string_view name) {
  uint64_t number = 0;
  if (value && value->is_number() && value->as_number()->is_integer()) {
    // Parsed from the number's own text and not through a double, which would round sizes above
    // 2^53.
    const std::string& text = value->as_number()->text;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // A minus sign, a value past 64 bits or text left over after the digits all count as damage.
    if (error == std::errc() && end == text.data() + text.size()) return number;
  }
  return damaged("bad " + std::string(name));
}

Result<uint64_t> number_member(const json::Value& object, std::string_view name) {
  return read_number(object.member(name), name);
}

// A path that names something inside the bundle: relative, with no empty, "." or ".."
// component, whatever the list was made by.
bool stays_inside(std::string_view path) {
  if (path.empty()) return false;
  size_t start = 0;
  while (true) {
    size_t end = path.find('/', start);
    // "Contents/MacOS" gives two good parts. A leading slash, a trailing one and "a//b" each give
    // an empty part and are refused.
    std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// "Contents/Info.plist" gives "Contents"; a name at the top of the bundle gives an empty string.
std::string parent_of(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

Result<std::vector<DeltaChunk>> read_chunks(const json::Value& entry, uint64_t payload_size) {
  const json::Value* chunks = entry.member("chunks");
  if (!chunks || !chunks->is_array()) return damaged("no chunks");
  std::vector<DeltaChunk> read;
  for (const json::Value& chunk : *chunks->as_array()) {
    const json::Array* fields = chunk.as_array();
    if (!fields || fields->size() != 3) return damaged("bad chunk");
    DeltaChunk parsed{TRY(read_number(&(*fields)[0], "chunk")), TRY(read_number(&(*fields)[1], "chunk")),
                      TRY(read_number(&(*fields)[2], "chunk"))};
    // Written as a subtraction because offset plus length could wrap around. With a payload of 100
    // bytes, offset 90 and length 20, 20 exceeds the 10 left and the chunk is refused. The first
    // test keeps the subtraction from going below zero.
    if (parsed.offset > payload_size || parsed.length > payload_size - parsed.offset) {
      return damaged("a chunk lies outside the payload");
    }
    read.push_back(parsed);
  }
  return read;
}

Result<DeltaEntry> decode_entry(const json::Value& value, uint64_t payload_size) {
  DeltaEntry entry;
  entry.path = TRY(text_member(value, "path"));
  // Checked before the rest of the entry is read, whatever its type.
  if (!stays_inside(entry.path)) return damaged("the path " + entry.path + " leaves the bundle");
  const std::string type = TRY(text_member(value, "type"));
  if (type == "link") {
    entry.kind = DeltaEntry::Kind::link;
    entry.target = TRY(text_member(value, "target"));
    return entry;
  }
  // Permission bits only: nothing in a bundle runs with another user's rights.
  entry.mode = static_cast<mode_t>(TRY(number_member(value, "mode")) & 0777);
  if (type == "folder") {
    entry.kind = DeltaEntry::Kind::folder;
    return entry;
  }
  if (type != "file") return damaged("unknown type " + type);
  entry.size = TRY(number_member(value, "size"));
  entry.sha256 = TRY(text_member(value, "sha256"));
  const std::string source = TRY(text_member(value, "source"));
  // An unchanged file ends here with no base and no chunks; its bytes come from the running bundle
  // at the same path.
  if (source == "same") return entry;
  if (source == "patch") {
    entry.source = DeltaEntry::Source::patch;
    entry.base_size = TRY(number_member(value, "base_size"));
    entry.base_sha256 = TRY(text_member(value, "base_sha256"));
  } else if (source == "whole") {
    entry.source = DeltaEntry::Source::whole;
  } else {
    return damaged("unknown source " + source);
  }
  entry.chunks = TRY(read_chunks(value, payload_size));
  uint64_t total = 0;
  for (const DeltaChunk& chunk : entry.chunks) total += chunk.size;
  if (total != entry.size) return damaged("the chunks of " + entry.path + " do not add up to its size");
  return entry;
}

}  // namespace

Result<std::string> encode_delta_head(const DeltaManifest& manifest) {
  ObjectWriter out;
  TRY(out.text("from", manifest.from_version));
  TRY(out.text("to", manifest.to_version));
  std::string entries = "[";
  for (const DeltaEntry& entry : manifest.entries) {
    if (entries.size() > 1) entries += ",";
    entries += TRY(encode_entry(entry));
  }
  out.raw("entries", entries + "]");
  std::string removed = "[";
  for (const std::string& path : manifest.removed) {
    if (removed.size() > 1) removed += ",";
    removed += TRY(json::quote(path));
  }
  out.raw("removed", removed + "]");
  const std::string list = out.done();
  std::string length = std::to_string(list.size());
  // A 64-bit size has at most 20 digits, so the count of zeros cannot go negative. A list of 512
  // bytes is written as 17 zeros and "512". The fixed width keeps the start of the list at a
  // constant place.
  return std::string(kMagic) + std::string(kLengthDigits - length.size(), '0') + length + "\n" + list;
}

Result<DeltaHead> decode_delta_head(std::string_view file) {
  // 15 bytes of signature, 20 digits and a line break put the list at byte 36.
  const size_t list_start = kMagic.size() + kLengthDigits + 1;
  // The size is tested before the line break is looked at, which keeps that index within the file.
  if (!file.starts_with(kMagic) || file.size() < list_start || file[list_start - 1] != '\n') {
    return damaged("not a delta");
  }
  uint64_t list_size = 0;
  std::string_view digits = file.substr(kMagic.size(), kLengthDigits);
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), list_size);
  // The list must fit in what follows the fixed part, so the payload size worked out below cannot
  // go under zero. A list of 512 bytes puts the payload at byte 548.
  if (error != std::errc() || end != digits.data() + digits.size() || list_size > file.size() - list_start) {
    return damaged("bad length of the list");
  }
  DeltaHead head;
  head.payload_offset = list_start + list_size;
  const uint64_t payload_size = file.size() - head.payload_offset;
  json::Value list = TRY(json::parse_or_text(file.substr(list_start, list_size)));
  head.manifest.from_version = TRY(text_member(list, "from"));
  head.manifest.to_version = TRY(text_member(list, "to"));
  const json::Value* entries = list.member("entries");
  if (!entries || !entries->is_array()) return damaged("no entries");
  std::set<std::string> folders, paths;
  for (const json::Value& value : *entries->as_array()) {
    DeltaEntry entry = TRY(decode_entry(value, payload_size));
    // One entry per path, so no later entry can replace what an earlier one created.
    if (!paths.insert(entry.path).second) return damaged(entry.path + " is listed twice");
    std::string parent = parent_of(entry.path);
    // Only folders enter this set, so nothing can be listed beneath a link or a file. It also lets
    // the bundle be built in a single pass, with each parent already there.
    if (!parent.empty() && !folders.contains(parent)) {
      return damaged(entry.path + " comes before its folder");
    }
    if (entry.kind == DeltaEntry::Kind::folder) folders.insert(entry.path);
    head.manifest.entries.push_back(std::move(entry));
  }
  // This member is optional: when it is missing or not an array the result stays empty, and items
  // that are not strings are passed over.
  if (const json::Value* removed = list.member("removed"); removed && removed->is_array()) {
    for (const json::Value& path : *removed->as_array()) {
      if (path.is_string()) head.manifest.removed.push_back(*path.as_string());
    }
  }
  return head;
}

}  // namespace orvane::updater
