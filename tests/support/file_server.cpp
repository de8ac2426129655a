#include "support/file_server.h"

#include <chrono>
#include <stdexcept>

#include "os/files.h"
#include "os/socket.h"

namespace orvane::testing {

FileServer::FileServer(std::string folder) : folder_(std::move(folder)) {
  auto listener = os::listen_loopback(0);
  if (!listener) throw std::runtime_error(listener.error());
  listener_ = std::move(*listener);
  port_ = os::local_port(listener_).value();
  thread_ = std::thread([this] { serve(); });
}

FileServer::~FileServer() {
  stopping_ = true;
  // A connection of our own wakes the accept call so the thread can see the flag.
  (void)os::connect_tcp("127.0.0.1", port_, std::chrono::milliseconds(1000));
  thread_.join();
}

std::string FileServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

void FileServer::serve() {
  while (!stopping_) {
    auto connection = os::accept_connection(listener_);
    if (!connection || stopping_) continue;
    answer(*connection);
  }
}

void FileServer::answer(const os::Fd& connection) const {
  (void)os::set_receive_timeout(connection, std::chrono::milliseconds(5000));
  std::string request;
  while (request.find("\r\n\r\n") == std::string::npos) {
    auto piece = os::receive_once(connection, 4096);
    if (!piece || piece->empty()) return;
    request += *piece;
  }
  size_t path_start = request.find(' ') + 1;
  std::string path = request.substr(path_start, request.find(' ', path_start) - path_start);
  auto body = path.find("..") == std::string::npos ? os::read_file(folder_ + path)
                                                   : Result<std::string>(failure("outside"));
  std::string head = body ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
  std::string content = body ? *body : "not found";
  (void)os::send_all(connection, head + "Content-Length: " + std::to_string(content.size()) +
                                     "\r\nConnection: close\r\n\r\n" + content);
}

}  // namespace orvane::testing
