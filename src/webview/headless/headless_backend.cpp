#include "webview/backend.h"
