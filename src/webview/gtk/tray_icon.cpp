#include "webview/gtk/tray_icon.h"

#include <unistd.h>

#include "os/files.h"
#include "webview/gtk/indicator_library.h"
#include "webview/gtk/pixbuf.h"

namespace orvane::webview::gtk {

namespace {

constexpr const char* kItemId = "orvane-menu-item-id";

}  // namespace

TrayIcon::TrayIcon(TraySpec spec, const IndicatorLibrary& indicators)
    : spec_(std::move(spec)), indicators_(indicators) {}

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(const std::string& indicator_id, const std::string& icon_folder,
                                                   TraySpec spec) {
  const IndicatorLibrary* indicators = TRY(IndicatorLibrary::load());
  std::unique_ptr<TrayIcon> tray(new TrayIcon(std::move(spec), *indicators));
  std::string icon_name;
  if (tray->spec_.icon) {
    icon_name = "tray-icon-" + std::to_string(::getpid());
    tray->icon_file_ = TRY(write_png(*tray->spec_.icon, icon_folder, icon_name, "tray icon"));
  }
  AppIndicator* indicator =
      indicators->make(indicator_id.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (indicator == nullptr) return failure("the tray icon could not be created");
  tray->indicator_ = indicator;
  if (!icon_name.empty()) indicators->set_icon_theme_path(indicator, icon_folder.c_str());
  // The indicator has no tooltip of its own; tray hosts show its title in that place.
  indicators->set_title(indicator, tray->spec_.tooltip.c_str());

  tray->menu_ = gtk_menu_new();
  g_object_ref_sink(tray->menu_);
  for (const MenuEntry& entry : tray->spec_.menu) {
    GtkWidget* item =
        entry.separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(entry.text.c_str());
    if (!entry.separator) {
      gtk_widget_set_sensitive(item, entry.enabled);
      tray->items_[entry.id] = item;
      g_object_set_data_full(G_OBJECT(item), kItemId, g_strdup(entry.id.c_str()), g_free);
      g_signal_connect(item, "activate", G_CALLBACK(on_activate), tray.get());
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), item);
  }
  gtk_widget_show_all(tray->menu_);
  indicators->set_menu(indicator, GTK_MENU(tray->menu_));
  // Clicks on the icon itself never reach the program: an AppIndicator only opens its menu,
  // so the icon-event handler is kept but has nothing to receive here.
  indicators->set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

TrayIcon::~TrayIcon() {
  for (auto& [id, item] : items_) g_signal_handlers_disconnect_by_data(item, this);
  if (indicator_ != nullptr) {
    indicators_.set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
  }
  if (menu_ != nullptr) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
  if (!icon_file_.empty()) (void)os::remove_file(icon_file_);
}

void TrayIcon::on_activate(GtkMenuItem* item, gpointer self) {
  // A menu exported over D-Bus activates an item on request even when it is insensitive,
  // so a disabled entry is refused here rather than trusted to the menu.
  if (!gtk_widget_get_sensitive(GTK_WIDGET(item))) return;
  auto* tray = static_cast<TrayIcon*>(self);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemId));
  if (id != nullptr && tray->spec_.on_menu) tray->spec_.on_menu(id);
}

void TrayIcon::set_text(const std::string& id, const std::string& text) {
  if (auto found = items_.find(id); found != items_.end()) {
    gtk_menu_item_set_label(GTK_MENU_ITEM(found->second), text.c_str());
  }
}

void TrayIcon::set_enabled(const std::string& id, bool enabled) {
  if (auto found = items_.find(id); found != items_.end()) gtk_widget_set_sensitive(found->second, enabled);
}

}  // namespace orvane::webview::gtk
