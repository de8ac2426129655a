// A localhost source including the shell, a layer above it: this must not compile.
#include "shell/tray.h"

int orvane_layer_probe_upward() { return 0; }
