/*
 * Starts two collectors on one shared database and data folder. Four threads send each crash
 * report to one instance and then resend it to the other. Each resend must return the first id,
 * and storage must hold every report once. Every report must finish processing and land in the
 * single group that either instance reports.
 */
#include <thread>

#include "api_fixture.h"

namespace collector::test {
namespace {

using nlohmann::json;
using ApiInstances = ApiTest;

// Two collectors behind one load balancer: one database, one data folder.
TEST_P(ApiInstances, TwoInstancesKeepEveryReportOnce) {
  if (!postgres()) GTEST_SKIP() << "an SQLite database belongs to one collector";
  auto a = Start();
  auto b = Start();
  const int kReports = 24;
  std::vector<std::string> ids(kReports);
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t)
    senders.emplace_back([&, t] {
      // Thread t takes indexes t, t+4, t+8 and so on, so each slot of ids is written by one thread
      // only.
      for (int i = t; i < kReports; i += 4) {
        auto client = (i % 2 ? a : b)->Client();
        int status = 0;
        ids[i] = PostJson(client, "/api/minidump", CrashUpload("g-" + std::to_string(i)), status)["id"];
        // A resend of the same report to the other instance.
        auto other = (i % 2 ? b : a)->Client();
        std::string again = PostJson(other, "/api/minidump", CrashUpload("g-" + std::to_string(i)), status)["id"];
        EXPECT_EQ(again, ids[i]);
      }
    });
  for (auto& t : senders) t.join();

  EXPECT_EQ(a->storage().CountReports(), kReports);
  for (const auto& id : ids) EXPECT_EQ(a->WaitProcessed(id)["state"], "done") << id;
  json groups = json::parse(b->Client().Get("/api/groups")->body)["groups"];
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]["count"], kReports);
}

COLLECTOR_ON_EACH_DATABASE(ApiInstances);

}  // namespace
}  // namespace collector::test
