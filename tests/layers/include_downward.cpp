// A localhost source including a layer below it: this must compile.
#include "os/files.h"
#include "webview/app.h"

int orvane_layer_probe_downward() { return 0; }
