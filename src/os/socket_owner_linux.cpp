#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "os/error.h"
#include "os/files.h"
#include "os/listening_sockets.h"
#include "os/socket_owner.h"

namespace orvane::os {
namespace {

using Inodes = std::set<unsigned long>;

constexpr std::string_view kListenState = "0A";

bool all_zero(const uint8_t* from, const uint8_t* to) {
  return std::all_of(from, to, [](uint8_t byte) { return byte == 0; });
}

bool accepts_loopback(const ListeningSocket& socket) {
  constexpr std::array<uint8_t, 4> kLoopback = {127, 0, 0, 1};
  const uint8_t* bytes = socket.address.data();
  if (!socket.ipv6) return all_zero(bytes, bytes + 4) || std::equal(kLoopback.begin(), kLoopback.end(), bytes);
  // :: takes IPv4 connections too, and so does ::ffff:127.0.0.1.
  if (all_zero(bytes, bytes + 16)) return true;
  return all_zero(bytes, bytes + 10) && bytes[10] == 0xff && bytes[11] == 0xff &&
         std::equal(kLoopback.begin(), kLoopback.end(), bytes + 12);
}

// The kernel's tables write an address as its 32-bit words in hexadecimal, each word as the
// machine holds it in memory: 127.0.0.1 reads "0100007F" on a little-endian machine.
bool parse_table_address(std::string_view hex, ListeningSocket& socket) {
  if (hex.size() != 8 && hex.size() != 32) return false;
  socket.ipv6 = hex.size() == 32;
  for (size_t word = 0; word < hex.size() / 8; ++word) {
    uint32_t value = 0;
    auto [end, error] = std::from_chars(hex.data() + word * 8, hex.data() + word * 8 + 8, value, 16);
    if (error != std::errc() || end != hex.data() + word * 8 + 8) return false;
    std::memcpy(socket.address.data() + word * 4, &value, sizeof value);
  }
  return true;
}

// Adds the inodes of the table's listening sockets on `port` whose address takes
// connections to 127.0.0.1. Lines: "sl local rem st tx:rx tr:when retrnsmt uid timeout inode".
Status add_listeners(const std::string& table, uint16_t port, Inodes& inodes) {
  Result<std::string> text = read_file(table);
  // A kernel built without IPv6 has no tcp6 table, and then no such listener.
  if (!text) return text.error().os_error() == ENOENT ? ok() : failure(text.error());
  std::istringstream lines(*text);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
    unsigned long inode = 0;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
      continue;
    if (state != kListenState) continue;
    size_t colon = local.find(':');
    if (colon == std::string::npos) continue;
    std::string_view port_hex = std::string_view(local).substr(colon + 1);
    unsigned local_port = 0;
    auto [end, error] = std::from_chars(port_hex.data(), port_hex.data() + port_hex.size(), local_port, 16);
    if (error != std::errc() || local_port != port) continue;
    ListeningSocket socket;
    if (parse_table_address(std::string_view(local).substr(0, colon), socket) && accepts_loopback(socket)) {
      inodes.insert(inode);
    }
  }
  return ok();
}

bool in_group(const std::string& pid, pid_t group) {
  Result<std::string> stat = read_file("/proc/" + pid + "/stat");
  if (!stat) return false;
  // "pid (command) state ppid pgrp ...": the command may hold blanks and parentheses, so
  // the fields are counted from the last ')'.
  size_t close = stat->rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(stat->substr(close + 1));
  std::string state;
  long parent = 0, process_group = 0;
  if (!(fields >> state >> parent >> process_group)) return false;
  return process_group == group;
}

// Removes from `wanted` every socket that the process `pid` holds open.
void remove_held_sockets(const std::string& pid, Inodes& wanted) {
  const std::string folder = "/proc/" + pid + "/fd";
  for (const std::string& fd : list_dir(folder).value_or(std::vector<std::string>{})) {
    char target[64];
    ssize_t length = ::readlink((folder + "/" + fd).c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    std::string_view link(target, static_cast<size_t>(length));
    constexpr std::string_view kSocket = "socket:[";
    if (!link.starts_with(kSocket) || !link.ends_with(']')) continue;
    std::string_view digits = link.substr(kSocket.size(), link.size() - kSocket.size() - 1);
    unsigned long inode = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), inode);
    if (error == std::errc() && end == digits.data() + digits.size()) wanted.erase(inode);
  }
}

}  // namespace

Result<std::set<unsigned long>> loopback_listeners(uint16_t port) {
  Inodes listeners;
  for (const ListeningSocket& socket : TRY(listening_tcp_sockets(port))) {
    if (accepts_loopback(socket)) listeners.insert(socket.inode);
  }
  return listeners;
}

Result<std::set<unsigned long>> loopback_listeners_from_tables(uint16_t port) {
  Inodes listeners;
  TRY(add_listeners("/proc/net/tcp", port, listeners));
  TRY(add_listeners("/proc/net/tcp6", port, listeners));
  return listeners;
}

Result<bool> loopback_listener_in_group(uint16_t port, pid_t group) {
  Result<Inodes> found = loopback_listeners(port);
  // Where the diagnostics are missing (a kernel built without them, a sandbox that refuses
  // them), the tables tell the same, only more slowly. They are asked too when the
  // diagnostics name no listener at all, which a port that has just answered should have.
  if (!found || found->empty()) found = loopback_listeners_from_tables(port);
  Inodes listeners = TRY(std::move(found));
  if (listeners.empty()) return false;
  // The group's leader is the local host itself, which holds the listener: looked at first,
  // it spares reading every process of the system.
  const std::string leader = std::to_string(group);
  if (in_group(leader, group)) {
    remove_held_sockets(leader, listeners);
    if (listeners.empty()) return true;
  }
  for (const std::string& entry : TRY(list_dir("/proc"))) {
    if (entry.find_first_not_of("0123456789") != std::string::npos || entry == leader) continue;
    if (!in_group(entry, group)) continue;
    remove_held_sockets(entry, listeners);
    if (listeners.empty()) return true;
  }
  return false;
}

}  // namespace orvane::os
