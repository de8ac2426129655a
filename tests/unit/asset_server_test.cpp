/*
 * Checks the answers serve_asset gives for the launch page, for the images and font beside it, and
 * for paths without an asset. The page is the special case: its style nonce must be the same in
 * the body and in the Content-Security-Policy header and must change between loads, and the policy
 * must carry the hash of its inline script. The other files are compared with their sources on
 * disk. Cases that use the default nonce source go through serve() and pick the response apart
 * with the helpers above them.
 */
#include "manifest/asset_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "manifest/assets.h"
#include "os/files.h"
#include "support/script_hash.h"

namespace orvane::manifest {
namespace {

// Compares names exactly, including case, and returns the first match. An absent header gives no
// value, which the cases below tell apart from an empty one.
std::optional<std::string> header(const webview::AssetResponse& response, const std::string& name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// The sources of one directive of a policy header, as written.
std::string directive_sources(const std::string& policy, const std::string& name) {
  // The name must stand at the start of the policy or right after "; ", and the sources end before
  // the next semicolon: "img-src 'self'; style-src 'self' 'nonce-5'" gives "'self' 'nonce-5'" for
  // style-src. Without a match the expectation fails and the result is empty.
  std::smatch match;
  EXPECT_TRUE(std::regex_search(policy, match, std::regex("(?:^|; )" + name + " ([^;]*)"))) << policy;
  return match[1];
}

// Takes decimal digits only, so a style tag whose nonce is anything else fails here.
std::string style_nonce_in_page(const std::string& page) {
  std::smatch match;
  EXPECT_TRUE(std::regex_search(page, match, std::regex("<style nonce=\"([0-9]+)\">")));
  return match[1];
}

// ASSERT macros cannot be used in a function that returns a value, so a failure is recorded and an
// empty response returned, letting the caller go on. The error text is read only when the
// expectation fails.
webview::AssetResponse serve(const std::string& path) {
  auto response = serve_asset(path);
  EXPECT_TRUE(response.has_value()) << path << ": " << response.error().text();
  return response.value_or(webview::AssetResponse{});
}

TEST(AssetServerTest, TableHoldsTheSixLaunchScreenFiles) {
  std::vector<std::string> keys;
  for (const auto& asset : compiled_assets()) keys.emplace_back(asset.key);
  // ElementsAre checks the order as well as the keys, so an asset added to the table must be added
  // here at its place.
  EXPECT_THAT(keys, ::testing::ElementsAre("/dm-serif.woff2", "/index.html", "/ribbon-1.webp", "/ribbon-2.webp",
                                           "/ribbon-3.webp", "/ribbon-4.webp"));
}

TEST(AssetServerTest, TwoLoadsCarryDifferentNoncesEachEqualToItsHeader) {
  std::vector<std::string> nonces;
  for (int load = 0; load < 2; ++load) {
    auto response = serve("/index.html");
    auto policy = header(response, "Content-Security-Policy");
    ASSERT_TRUE(policy.has_value());
    std::string nonce = style_nonce_in_page(response.body);
    EXPECT_EQ(directive_sources(*policy, "style-src"), "'self' 'unsafe-inline' 'nonce-" + nonce + "'");
    // Searches the whole page, so a placeholder left outside the style tag is found too.
    EXPECT_EQ(response.body.find(kStyleNoncePlaceholder), std::string::npos);
    nonces.push_back(nonce);
  }
  EXPECT_NE(nonces[0], nonces[1]);
}

TEST(AssetServerTest, PolicyListsTheHashOfTheServedPagesInlineScript) {
  auto response = serve("/index.html");
  const std::string& page = response.body;
  size_t open = page.find("<script>");
  size_t close = page.find("</script>");
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(close, std::string::npos);
  // The 8 is the length of "<script>". A browser hashes exactly the text between the tags, blanks
  // and line breaks included, so nothing may be trimmed.
  std::string script = page.substr(open + 8, close - open - 8);
  std::string source = testing::script_hash_source(script);
  // A quoted SHA-256 source has this length: 8 characters for the opening quote and "sha256-", 44
  // of Base64 for the 32 bytes, and the closing quote.
  EXPECT_EQ(source.size(), 53u);
  EXPECT_EQ(directive_sources(header(response, "Content-Security-Policy").value_or(""), "script-src"),
            "'self' 'unsafe-inline' " + source);
}

TEST(AssetServerTest, LaunchPageIsServedForEveryFormOfItsAddress) {
  // An empty path, a missing leading slash, a query and a fragment all lead to the same page.
  for (std::string path :
       {"", "/", "/index.html", "index.html", "index.html?warm", "/index.html?warm", "/index.html#status", "/?warm"}) {
    SCOPED_TRACE("path \"" + path + "\"");
    auto response = serve(path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, "text/html; charset=utf-8");
    EXPECT_THAT(response.body, ::testing::HasSubstr("<title>Orvane</title>"));
    EXPECT_TRUE(header(response, "Content-Security-Policy").has_value());
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "orvane://localhost");
  }
}

TEST(AssetServerTest, OtherFilesAreServedByteForByteWithoutPolicy) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"/ribbon-1.webp", "image/webp"}, {"/ribbon-2.webp", "image/webp"},  {"/ribbon-3.webp", "image/webp"},
      {"/ribbon-4.webp", "image/webp"}, {"/dm-serif.woff2", "font/woff2"},
  };
  for (const auto& [path, type] : files) {
    SCOPED_TRACE(path);
    auto original = os::read_file(std::string(ORVANE_TEST_SOURCE_DIR) + "/fallback" + path);
    ASSERT_TRUE(original.has_value()) << original.error().text();
    auto response = serve(path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, type);
    // Compared as a bool, so a mismatch does not print two binary bodies.
    EXPECT_TRUE(response.body == *original);
    EXPECT_FALSE(header(response, "Content-Security-Policy").has_value());
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "orvane://localhost");
  }
}

TEST(AssetServerTest, PathsWithoutAssetGetNotFound) {
  // Paths are not normalised: resolving the ".." in the last one would give "/", which is the
  // launch page.
  for (std::string path : {"/missing.webp", "/dm-serif-OFL.txt", "/index.html/", "/INDEX.HTML", "/ribbon-1.webp/.."}) {
    SCOPED_TRACE(path);
    // Not found is an ordinary response with status 404, not an error, so serve() accepts it.
    auto response = serve(path);
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.content_type, "text/plain; charset=utf-8");
    EXPECT_FALSE(header(response, "Content-Security-Policy").has_value());
  }
}

TEST(AssetServerTest, PageIsRefusedWhenNoNonceCanBeMade) {
  // Stands in for the default nonce source. Its error must come back unchanged, in place of a page
  // without a usable nonce.
  NonceSource broken = [] { return Result<uint64_t>(failure("Function not implemented (os error 38)")); };
  auto page = serve_asset("/index.html", broken);
  ASSERT_FALSE(page.has_value());
  EXPECT_EQ(page.error().text(), "Function not implemented (os error 38)");

  // Files that need no nonce are still served.
  auto ribbon = serve_asset("/ribbon-1.webp", broken);
  ASSERT_TRUE(ribbon.has_value());
  EXPECT_EQ(ribbon->status, 200);
}

}  // namespace
}  // namespace orvane::manifest
