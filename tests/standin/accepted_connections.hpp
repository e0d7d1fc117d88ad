// Ending the connections a server has accepted. The HTTP server waits for its idle keep-alive
// connections to time out before it stops; shutting their sockets down lets it stop at once.
#pragma once

#include <string>

namespace tallisk::standin {

// Shuts down (without closing) every socket of this process that is connected and whose local
// end is `host` (an IPv4 address such as 127.0.0.1) at `port`: the connections accepted on that
// port. The listening socket has no peer and a client's socket has another local port, so
// neither is touched.
void shut_down_accepted_connections(const std::string& host, int port);
// Only the one connection accepted on `host` and `port` from the client's `peer_port`, and so
// that it is reset when the server closes it, as a connection lost on the way is: a client still
// sending learns of it at once.
void reset_accepted_connection(const std::string& host, int port, int peer_port);

}  // namespace tallisk::standin
