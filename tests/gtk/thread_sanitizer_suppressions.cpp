// What ThreadSanitizer is not to report in the GTK backend's tests: accesses, locks and signal
// handlers inside GLib, GObject, GIO, GDK, GTK, GdkPixbuf, ATK, libdbus and the web engine.
// Those libraries are not built with the sanitizer, and GLib's own locks (GMutex, GOnce, bit
// locks) wait on futexes directly, which the sanitizer cannot see: every access they order
// looks like a race, and a lock taken there looks unlocked when it is let go. libdbus takes
// its connection locks in an order the sanitizer reads as inverted, and the engine's
// collector stops threads with a signal whose handler sets errno. Our own code, and what it
// hands between threads, stays checked.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libglib-2.0.so.0\n"
         "called_from_lib:libgobject-2.0.so.0\n"
         "called_from_lib:libgio-2.0.so.0\n"
         "called_from_lib:libgdk-3.so.0\n"
         "called_from_lib:libgtk-3.so.0\n"
         "called_from_lib:libgdk_pixbuf-2.0.so.0\n"
         "called_from_lib:libatk-1.0.so.0\n"
         "called_from_lib:libatk-bridge-2.0.so.0\n"
         "called_from_lib:libatspi.so.0\n"
         "called_from_lib:libdbus-1.so.3\n"
         "called_from_lib:libwebkit2gtk-4.1.so.0\n"
         "called_from_lib:libjavascriptcoregtk-4.1.so.0\n"
         "race:libglib-2.0.so.0\n"
         "race:libgobject-2.0.so.0\n"
         "race:libgio-2.0.so.0\n"
         "race:libgdk-3.so.0\n"
         "race:libgtk-3.so.0\n"
         "race:libgdk_pixbuf-2.0.so.0\n"
         "race:libatk-1.0.so.0\n"
         "race:libatk-bridge-2.0.so.0\n"
         "race:libatspi.so.0\n"
         "race:libdbus-1.so.3\n"
         "race:libwebkit2gtk-4.1.so.0\n"
         "race:libjavascriptcoregtk-4.1.so.0\n"
         "mutex:libglib-2.0.so.0\n"
         "mutex:libgobject-2.0.so.0\n"
         "mutex:libgio-2.0.so.0\n"
         "mutex:libgdk-3.so.0\n"
         "mutex:libgtk-3.so.0\n"
         "mutex:libgdk_pixbuf-2.0.so.0\n"
         "mutex:libatk-1.0.so.0\n"
         "mutex:libatk-bridge-2.0.so.0\n"
         "mutex:libatspi.so.0\n"
         "mutex:libdbus-1.so.3\n"
         "mutex:libwebkit2gtk-4.1.so.0\n"
         "mutex:libjavascriptcoregtk-4.1.so.0\n"
         "deadlock:libglib-2.0.so.0\n"
         "deadlock:libgobject-2.0.so.0\n"
         "deadlock:libgio-2.0.so.0\n"
         "deadlock:libgdk-3.so.0\n"
         "deadlock:libgtk-3.so.0\n"
         "deadlock:libgdk_pixbuf-2.0.so.0\n"
         "deadlock:libatk-1.0.so.0\n"
         "deadlock:libatk-bridge-2.0.so.0\n"
         "deadlock:libatspi.so.0\n"
         "deadlock:libdbus-1.so.3\n"
         "deadlock:libwebkit2gtk-4.1.so.0\n"
         "deadlock:libjavascriptcoregtk-4.1.so.0\n"
         "signal:libglib-2.0.so.0\n"
         "signal:libgobject-2.0.so.0\n"
         "signal:libgio-2.0.so.0\n"
         "signal:libgdk-3.so.0\n"
         "signal:libgtk-3.so.0\n"
         "signal:libgdk_pixbuf-2.0.so.0\n"
         "signal:libatk-1.0.so.0\n"
         "signal:libatk-bridge-2.0.so.0\n"
         "signal:libatspi.so.0\n"
         "signal:libdbus-1.so.3\n"
         "signal:libwebkit2gtk-4.1.so.0\n"
         "signal:libjavascriptcoregtk-4.1.so.0\n";
}
#endif
#endif
