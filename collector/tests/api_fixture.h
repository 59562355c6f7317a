/*
 * Parameterized base for API tests. Each test gets its own TempDir, and for "postgres" a fresh
 * database URL is set in SetUp before Start launches a collector with those settings.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pg_cluster.h"
#include "running_collector.h"
#include "test_support.h"

namespace collector::test {

// Every API case runs once per database: the parameter names it.
class ApiTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgres") {
      std::string why;
      url_ = FreshPostgresDatabase(why);
      // A missing cluster skips the test only when the reason mentions root or a missing install,
      // and fails it otherwise.
      if (url_.empty()) {
        if (why.find("needs root") != std::string::npos || why.find("not installed") != std::string::npos)
          GTEST_SKIP() << why;
        FAIL() << "no PostgreSQL cluster: " << why;
      }
    }
  }

  // For "sqlite", url_ stays empty.
  Settings MakeSettings() const { return TestSettings(data_.path(), url_); }
  std::unique_ptr<RunningCollector> Start(Settings settings) {
    return std::make_unique<RunningCollector>(std::move(settings));
  }
  std::unique_ptr<RunningCollector> Start() { return Start(MakeSettings()); }
  const std::string& data_dir() const { return data_.path(); }
  bool postgres() const { return GetParam() == "postgres"; }

 private:
  TempDir data_;
  std::string url_;
};

// Instantiates the suite twice, with parameters "sqlite" and "postgres".
#define COLLECTOR_ON_EACH_DATABASE(suite)                                              \
  INSTANTIATE_TEST_SUITE_P(Sqlite, suite, ::testing::Values(std::string("sqlite"))); \
  INSTANTIATE_TEST_SUITE_P(Postgres, suite, ::testing::Values(std::string("postgres")))

}  // namespace collector::test
