// Which origin is the local host's: exactly the one the window was last sent to for it.
#include "localhost/host_origin.h"

#include <gtest/gtest.h>

#include "base/url_parser.h"

namespace orvane::localhost {
namespace {

struct OriginCase {
  std::string origin;
  bool local_host;
};

TEST(HostOrigin, OnlyTheExactOriginOfTheLastHandOffIsTheLocalHosts) {
  HostOrigin host;
  EXPECT_FALSE(host.is("http://localhost:8123")) << "nothing was handed off yet";
  host.set(*url::parse("http://localhost:8123/desktop/onboarding"));
  const std::vector<OriginCase> cases = {
      {"http://localhost:8123", true},  {"http://127.0.0.1:8123", false},
      {"http://localhost:8124", false}, {"https://localhost:8123", false},
      {"http://localhost", false},      {"null", false},
      {"orvane://localhost", false},    {"", false},
  };
  for (const OriginCase& c : cases) {
    SCOPED_TRACE(c.origin);
    EXPECT_EQ(host.is(c.origin), c.local_host);
  }
  // A host started again on another port takes the origin with it.
  host.set(*url::parse("http://localhost:9000/desktop/onboarding"));
  EXPECT_FALSE(host.is("http://localhost:8123"));
  EXPECT_TRUE(host.is("http://localhost:9000"));
}

}  // namespace
}  // namespace orvane::localhost
