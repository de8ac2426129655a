#include "updater/curl_runner.h"

#include <gtest/gtest.h>

#include "os/files.h"
#include "support/temp_dir.h"

namespace orvane::updater {
namespace {

// Stand-ins for curl that show what it is given and misbehave on purpose.
std::string stand_in(const testing::TempDir& dir, const std::string& body) {
  std::string path = dir / "curl";
  EXPECT_TRUE(os::write_file(path, "#!/bin/sh\n" + body, 0755));
  EXPECT_TRUE(os::set_permissions(path, 0755));
  return path;
}

TEST(RunCurl, FixedArgumentsComeFirstAndStandardInputIsEmpty_WithEchoingCurlStandIn) {
  testing::TempDir dir;
  std::string curl = stand_in(dir, "printf '%s\\n' \"$@\"; cat\n");
  auto out = run_curl({"-o", "/tmp/a b", "http://127.0.0.1/x"}, curl);
  ASSERT_TRUE(out) << out.error().text();
  EXPECT_EQ(*out, "-fsSL\n--max-time\n600\n-o\n/tmp/a b\nhttp://127.0.0.1/x\n");
}

TEST(RunCurl, FailureIsStandardErrorWithInvalidBytesReplaced_WithFailingCurlStandIn) {
  struct Case {
    std::string name, script, text;
  };
  const Case cases[] = {
      {"exit status", "printf 'out'; printf 'curl: (6) bad \\377 host\\n' >&2; exit 6\n",
       "curl: (6) bad \xEF\xBF\xBD host\n"},
      {"signal", "printf 'ended' >&2; kill -9 $$\n", "ended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    auto out = run_curl({"http://127.0.0.1/"}, stand_in(dir, c.script));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().text(), c.text);
  }
}

TEST(RunCurl, RealCurlReportsAnUnreachableHostInItsOwnWords) {
  // Port 1 on the loopback interface refuses connections.
  auto out = run_curl({"http://127.0.0.1:1/feed.json"}, "/usr/bin/curl");
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().text().starts_with("curl: (7) ")) << out.error().text();
  EXPECT_TRUE(out.error().text().ends_with("\n"));
}

}  // namespace
}  // namespace orvane::updater
