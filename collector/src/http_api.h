#pragma once

#include <httplib.h>

#include "brennic_intake.h"
#include "report_intake.h"
#include "report_views.h"
#include "reprocess.h"
#include "settings.h"
#include "symbol_intake.h"

namespace collector {

// Routes and status mapping only: the services do the work.
class HttpApi {
 public:
  HttpApi(const Settings& settings, ReportIntake& reports, BrennicIntake& brennic, ReportViews& views);

  // The symbol upload and reprocessing routes, registered when these are given.
  void ServeSymbols(SymbolIntake& symbols, Reprocessing& reprocessing) {
    symbols_ = &symbols;
    reprocessing_ = &reprocessing;
  }

  void Register(httplib::Server& server);

 private:
  bool Authorized(const httplib::Request& request) const;
  httplib::Server::HandlerResponse Gate(const httplib::Request& request, httplib::Response& response);
  void Submit(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader,
              const std::function<ServiceResult(const Upload&)>& service);

  const Settings& settings_;
  ReportIntake& reports_;
  BrennicIntake& brennic_;
  ReportViews& views_;
  SymbolIntake* symbols_ = nullptr;        // weak
  Reprocessing* reprocessing_ = nullptr;  // weak
};

}  // namespace collector
