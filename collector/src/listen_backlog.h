#pragma once

namespace collector {

// The HTTP server listens with a backlog of 5, which drops connection attempts (and
// costs the client a second before it retries) as soon as more than a handful of
// clients connect at once. Raises the backlog of this process's listening socket on
// `port`; false when no such socket is found.
bool WidenListenBacklog(int port, int backlog);

}  // namespace collector
