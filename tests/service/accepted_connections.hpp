// Ending the connections a server has accepted. The HTTP server waits for its idle keep-alive
// connections to time out before it stops; shutting their sockets down lets it stop at once.
#pragma once

namespace tallisk::standin {

// Shuts down (without closing) every socket of this process that is connected and whose local
// end is 127.0.0.1 at `port`: the connections accepted on that port. The listening socket has no
// peer and a client's socket has another local port, so neither is touched.
void shut_down_accepted_connections(int port);
// Only the one connection accepted on `port` from the client's `peer_port` on loopback, and so
// that it is reset when the server closes it, as a connection lost on the way is: a client still
// sending learns of it at once.
void reset_accepted_connection(int port, int peer_port);

}  // namespace tallisk::standin
