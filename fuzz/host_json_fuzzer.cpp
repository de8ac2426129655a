// The local host's "host.json" on any bytes, as the health check reads its port. A port is
// found exactly when the text is a JSON document whose member "port" is a number written as
// plain digits worth 1 to 65535; judged here from the parsed value by other means.
#include <cstdlib>
#include <string>

#include "base/json_reader.h"
#include "fuzz_check.h"
#include "localhost/readiness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane;
  const std::string_view text = fuzz::as_text(data, size);
  const std::optional<uint16_t> port = localhost::port_from_host_json(text);

  std::optional<unsigned long> expected;
  Result<json::Value> document = json::parse_or_text(text);
  const json::Value* member = document ? document->member("port") : nullptr;
  if (member != nullptr && member->is_number()) {
    const std::string& written = member->as_number()->text;
    // JSON allows no leading zeros, so plain digits are the value's only spelling.
    const bool plain_digits = !written.empty() && written.find_first_not_of("0123456789") == std::string::npos;
    if (plain_digits && written.size() <= 10) {
      const unsigned long value = std::strtoul(written.c_str(), nullptr, 10);
      if (value >= 1 && value <= 65535) expected = value;
    }
  }
  FUZZ_CHECK(port.has_value() == expected.has_value());
  if (port) FUZZ_CHECK(*port == *expected);
  return 0;
}
