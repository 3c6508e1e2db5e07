/*
 * Asks the kernel over a netlink socket which user owns the peer's end of a TCP connection. One
 * request goes out and one datagram is read back; its first message gives the uid only if it
 * describes exactly the socket asked for. Every failure after the socket is opened leaves the
 * result empty and still reaches the close.
 */
#include "plateforme/pair_local.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

namespace ulma {

std::optional<uid_t> uid_pair_tcp(const sockaddr_in& local, const sockaddr_in& pair) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return std::nullopt;
  // Bounds the wait for the reply to one second; recv then returns -1 and the loop is not entered.
  const timeval delai{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
  struct {
    nlmsghdr tete;
    inet_diag_req_v2 req;
  } demande{};
  demande.tete.nlmsg_len = sizeof demande;
  demande.tete.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  demande.tete.nlmsg_flags = NLM_F_REQUEST;  // one socket by its four-tuple, not a dump
  demande.req.sdiag_family = AF_INET;
  demande.req.sdiag_protocol = IPPROTO_TCP;
  demande.req.idiag_states = ~0U;
  // Seen from the peer: if it connected from port 50000 to our 8000, its source is 50000 and its
  // destination 8000.
  demande.req.id.idiag_sport = pair.sin_port;  // network order, as the kernel keeps them
  demande.req.id.idiag_dport = local.sin_port;
  demande.req.id.idiag_src[0] = pair.sin_addr.s_addr;
  demande.req.id.idiag_dst[0] = local.sin_addr.s_addr;
  // No cookie is known, so the addresses and ports alone identify the socket.
  demande.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  demande.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl noyau{};
  noyau.nl_family = AF_NETLINK;
  std::optional<uid_t> uid;
  if (::sendto(fd, &demande, sizeof demande, 0, reinterpret_cast<sockaddr*>(&noyau), sizeof noyau) ==
      static_cast<ssize_t>(sizeof demande)) {
    alignas(nlmsghdr) char tampon[8192];
    const ssize_t n = ::recv(fd, tampon, sizeof tampon, 0);
    int reste = static_cast<int>(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(tampon); n > 0 && NLMSG_OK(h, reste); h = NLMSG_NEXT(h, reste)) {
      // An error message, such as the one for a socket not found, has another type and ends here
      // without a uid.
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) break;
      const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
      if (m->id.idiag_sport == pair.sin_port && m->id.idiag_dport == local.sin_port &&
          m->id.idiag_src[0] == pair.sin_addr.s_addr && m->id.idiag_dst[0] == local.sin_addr.s_addr) {
        uid = m->idiag_uid;
      }
      break;
    }
  }
  ::close(fd);
  return uid;
}

}  // namespace ulma
