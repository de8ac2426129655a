#include "webview/gtk/title_bar.h"

#include <string>

namespace orvane::webview::gtk {

namespace {

std::string css_colour(Rgba colour, const char* alpha = "1") {
  return "rgba(" + std::to_string(colour.red) + "," + std::to_string(colour.green) + "," + std::to_string(colour.blue) +
         "," + alpha + ")";
}

// Ink that reads on `background`: the light theme's text colour on a light background, the
// dark theme's on a dark one.
Rgba ink_on(Rgba background) {
  int luma = (299 * background.red + 587 * background.green + 114 * background.blue) / 1000;
  return luma >= 128 ? Rgba{46, 52, 54, 255} : Rgba{238, 238, 236, 255};
}

}  // namespace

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
  gtk_style_context_add_class(gtk_widget_get_style_context(bar), "page-title-bar");
  // The strip keeps the page's colour under every theme, so its buttons take ink chosen for
  // that colour too: a dark theme's light icons would all but vanish on a light strip. The
  // rules reach the buttons, which a provider of the bar's own style context would not, so
  // they are the screen's, for as long as the bar is there.
  Rgba ink = ink_on(background);
  std::string css =
      "headerbar.page-title-bar { background: " + css_colour(background) +
      "; border: none; box-shadow: none; color: " + css_colour(ink) +
      "; }"
      "headerbar.page-title-bar button.titlebutton { color: " +
      css_colour(ink) +
      "; background: none; border-color: transparent; box-shadow: none; text-shadow: none; -gtk-icon-shadow: none; }"
      "headerbar.page-title-bar button.titlebutton:hover { background: " +
      css_colour(ink, "0.1") +
      "; }"
      "headerbar.page-title-bar button.titlebutton:active { background: " +
      css_colour(ink, "0.2") +
      "; }"
      "headerbar.page-title-bar button.titlebutton:backdrop { color: " +
      css_colour(ink, "0.55") + "; }";
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  GdkScreen* screen = gtk_widget_get_screen(bar);
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_signal_connect_data(
      bar, "destroy", G_CALLBACK(+[](GtkWidget* bar, gpointer provider) {
        gtk_style_context_remove_provider_for_screen(gtk_widget_get_screen(bar), GTK_STYLE_PROVIDER(provider));
      }),
      provider, [](gpointer provider, GClosure*) { g_object_unref(provider); }, GConnectFlags{});
  GtkCssProvider* window_colour = gtk_css_provider_new();
  std::string window_css = "window, window.background { background-color: " + css_colour(background) + "; }";
  gtk_css_provider_load_from_data(window_colour, window_css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(window_colour),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(window_colour);
  gtk_window_set_titlebar(window, bar);
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_height(bar, &minimum, &natural);
  return natural;
}

}  // namespace orvane::webview::gtk
