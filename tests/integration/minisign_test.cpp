// Signatures made by the real minisign command line with the test key pairs, read back by
// our verifier from memory and from a file.
#include "updater/minisign.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base64.h"
#include "os/files.h"
#include "os/spawn.h"
#include "support/temp_dir.h"
#include "updater/minisign_format.h"

namespace orvane::updater {
namespace {

// Signs generated data with the minisign program and checks that the verifier accepts the result,
// and refuses altered forms of it with fixed error texts. The MinisignCli fixture signs a new
// archive for each test, and the suite runs once per Form. What the verifier takes is Base64
// around the four-line signature text, so tests split that text, change one line, join it and
// encode it again, which leaves the outer layer valid. expect_both_variants then puts the same
// input through the in-memory and the file entry point, which must agree.
const std::string KEYS_DIR = std::string(ORVANE_TEST_SOURCE_DIR) + "/tests/fixtures/keys";
// A fixed trusted comment keeps the signature text's length, and so the decoder's first
// complaint about it, the same on every run.
constexpr std::string_view kTrustedComment = "release 0.2.5";

// A prehashed signature covers a BLAKE2b digest of the file, a legacy one the file's bytes
// themselves.
enum class Form { prehashed, legacy };

// A failed read is reported but still gives "", since a function that returns a value cannot use a
// fatal assertion; the caller goes on with empty text.
std::string read_or_fail(const std::string& path) {
  Result<std::string> data = os::read_file(path);
  EXPECT_TRUE(data) << data.error().text();
  return data.value_or("");
}

// This file holds Base64 of the whole two-line key text, the form read_public_key takes, and not
// the bare key line.
std::string test_public_key() { return read_or_fail(KEYS_DIR + "/test.pub.b64"); }

/// Signs `path` with the named key pair and gives the signature text minisign wrote.
std::string sign_with_cli(const std::string& path, const std::string& key_name, Form form) {
  os::SpawnOptions options;
  options.program = "/usr/bin/minisign";
  options.args = {"-S", "-s", KEYS_DIR + "/" + key_name + ".key", "-m", path, "-t", std::string(kTrustedComment)};
  if (form == Form::legacy) options.args.push_back("-l");
  Result<os::CapturedOutput> run = os::run_and_capture(options);
  EXPECT_TRUE(run) << run.error().text();
  // Status and stderr exist only if the program could be started, so they are looked at behind
  // this check.
  if (run) {
    EXPECT_TRUE(os::exited_successfully(run->status)) << run->err;
  }
  // minisign puts the signature beside the signed file, so signing the same path again would
  // replace the earlier one.
  return read_or_fail(path + ".minisig");
}

std::string sample_archive() {
  std::string bytes;
  // The unsigned product wraps at 32 bits and the cast keeps eight of its bits, so every run gives
  // the same bytes: i = 0 gives 0x00 and i = 1 gives 0xBB.
  for (int i = 0; i < 300000; ++i) bytes.push_back(static_cast<char>((i * 2654435761u) >> 13));
  return bytes;
}

// Text after the last line break is dropped: "a\nb" gives just "a". A "\r" stays at the end of its
// line.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Undoes split_lines for text that ends in a line break, so an unchanged set of lines gives back
// the exact signature text.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

/// Checks both entry points against one expectation; an empty `expected` means success.
void expect_both_variants(const std::string& archive_path, const std::string& archive, const std::string& signature,
                          const std::string& expected) {
  const Status from_memory = verify_update_signature(archive, signature, test_public_key());
  const Status from_file = verify_update_signature_of_file(archive_path, signature, test_public_key());
  for (const Status& status : {from_memory, from_file}) {
    if (expected.empty()) {
      EXPECT_TRUE(status) << status.error().text();
    } else {
      // A fatal failure leaves this helper only; the calling test goes on with its next case.
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().text(), expected);
    }
  }
}

class MinisignCli : public ::testing::TestWithParam<Form> {
 protected:
  void SetUp() override {
    archive_ = sample_archive();
    ASSERT_TRUE(os::write_file(archive_path_, archive_));
    signature_text_ = sign_with_cli(archive_path_, "test", GetParam());
  }

