/*
 * Ends the connections accepted on a given IPv4 host and port by scanning this process's
 * descriptors in /proc/self/fd. A descriptor is chosen only if it is a socket whose local address
 * and port match and which has a peer, optionally also matching the peer's port. Each chosen
 * socket is shut down in both directions, with zero linger set first when a reset is asked for,
 * and is not closed.
 */
#include "tests/standin/accepted_connections.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>

namespace tallisk::standin {
namespace {

// Any peer port: -1.
bool is_accepted_on(int fd, in_addr host, int port, int peer_port) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return false;
  // Both addresses come from the kernel or from inet_pton in network byte order, so they are
  // compared without conversion.
  if (local.sin_family != AF_INET || ntohs(local.sin_port) != port ||
      local.sin_addr.s_addr != host.s_addr) {
    return false;
  }
  sockaddr_in peer{};
  length = sizeof peer;
  // A listening socket has no peer, so it fails here and is never shut down.
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
  return peer_port < 0 || ntohs(peer.sin_port) == peer_port;
}

void shut_down_connections(const std::string& host, int port, int peer_port, bool reset) {
  in_addr address{};
  // A host that is not a dotted IPv4 address makes the call do nothing.
  if (inet_pton(AF_INET, host.c_str(), &address) != 1) return;
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end;
       !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    int fd = -1;
    const auto [rest, parsed] = std::from_chars(name.data(), name.data() + name.size(), fd);
    if (parsed == std::errc() && rest == name.data() + name.size() &&
        is_accepted_on(fd, address, port, peer_port)) {
      if (reset) {
        // Closed later by the server, the socket then sends a reset instead of waiting out the
        // client's unsent data.
        const linger abort{.l_onoff = 1, .l_linger = 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      }
      // The descriptor stays open, so the server still closes it itself, which is when the linger
      // setting takes effect.
      shutdown(fd, SHUT_RDWR);
    }
  }
}

}  // namespace

void shut_down_accepted_connections(const std::string& host, int port) {
  shut_down_connections(host, port, -1, /*reset=*/false);
}

void reset_accepted_connection(const std::string& host, int port, int peer_port) {
  shut_down_connections(host, port, peer_port, /*reset=*/true);
}

}  // namespace tallisk::standin
