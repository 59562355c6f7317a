#pragma once

namespace collector {

// A loopback port that nothing listens on: bound once to let the system choose it,
// then let go at once (a socket left open would share the port with the server that
// takes it next). For tests and the benchmark, which start servers of their own.
int FreeLoopbackPort();

}  // namespace collector
