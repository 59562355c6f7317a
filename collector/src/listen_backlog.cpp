/*
 * Finds this process's listening socket on a given port by probing every descriptor up to the
 * open-file limit, capped at 65536. It then calls listen again on that socket with the wider
 * backlog.
 */
#include "listen_backlog.h"

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

namespace collector {

bool WidenListenBacklog(int port, int backlog) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  int highest = limit.rlim_cur > 65536 ? 65536 : static_cast<int>(limit.rlim_cur);
  for (int fd = 0; fd < highest; ++fd) {
    int listening = 0;
    socklen_t size = sizeof listening;
    // Descriptors that are closed, are not sockets or are not listening either fail or report 0,
    // and are skipped.
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening) continue;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
    // Takes the port from either address family. Any other family gives -1, which never matches.
    int bound = address.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port)
                : address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                                : -1;
    // Listening again on a listening socket only changes its backlog.
    if (bound == port) return listen(fd, backlog) == 0;
  }
  return false;
}

}  // namespace collector
