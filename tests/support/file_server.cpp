#include "support/file_server.h"

#include <sys/socket.h>

#include <stdexcept>

#include "os/files.h"
#include "os/socket.h"

namespace orvane::testing {

FileServer::FileServer(std::string folder) : folder_(std::move(folder)) {
  auto listener = os::listen_loopback(0);
  if (!listener) throw std::runtime_error(listener.error().text());
  listener_ = std::move(*listener);
  port_ = os::local_port(listener_).value();
  thread_ = std::thread([this] { serve(); });
}

FileServer::~FileServer() {
  stopping_ = true;
  hold(false);
  ::shutdown(listener_.get(), SHUT_RDWR);
  thread_.join();
}

std::string FileServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

void FileServer::hold(bool held) {
  {
    std::lock_guard lock(mutex_);
    held_ = held;
  }
  released_.notify_all();
}

void FileServer::serve() {
  while (!stopping_) {
    auto connection = os::accept_connection(listener_);
    if (!connection) return;
    // A browser may open a connection ahead of need and send nothing on it; one request at
    // a time must not wait on such a connection for ever.
    (void)os::set_receive_timeout(*connection, std::chrono::seconds(1));
    answer(std::move(*connection));
  }
}

void FileServer::answer(os::Fd connection) const {
  ++requests_;
  std::string request;
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    auto piece = os::receive_once(connection, 4096);
    if (!piece || piece->empty()) return;
    request += *piece;
  }
  // "GET /name HTTP/1.1" (or HEAD): only plain names inside the folder are served.
  size_t start = request.find(' ') + 1;
  std::string path = request.substr(start, request.find(' ', start) - start);
  path = path.substr(0, path.find('?'));
  std::string name = path.substr(path.find_last_of('/') + 1);
  auto body = name.empty() ? Result<std::string>(failure("")) : os::read_file(os::join_path(folder_, name));
  {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return !held_; });
  }
  std::string head = body ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
  std::string content = body ? *body : "not found";
  head += "Content-Length: " + std::to_string(content.size()) + "\r\nConnection: close\r\n\r\n";
  (void)os::send_all(connection, head);
  // A HEAD request is answered with the headers a GET would get, and no body.
  if (request.starts_with("HEAD ")) return;
  if (body) bytes_sent_ += content.size();
  (void)os::send_all(connection, content);
}

}  // namespace orvane::testing
