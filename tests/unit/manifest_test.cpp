/*
 * Checks what app_config hands to the shell: the fixed identity, the version passed through from
 * the caller, an asset handler that answers "/", and the decoded window icon. The second test
 * reads the same icon pixel by pixel.
 */
#include "manifest/manifest.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvane::manifest {
namespace {

TEST(ManifestTest, AppConfigCarriesIdentityAssetsAndIcon) {
  auto config = app_config({.version = "9.8.7"});
  EXPECT_EQ(config.identifier, "app.orvane.desktop");
  EXPECT_EQ(config.product_name, "Orvane");
  EXPECT_EQ(config.version, "9.8.7");
  EXPECT_EQ(config.asset_scheme, "orvane");
  EXPECT_FALSE(config.command_gate);

  ASSERT_TRUE(config.asset_handler);
  auto page = config.asset_handler("/");
  ASSERT_TRUE(page.has_value()) << page.error().text();
  EXPECT_EQ(page->content_type, "text/html; charset=utf-8");

  ASSERT_TRUE(config.default_window_icon.has_value());
  const auto& icon = *config.default_window_icon;
  EXPECT_EQ(icon.width, 128);
  EXPECT_EQ(icon.height, 128);
  // 128 × 128 pixels at four bytes each make 65536 bytes.
  EXPECT_EQ(icon.rgba.size(), 65536u);
}

TEST(ManifestTest, WindowIconIsTheDarkMarkOnAnOffWhiteSquare) {
  // Plain auto takes the pixels by value; a reference would dangle, as the config is a temporary
  // that ends with this statement.
  auto pixels = app_config({}).default_window_icon->rgba;
  auto has_pixel = [&](uint8_t r, uint8_t g, uint8_t b) {
    // Steps one RGBA pixel at a time. Adding to i, not subtracting from the unsigned size, keeps
    // an empty buffer from wrapping round.
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
      if (pixels[i] == r && pixels[i + 1] == g && pixels[i + 2] == b && pixels[i + 3] == 255) return true;
    }
    return false;
  };
  EXPECT_TRUE(has_pixel(0x17, 0x18, 0x1b));
  EXPECT_TRUE(has_pixel(0xfb, 0xfa, 0xf7));
  // The square's corners are rounded off: the very corner pixel is transparent.
  EXPECT_EQ(pixels[3], 0);
}

}  // namespace
}  // namespace orvane::manifest
