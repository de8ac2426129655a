// Holds the reader to the shared JSON parsing cases: every y_ file is accepted, every n_
// file is rejected, and i_ files, where readers may differ, are read without crashing.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "base/json_reader.h"
#include "os/files.h"

namespace orvane::json {
namespace {

const std::string CASES_DIR = ORVANE_TEST_SOURCE_DIR "/tests/fixtures/conformance/JSONTestSuite";

TEST(JsonConformance, AcceptsEveryYesCaseAndRejectsEveryNoCase) {
  auto names = os::list_dir(CASES_DIR);
  ASSERT_TRUE(names) << names.error().text();
  int cases = 0;
  for (const std::string& name : *names) {
    if (!name.ends_with(".json")) continue;
    SCOPED_TRACE(name);
    auto bytes = os::read_file(os::join_path(CASES_DIR, name));
    ASSERT_TRUE(bytes) << bytes.error().text();
    auto result = parse(*bytes);
    if (name.starts_with("y_")) {
      const auto* error = std::get_if<ParseError>(&result);
      EXPECT_EQ(error, nullptr) << error->text();
    } else if (name.starts_with("n_")) {
      EXPECT_TRUE(std::holds_alternative<ParseError>(result));
    }
    ++cases;
  }
  EXPECT_EQ(cases, 318);
}

}  // namespace
}  // namespace orvane::json