  testing::TempDir dir_;
  // Initialised from `dir_`, which therefore has to be declared first.
  std::string archive_path_ = dir_ / "Orvane.app.tar.gz";
  std::string archive_;
  std::string signature_text_;
};

TEST_P(MinisignCli, ItsSignatureVerifies) {
  ASSERT_TRUE(signature_text_.starts_with("untrusted comment: "));
  expect_both_variants(archive_path_, archive_, base64::encode(signature_text_), "");
  // A signature text with "\r\n" line breaks and no final line break is read the same.
  std::vector<std::string> lines = split_lines(signature_text_);
  // Joined by hand because join_lines would end every line, the last one included, with a plain
  // "\n".
  std::string crlf_text = lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n" + lines[3];
  expect_both_variants(archive_path_, archive_, base64::encode(crlf_text), "");
}

TEST_P(MinisignCli, AnEmptyArchiveVerifies) {
  const std::string empty_path = dir_ / "empty.tar.gz";
  ASSERT_TRUE(os::write_file(empty_path, ""));
  expect_both_variants(empty_path, "", base64::encode(sign_with_cli(empty_path, "test", GetParam())), "");
}

TEST_P(MinisignCli, AlteredInputsFailWithTheirTexts) {
  const std::vector<std::string> lines = split_lines(signature_text_);
  ASSERT_EQ(lines.size(), 4u);

  std::vector<std::string> other_comment = lines;
  other_comment[2] = "trusted comment: release 0.2.6";

  Result<std::string> signature_bytes = base64::decode(lines[1]);
  ASSERT_TRUE(signature_bytes);
  std::string unknown_tag_bytes = *signature_bytes;
  unknown_tag_bytes[1] = 'x';
  std::vector<std::string> unknown_tag = lines;
  unknown_tag[1] = base64::encode(unknown_tag_bytes);

  std::vector<std::string> no_comment_prefix = lines;
  no_comment_prefix[2] = "comment: release 0.2.5";

  std::vector<std::string> short_global = lines;
  // Four Base64 characters carry three bytes, so what is left still decodes, but to 61 bytes where
  // 64 are needed. The length is refused, not the Base64.
  short_global[3] = short_global[3].substr(4);

  // A copy of the same bytes under another name, so that the key is the only difference and the
  // first .minisig file stays as it is.
  const std::string other_archive_path = dir_ / "other.tar.gz";
  ASSERT_TRUE(os::write_file(other_archive_path, archive_));
  const std::string other_key_text = sign_with_cli(other_archive_path, "other", GetParam());

  const std::string different_key = "The signature was created with a different key than the one provided";
  const std::string failed = "The signature verification failed";
  const std::string bad_encoding = "Invalid encoding in minisign data";
  struct Case {
    std::string name;
    std::string signature;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"changed trusted comment", base64::encode(join_lines(other_comment)), failed},
      {"signed with the other key", base64::encode(other_key_text), different_key},
      {"the text instead of its Base64", signature_text_, "Invalid symbol 32, offset 9."},
      {"truncated to two lines", base64::encode(lines[0] + "\n" + lines[1] + "\n"), bad_encoding},
      {"truncated inside line 4", base64::encode(signature_text_.substr(0, signature_text_.size() - 10)), bad_encoding},
      {"line 3 without its prefix", base64::encode(join_lines(no_comment_prefix)), bad_encoding},
      {"global signature too short", base64::encode(join_lines(short_global)), bad_encoding},
      {"unknown algorithm tag", base64::encode(join_lines(unknown_tag)),
       "This signature algorithm is not supported by this implementation"},
      {"not UTF-8", base64::encode("\xFF" + signature_text_), "invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_both_variants(archive_path_, archive_, c.signature, c.expected);
  }
}

TEST_P(MinisignCli, OneFlippedArchiveByteFails) {
  std::string flipped = archive_;
  flipped[flipped.size() / 2] ^= 0x01;
  // The file has to change along with the string, or the two entry points would be checking
  // different archives. The signature was made in SetUp, from the unflipped bytes.
  ASSERT_TRUE(os::write_file(archive_path_, flipped));
  expect_both_variants(archive_path_, flipped, base64::encode(signature_text_), "The signature verification failed");
}

TEST_P(MinisignCli, AMissingArchiveFileGivesTheSystemText) {
  // Signature and key are both good here, so the absent file is the only thing that can fail.
  const Status status =
      verify_update_signature_of_file(dir_ / "absent.tar.gz", base64::encode(signature_text_), test_public_key());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "No such file or directory (os error 2)");
}

INSTANTIATE_TEST_SUITE_P(Forms, MinisignCli, ::testing::Values(Form::prehashed, Form::legacy),
                         [](const auto& info) { return info.param == Form::prehashed ? "Prehashed" : "Legacy"; });

TEST(MinisignPublicKey, ReadsTheKeyLine) {
  Result<PublicKey> key = read_public_key(test_public_key());
  ASSERT_TRUE(key) << key.error().text();
  // minisign prints the key id as the little-endian number of its eight bytes.
  const std::array<uint8_t, 8> expected_id = {0x0D, 0x84, 0x10, 0xCA, 0x84, 0xB3, 0xFE, 0x7A};
  EXPECT_EQ(key->key_id, expected_id);

  const std::string key_line = split_lines(read_or_fail(KEYS_DIR + "/test.pub"))[1];
  Result<std::string> key_bytes = base64::decode(key_line);
  ASSERT_TRUE(key_bytes);
  std::string wrong_tag = *key_bytes;
  // Only the tag changes; the length stays right, so the refusal has to come from reading the tag.
  wrong_tag[0] = 'X';
  // Dropping four characters leaves a key line that decodes but is three bytes short. "Zg" lacks
  // its "==" and so fails in the outer Base64, before any key text is read.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {base64::encode("untrusted comment: only one line"), "Invalid encoding in minisign data"},
      {base64::encode("comment\n" + key_line.substr(4) + "\n"), "Invalid encoding in minisign data"},
      {base64::encode("comment\n" + base64::encode(wrong_tag) + "\n"), "Invalid encoding in minisign data"},
      {"Zg", "Invalid padding"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    Result<PublicKey> bad = read_public_key(text);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text(), expected);
  }
  EXPECT_TRUE(read_public_key(base64::encode("comment\r\n" + key_line + "\r\n")));
}

}  // namespace
}  // namespace orvane::updater
