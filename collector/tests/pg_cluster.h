#pragma once

#include <string>

namespace collector::test {

// A throwaway PostgreSQL cluster for the whole test program: initdb and pg_ctl run
// as the postgres user in a temporary folder, listening on a free loopback port;
// stopped and removed when the program ends. Each caller gets its own database.
// Returns an empty URL (with the reason in why) when no cluster can be started.
std::string FreshPostgresDatabase(std::string& why);

}  // namespace collector::test
