/*
 * Ends connections accepted on a loopback port by scanning this process's descriptors in
 * /proc/self/fd. It picks out the sockets whose local end matches the port and that have a peer.
 * Each match is shut down in both directions, and optionally gets zero linger first, but it is not
 * closed, so the server still owns the descriptor.
 */
#include "tests/service/accepted_connections.hpp"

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
bool is_accepted_on(int fd, int port, int peer_port) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  // getsockname fails on anything that is not a socket, so files and pipes are skipped here.
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return false;
  if (local.sin_family != AF_INET || ntohs(local.sin_port) != port || ntohl(local.sin_addr.s_addr) != INADDR_LOOPBACK) {
    return false;
  }
  sockaddr_in peer{};
  length = sizeof peer;
  // A listening socket has no peer, so getpeername fails and that socket is left alone.
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
  return peer_port < 0 || ntohs(peer.sin_port) == peer_port;
}

void shut_down_connections(int port, int peer_port, bool reset) {
  std::error_code error;
  // Any error while listing the directory simply ends the scan.
  for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    int fd = -1;
    const auto [rest, parsed] = std::from_chars(name.data(), name.data() + name.size(), fd);
    // The whole entry name must parse as a number.
    if (parsed == std::errc() && rest == name.data() + name.size() && is_accepted_on(fd, port, peer_port)) {
      if (reset) {
        // Closed later by the server, the socket then sends a reset instead of waiting out the
        // client's unsent data.
        const linger abort{.l_onoff = 1, .l_linger = 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      }
      shutdown(fd, SHUT_RDWR);
    }
  }
}

}  // namespace

void shut_down_accepted_connections(int port) { shut_down_connections(port, -1, /*reset=*/false); }

void reset_accepted_connection(int port, int peer_port) {
  shut_down_connections(port, peer_port, /*reset=*/true);
}

}  // namespace tallisk::standin
