// What ThreadSanitizer is not to report in the GTK backend's tests: accesses, locks and signal
// handlers inside the toolkit's libraries and the web engine. Those libraries are not built
// with the sanitizer, and GLib's own locks (GMutex, GOnce, bit locks) wait on futexes
// directly, which the sanitizer cannot see: every access they order looks like a race, and a
// lock taken there looks unlocked when it is let go. The text-layout stack (Pango, HarfBuzz,
// fontconfig, cairo) shares its font caches between the engine's threads under those locks;
// libdbus takes its connection locks in an order the sanitizer reads as inverted, and so do
// Xlib and the GL dispatch with each other's, though Xlib's own locking stays checked; and
// the engine's collector stops threads with a signal whose handler sets errno. Our own code,
// and what it hands between threads, stays checked.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
// The sanitizer reads these while it starts, before it can run even its own copy of a string:
// the whole text is one literal, put together by the compiler.
// clang-format off
#define ORVANE_UNCHECKED_LIBRARIES(kind) \
  kind ":libglib-2.0.so.0\n" \
  kind ":libgobject-2.0.so.0\n" \
  kind ":libgio-2.0.so.0\n" \
  kind ":libgdk-3.so.0\n" \
  kind ":libgtk-3.so.0\n" \
  kind ":libgdk_pixbuf-2.0.so.0\n" \
  kind ":libatk-1.0.so.0\n" \
  kind ":libatk-bridge-2.0.so.0\n" \
  kind ":libatspi.so.0\n" \
  kind ":libdbus-1.so.3\n" \
  kind ":libpango-1.0.so.0\n" \
  kind ":libpangocairo-1.0.so.0\n" \
  kind ":libpangoft2-1.0.so.0\n" \
  kind ":libharfbuzz.so.0\n" \
  kind ":libfontconfig.so.1\n" \
  kind ":libfreetype.so.6\n" \
  kind ":libcairo.so.2\n" \
  kind ":libwebkit2gtk-4.1.so.0\n" \
  kind ":libjavascriptcoregtk-4.1.so.0\n"
// clang-format on

extern "C" const char* __tsan_default_suppressions() {
  return ORVANE_UNCHECKED_LIBRARIES("called_from_lib") ORVANE_UNCHECKED_LIBRARIES("race")
      ORVANE_UNCHECKED_LIBRARIES("mutex") ORVANE_UNCHECKED_LIBRARIES("deadlock") ORVANE_UNCHECKED_LIBRARIES("signal")
      "deadlock:libX11.so.6\n"
      "deadlock:libGLX.so.0\n";
}
#endif
#endif
