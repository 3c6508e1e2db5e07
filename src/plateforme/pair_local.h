// The user that owns the other end of a loopback TCP connection, asked of the kernel's
// socket table through sock_diag: the peer's socket is the one whose source is our
// connection's remote address and whose destination is our local one (an exact lookup,
// whatever the number of sockets on the machine).
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <optional>

namespace ulma {

// Nothing when the peer's socket is not found (it closed meanwhile, or it is not on this
// machine's IPv4 stack) or the kernel cannot be asked.
std::optional<uid_t> uid_pair_tcp(const sockaddr_in& local, const sockaddr_in& pair);

}  // namespace ulma
