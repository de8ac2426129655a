/*
 * Checks the script that shows a status message in the page. The message must arrive as a JSON
 * string literal inside a fixed template, whatever characters it holds.
 */
#include <gtest/gtest.h>

#include "shell/status_line.h"

namespace orvane::shell {
namespace {

// The encoded text goes in unchanged, so each row brings its own quotes.
std::string expected_script(const std::string& encoded) {
  return "document.getElementById('status').textContent=" + encoded +
         "; document.getElementById('status').style.animation='none'"
         "; document.getElementById('status').style.opacity=1"
         "; document.getElementById('status').style.display='block'";
}

TEST(StatusScript, MessageIsAJsonStringLiteralInTheTemplate) {
  struct Case {
    std::string message;
    std::string encoded;
  };
  // The explicit length of 6 keeps the NUL byte and what follows it, where a plain literal would
  // end early. Characters beyond ASCII and the closing script tag pass through unescaped.
  const std::vector<Case> cases = {
      {"Orvane could not find its own files.", "\"Orvane could not find its own files.\""},
      {"Orvane's local host exited (exit status: 3). See daemon.log in the app data folder.",
       "\"Orvane's local host exited (exit status: 3). See daemon.log in the app data folder.\""},
      {"say \"hi\" \\ now", "\"say \\\"hi\\\" \\\\ now\""},
      {"line\nend\r\t\b\f", "\"line\\nend\\r\\t\\b\\f\""},
      {std::string("nul\0x\x1f", 6), "\"nul\\u0000x\\u001f\""},
      {"caf\xc3\xa9 \xe2\x80\xa6 </script>", "\"caf\xc3\xa9 \xe2\x80\xa6 </script>\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(status_script(c.message), expected_script(c.encoded));
  }
}

TEST(StatusScript, UnencodableMessageFallsBackToAFixedText) {
  // The byte 0xff never occurs in UTF-8, so this message has no JSON form.
  EXPECT_EQ(status_script("bad \xff bytes"), expected_script("\"Could not start Orvane.\""));
}

}  // namespace
}  // namespace orvane::shell
