// The names downloads are saved under: what a page suggests made safe to create, and the
// numbered names that follow a taken one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "webview/downloads.h"

namespace orvane::webview {
namespace {

struct NameCase {
  std::string suggested;
  std::string safe;
};

TEST(DownloadNames, ASuggestedNameIsMadeSafeToCreate) {
  // Only the text after the last slash counts, and dots at either end are dropped, so
  // "../../.bashrc" becomes "bashrc". When nothing is left the name is "download". A control
  // character or backslash turns into one underscore, and each of the two invalid bytes into its
  // own three-byte replacement character.
  const std::vector<NameCase> cases = {
      {"notes.txt", "notes.txt"},
      {"Entwurf für März.md", "Entwurf für März.md"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"folder/inner/report.pdf", "report.pdf"},
      {"..", "download"},
      {".", "download"},
      {"", "download"},
      {"   ", "download"},
      {".hidden", "hidden"},
      {"trailing dots...", "trailing dots"},
      {"tab\there\nnewline", "tab_here_newline"},
      {"back\\slash.txt", "back_slash.txt"},
      {std::string("bad\xff\xfe.txt"), "bad\xEF\xBF\xBD\xEF\xBF\xBD.txt"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.suggested);
    EXPECT_EQ(safe_download_name(c.suggested), c.safe);
  }
}

TEST(DownloadNames, ALongNameKeepsItsExtensionAndWholeCharacters) {
  // 300 bytes of two-byte characters: the cut falls between two characters.
  std::string stem;
  for (int i = 0; i < 150; ++i) stem += "é";
  std::string safe = safe_download_name(stem + ".txt");
  EXPECT_LE(safe.size(), kLongestFileName);
  // Ending in a whole "é" shows that the cut did not leave half a character before the dot.
  EXPECT_TRUE(safe.ends_with("é.txt")) << safe;

  // The number adds five bytes, " (12)", to a name that may already fill the limit, so the stem
  // has to give way again while the number and extension stay.
  std::string numbered = numbered_download_name(safe, 12);
  EXPECT_LE(numbered.size(), kLongestFileName);
  EXPECT_TRUE(numbered.ends_with("é (12).txt")) << numbered;
}

struct NumberCase {
  std::string name;
  int number;
  std::string numbered;
};

TEST(DownloadNames, TheNumberGoesBeforeTheExtension) {
  // Number 0 leaves the name as it is. ".tar.gz" moves as one extension in "backup.tar.gz", but
  // "tar.gz" has nothing in front of a double one, so only ".gz" counts. The text after the dot in
  // "version 1.2 final" and in the very long case is not taken as an extension, and the number
  // goes to the end.
  const std::vector<NumberCase> cases = {
      {"notes.txt", 0, "notes.txt"},
      {"notes.txt", 1, "notes (1).txt"},
      {"notes.txt", 2, "notes (2).txt"},
      {"README", 3, "README (3)"},
      {"backup.tar.gz", 1, "backup (1).tar.gz"},
      {"tar.gz", 1, "tar (1).gz"},
      {"version 1.2 final", 1, "version 1.2 final (1)"},
      {"archive.verylongextensionname", 1, "archive.verylongextensionname (1)"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.number));
    EXPECT_EQ(numbered_download_name(c.name, c.number), c.numbered);
  }
}

TEST(DownloadNames, TheUserIsToldTheNameTakenOrWhatFailed) {
  EXPECT_EQ(download_finished_title("notes (1).txt"), "Downloaded notes (1).txt");
  EXPECT_EQ(download_failed_title("notes.txt"), "Download of notes.txt failed");
}

}  // namespace
}  // namespace orvane::webview
