#include "webview/gtk/title_bar.h"

#include <string>

namespace orvane::webview::gtk {

int install_title_bar(GtkWindow* window, Rgba background) {
  // A transparent title bar over the page, with the buttons inset at the top left, has no
  // counterpart that GTK 3 draws natively. The closest native form is a client-side header
  // bar: it keeps the window manager's decorations and behaviour (move, double-click to
  // maximise, the system's buttons), shows no title text, puts the buttons at the left
  // and takes the page's background colour without a border, so it reads as the page's
  // own top strip. The window's title stays set for the task switcher.
  GtkWidget* bar = gtk_header_bar_new();
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(bar), "close,minimize,maximize:");
  gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), gtk_label_new(nullptr));
  std::string colour = "rgb(" + std::to_string(background.red) + "," + std::to_string(background.green) + "," +
                       std::to_string(background.blue) + ")";
  std::string css = "headerbar { background: " + colour + "; border: none; box-shadow: none; }" +
                    "window, window.background { background-color: " + colour + "; }";
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(bar), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
  gtk_window_set_titlebar(window, bar);
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_height(bar, &minimum, &natural);
  return natural;
}

}  // namespace orvane::webview::gtk
