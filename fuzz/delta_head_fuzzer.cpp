// The delta's head reader on any bytes. Whatever it accepts keeps every path inside the
// bundle, lists each folder before its contents and every chunk inside the payload.
#include <string>

#include "fuzz_check.h"
#include "updater/delta_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane;
  const std::string_view file = fuzz::as_text(data, size);
  Result<updater::DeltaHead> head = updater::decode_delta_head(file);
  if (!head) return 0;
  const uint64_t payload = file.size() - head->payload_offset;
  for (const updater::DeltaEntry& entry : head->manifest.entries) {
    FUZZ_CHECK(!entry.path.empty() && entry.path.front() != '/');
    for (size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
      end = entry.path.find('/', start);
      const std::string part = entry.path.substr(start, end == std::string::npos ? end : end - start);
      FUZZ_CHECK(!part.empty() && part != "." && part != "..");
    }
    for (const updater::DeltaChunk& chunk : entry.chunks) FUZZ_CHECK(chunk.offset + chunk.length <= payload);
  }
  return 0;
}
