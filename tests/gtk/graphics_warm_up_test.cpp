// The GL driver's warm-up on the real display stack: it can be ended at any moment, the
// driver still loading on its thread, and a second one after it finds the driver as the
// first left it.
#include <gtest/gtest.h>

#include "webview/gtk/graphics_warm_up.h"

namespace orvane::webview::gtk {
namespace {

TEST(GraphicsWarmUp, EndsCleanlyWhileTheDriverIsStillLoadingAndAgainAfterwards) {
  for (int round = 0; round < 2; ++round) {
    GraphicsWarmUp warm_up;
  }
}

}  // namespace
}  // namespace orvane::webview::gtk
