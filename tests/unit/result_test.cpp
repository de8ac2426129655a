/*
 * Checks how results and errors travel through the program. TRY hands a value on or returns the
 * failure from the enclosing function, and MUST hands a value on or ends the process. The small
 * functions between the tests give these macros something to succeed or fail on. An Error keeps
 * its kind, system number, call and path apart from the text that people read.
 */
#include "base/result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string_view>

#include "os/error.h"
#include "os/files.h"

namespace orvane {
namespace {

Result<int> half(int value) {
  if (value % 2 != 0) return failure(ErrorKind::malformed, std::to_string(value) + " is odd");
  return value / 2;
}

// TRY is one expression: it can stand inside a larger one, and a failure leaves the
// function with its kind and number untouched.
Result<int> quarter_plus_one(int value) { return TRY(half(TRY(half(value)))) + 1; }

Status read_missing(const std::string& path) {
  // Used as a statement, TRY drops the text that was read but still returns a failure, here from a
  // function with another result type.
  TRY(os::read_file(path));
  return ok();
}

TEST(Result, TryPassesValuesOnAndFailuresOutWithTheirKind) {
  // 8 is halved to 4 and then to 2, and adding one gives 3.
  EXPECT_EQ(quarter_plus_one(8).value(), 3);
  // The inner call turns 6 into 3, so it is the outer call that fails, and the addition is never
  // reached.
  Result<int> odd = quarter_plus_one(6);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error(), "3 is odd");
  EXPECT_EQ(odd.error().kind(), ErrorKind::malformed);
  EXPECT_EQ(odd.error().os_error(), 0);
}

TEST(Result, SystemFailuresCarryTheirNumberBesideTheText) {
  Status missing = read_missing("/nonexistent/orvane/file");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::system);
  EXPECT_EQ(missing.error().os_error(), ENOENT);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  // Only the wording is replaced; the call and path of the failed open stay with the new error.
  Error told_again = missing.error().with_text("cannot read (" + missing.error().text() + ")");
  EXPECT_EQ(told_again.kind(), ErrorKind::system);
  EXPECT_EQ(told_again.os_error(), ENOENT);
  EXPECT_EQ(told_again.call(), "open");
  EXPECT_EQ(told_again.path(), "/nonexistent/orvane/file");
}

TEST(Result, ASystemCallsFailureKeepsTheCallAndThePathAndReadsAsTheNumberAlone) {
  Error error = Error::from_syscall("rename", EXDEV, os::error_text(EXDEV), "/a/b");
  EXPECT_EQ(error.kind(), ErrorKind::system);
  EXPECT_EQ(error.os_error(), EXDEV);
  EXPECT_EQ(error.call(), "rename");
  EXPECT_EQ(error.path(), "/a/b");
  EXPECT_EQ(error.text(), "Invalid cross-device link (os error 18)");
  std::ostringstream printed;
  printed << error;
  EXPECT_EQ(printed.str(), "Invalid cross-device link (os error 18)");
}

Result<std::string> quoted(std::string_view text) {
  if (text.find('"') != std::string_view::npos) return failure(ErrorKind::malformed, "a quote inside");
  return "\"" + std::string(text) + "\"";
}

TEST(Result, MustGivesTheValueOfWhatCannotFail) {
  EXPECT_EQ(MUST(quoted("version")), "\"version\"");
  MUST(Status(ok()));
}

TEST(ResultDeathTest, MustEndsTheProgramWithTheExpressionAndTheErrorWhenItFails) {
  // In this style the child process runs the test binary afresh instead of going on from a bare
  // fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(MUST(quoted("a \" b")), "quoted.* failed: a quote inside");
  // The dots stand for the parentheses, which the pattern could otherwise read as a group. Unlike
  // text(), this message also tells the call and the path.
  EXPECT_DEATH(MUST(os::read_file("/nonexistent/orvane/file")),
               "failed: No such file or directory .os error 2. .open /nonexistent/orvane/file.");
}

}  // namespace
}  // namespace orvane
