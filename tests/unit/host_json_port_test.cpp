/*
 * Checks how a port is read from the host's JSON text, and the localhost address built from it.
 */
#include <gtest/gtest.h>

#include "localhost/readiness.h"

namespace orvane::localhost {
namespace {

TEST(HostJsonPort, OnlyAnIntegerFrom1To65535WithoutFractionOrExponent) {
  struct Case {
    const char* text;
    std::optional<uint16_t> port;
  };
  // The number's spelling counts as well as its value: 80.0 and 8e1 both equal 80 and are refused,
  // and so is -0. 4294967297 is 2^32 + 1 and would pass as port 1 if it were cut to 32 bits before
  // the range check. A repeated name gives its last value, here 2. A text that is broken or not an
  // object gives no port, not an error.
  const std::vector<Case> cases = {
      {R"({"port": 8080})", 8080},
      {R"({"port":1})", 1},
      {R"({"port":65535})", 65535},
      {R"({"name":"x","port":4000,"other":[1,2]})", 4000},
      {R"({"port":1,"port":2})", 2},
      {" {\"port\":80}\n", 80},
      {R"({"port":0})", std::nullopt},
      {R"({"port":65536})", std::nullopt},
      {R"({"port":4294967297})", std::nullopt},
      {R"({"port":-1})", std::nullopt},
      {R"({"port":-0})", std::nullopt},
      {R"({"port":80.0})", std::nullopt},
      {R"({"port":8e1})", std::nullopt},
      {R"({"port":"8080"})", std::nullopt},
      {R"({"port":null})", std::nullopt},
      {R"({"port":true})", std::nullopt},
      {R"({"Port":8080})", std::nullopt},
      {R"({})", std::nullopt},
      {R"([8080])", std::nullopt},
      {R"(8080)", std::nullopt},
      {R"({"port":80)", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(port_from_host_json(c.text), c.port);
  }
}

TEST(HostJsonPort, HandOffAddressNamesLocalhost) {
  EXPECT_EQ(hand_off_address(5173), "http://localhost:5173/desktop/onboarding");
}

}  // namespace
}  // namespace orvane::localhost
