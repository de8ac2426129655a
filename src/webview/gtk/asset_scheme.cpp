/*
 * Answers WebKit's requests for a custom scheme through a handler looked up at the moment of each
 * request. A static table keyed by context and scheme joins the two sides: constructing a route
 * writes its handler there, destroying it sets the entry to null, and serve reads it whenever
 * WebKit calls. What the handler gives goes back either as a response with status and headers or
 * as a load error. The table has no lock, so everything here must stay on one thread.
 */
#include "webview/gtk/asset_scheme.h"

#include <libsoup/soup.h>

#include <map>
#include <utility>

namespace orvane::webview::gtk {

namespace {

void answer_with_error(WebKitURISchemeRequest* request, const std::string& text) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void answer_with_response(WebKitURISchemeRequest* request, AssetResponse response) {
  // The body moves to the heap and belongs to the GBytes, whose free function deletes it. WebKit
  // can thus read the stream after this function has returned, without a second copy.
  auto* body = new std::string(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
  if (!response.content_type.empty()) webkit_uri_scheme_response_set_content_type(reply, response.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  // The response takes the headers over.
  webkit_uri_scheme_response_set_http_headers(reply, headers);
  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The handler of each registered scheme on each context; null while no backend serves it.
std::map<std::pair<WebKitWebContext*, std::string>, const AssetHandler*>& routes() {
  static std::map<std::pair<WebKitWebContext*, std::string>, const AssetHandler*> table;
  return table;
}

void serve(WebKitURISchemeRequest* request, gpointer context) {
  // The context is the user data given at registration, so this one callback serves every
  // registered pair.
  auto route = routes().find({static_cast<WebKitWebContext*>(context), webkit_uri_scheme_request_get_scheme(request)});
  if (route == routes().end() || route->second == nullptr) return answer_with_error(request, "no assets are served");
  const AssetHandler& handler = *route->second;
  // Only the host the pages are addressed by is served; anything else is some other origin.
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  // The host points into the parsed URI, so it is compared before the unref. g_strcmp0 accepts
  // null, so a URI without a host is refused here.
  bool local = uri != nullptr && g_strcmp0(g_uri_get_host(uri), "localhost") == 0;
  if (uri != nullptr) g_uri_unref(uri);
  if (!local) return answer_with_error(request, "assets are served only under the host localhost");
  // A routed handler can itself be empty, which the null check on its pointer does not show.
  if (!handler) return answer_with_error(request, "no assets are served");
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto response = handler(path != nullptr ? path : "");
  if (!response) return answer_with_error(request, response.error().text());
  answer_with_response(request, std::move(*response));
}

}  // namespace

AssetSchemeRoute::AssetSchemeRoute(WebKitWebContext* context, std::string scheme, const AssetHandler* handler)
    : context_(context), scheme_(std::move(scheme)), handler_(handler) {
  // A null entry left by an earlier route still counts as present, so first is true once per pair
  // and a later route merely swaps the handler.
  auto [route, first] = routes().insert_or_assign({context_, scheme_}, handler_);
  if (!first) return;
  webkit_web_context_register_uri_scheme(context_, scheme_.c_str(), serve, context_, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme_.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme_.c_str());
}

AssetSchemeRoute::~AssetSchemeRoute() {
  // A newer route may have taken the entry over: with handler A replaced by B, destroying A's
  // route finds B there and leaves it alone.
  auto route = routes().find({context_, scheme_});
  // The registration stays with the context; only this handler goes.
  if (route != routes().end() && route->second == handler_) route->second = nullptr;
}

}  // namespace orvane::webview::gtk
