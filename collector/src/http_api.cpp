/*
 * Maps HTTP requests onto the collector's services, and their results onto status codes and JSON
 * bodies. A pre-routing gate checks the token and declared size of each POST under /api/ before
 * any body is read. Submissions then stream their multipart body through ReadMultipart and hand
 * the Upload to a service, whose Outcome becomes 200, 400 or 503. Read routes run their service
 * calls inside Guarded, so an exception becomes a 503. Symbol upload and reprocess routes exist
 * only if ServeSymbols was called before Register.
 */
#include "http_api.h"

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "dashboard/dashboard.h"
#include "log_line.h"
#include "multipart_reader.h"

namespace collector {
namespace {

using nlohmann::json;

void Reply(httplib::Response& response, int status, const json& body) {
  response.status = status;
  // Invalid UTF-8 in report data is replaced rather than thrown on, so a bad string cannot turn a
  // reply into an exception.
  response.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n", "application/json");
}

void Error(httplib::Response& response, int status, const std::string& message) {
  Reply(response, status, {{"error", message}});
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;  // compares every byte: no early exit that times the token
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

bool IsSubmission(const httplib::Request& request) {
  // Every POST changes what the collector holds: each one needs the token.
  return request.method == "POST" && request.path.rfind("/api/", 0) == 0;
}

// Read endpoints: a failing database answers 503 like a failing submission.
template <typename F>
void Guarded(httplib::Response& response, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Error(response, 503, e.what());
  }
}

}  // namespace

HttpApi::HttpApi(const Settings& settings, ReportIntake& reports, BrennicIntake& brennic, ReportViews& views)
    : settings_(settings), reports_(reports), brennic_(brennic), views_(views) {}

bool HttpApi::Authorized(const httplib::Request& request) const {
  // An empty configured token turns the check off for every submission.
  if (settings_.token.empty()) return true;
  // The token may come as a request parameter or as an "Authorization: Bearer" header, and a match
  // in either is enough.
  if (request.has_param("token") && SameText(request.get_param_value("token"), settings_.token)) return true;
  std::string header = request.get_header_value("Authorization");
  const std::string bearer = "Bearer ";
  return header.rfind(bearer, 0) == 0 && SameText(header.substr(bearer.size()), settings_.token);
}

// Runs before the body is read, so a refused upload costs no transfer.
httplib::Server::HandlerResponse HttpApi::Gate(const httplib::Request& request, httplib::Response& response) {
  // Requests that are not POSTs under /api/ pass straight on to routing.
  if (!IsSubmission(request)) return httplib::Server::HandlerResponse::Unhandled;
  if (!Authorized(request)) {
    Error(response, 401, "missing or wrong token");
  } else if (std::strtoull(request.get_header_value("Content-Length").c_str(), nullptr, 10) >
             settings_.max_upload_bytes) {
    // Reached when the declared Content-Length exceeds the limit. A missing or non-numeric header
    // parses as 0 and falls through, which leaves the size check to ReadMultipart.
    Error(response, 413, "upload larger than " + std::to_string(settings_.max_upload_bytes) + " bytes");
  } else {
    return httplib::Server::HandlerResponse::Unhandled;
  }
  // The body stays unread: the connection ends with this answer (one request each).
  return httplib::Server::HandlerResponse::Handled;
}

void HttpApi::Submit(const httplib::Request& request, httplib::Response& response,
                     const httplib::ContentReader& reader,
                     const std::function<ServiceResult(const Upload&)>& service) {
  Upload upload;
  // The body is read through the streaming reader with the same byte limit plus a deadline, and
  // each failing status maps to its own 4xx code.
  switch (ReadMultipart(request, reader, {settings_.max_upload_bytes, settings_.body_deadline}, upload)) {
    case BodyStatus::kOk: break;
    case BodyStatus::kNotMultipart: return Error(response, 400, "expected multipart/form-data");
    case BodyStatus::kMalformed: return Error(response, 400, "malformed multipart body");
    case BodyStatus::kTooLarge:
      return Error(response, 413, "upload larger than " + std::to_string(settings_.max_upload_bytes) + " bytes");
    case BodyStatus::kTooSlow: return Error(response, 408, "body not received in time");
  }
  ServiceResult result = service(upload);
  switch (result.outcome) {
    case Outcome::kStored:
    // A duplicate is answered exactly like a newly stored upload, so a retried upload still gets
    // 200 and an id.
    case Outcome::kDuplicate: return Reply(response, 200, {{"id", result.id}});
    case Outcome::kBadRequest: return Error(response, 400, result.message);
    case Outcome::kUnavailable:
      // Only storage failures are logged here; client errors show up through the status in the
      // access log.
      LogLine("storage: " + result.message);
      return Error(response, 503, result.message);
  }
}

void HttpApi::Register(httplib::Server& server) {
  server.set_pre_routing_handler([this](const auto& req, auto& res) { return Gate(req, res); });
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // Fills in a JSON body only for errors that have none yet, so messages already set by Error
    // are kept.
    if (res.body.empty()) Error(res, res.status, "request refused with status " + std::to_string(res.status));
  });
  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    // Each access-log line holds the remote address, method, path, status and body size in bytes.
    LogLine(req.remote_addr + " " + req.method + " " + req.path + " " + std::to_string(res.status) + " " +
            std::to_string(res.body.size()));
  });

  server.Post("/api/minidump", [this](const auto& req, auto& res, const httplib::ContentReader& reader) {
    // Both upload routes share Submit and differ only in which service receives the Upload.
    Submit(req, res, reader, [this](const Upload& u) { return reports_.Submit(u); });
  });
  server.Post("/api/brennic", [this](const auto& req, auto& res, const httplib::ContentReader& reader) {
    Submit(req, res, reader, [this](const Upload& u) { return brennic_.Submit(u); });
  });

  // This is checked when Register runs, so ServeSymbols must come first or these routes are never
  // added.
  if (symbols_ && reprocessing_) {
    server.Post("/api/symbols", [this](const auto& req, auto& res, const httplib::ContentReader& reader) {
      Submit(req, res, reader, [this](const Upload& u) { return symbols_->Submit(u); });
    });
    // Ids are 32 lowercase hex digits, the form NewId produces. Any other path does not match this
    // route.
    server.Post(R"(/api/reports/([0-9a-f]{32})/reprocess)", [this](const httplib::Request& req, httplib::Response& res) {
      Guarded(res, [&] {
        // 202 means the report is only queued as pending. false from Report means the id is
        // unknown.
        reprocessing_->Report(req.matches[1]) ? Reply(res, 202, {{"id", req.matches[1]}, {"state", "pending"}})
                                              : Error(res, 404, "no such report");
      });
    });
    server.Post("/api/reprocess", [this](const httplib::Request& req, httplib::Response& res) {
      if (!req.has_param("module")) return Error(res, 400, "name the module: /api/reprocess?module=NAME");
      // Replies with whatever Module returns, under the key "queued".
      Guarded(res, [&] { Reply(res, 202, {{"queued", reprocessing_->Module(req.get_param_value("module"))}}); });
    });
  }

  server.Get("/healthz", [](const auto&, auto& res) { Reply(res, 200, {{"status", "ok"}}); });
  server.Get(R"(/api/reports/([0-9a-f]{32}))", [this](const httplib::Request& req, httplib::Response& res) {
    Guarded(res, [&] {
      auto report = views_.Report(req.matches[1]);
      report ? Reply(res, 200, *report) : Error(res, 404, "no such report");
    });
  });
  // The file name pattern admits only the characters SafeFileName keeps, so no slash can reach
  // ReportFilePath through this route.
  server.Get(R"(/api/reports/([0-9a-f]{32})/files/([A-Za-z0-9._-]+))",
             [this](const httplib::Request& req, httplib::Response& res) {
               Guarded(res, [&] {
                 auto path = views_.ReportFilePath(req.matches[1], req.matches[2]);
                 // A missing path, or anything other than a regular file such as a directory, is
                 // answered with 404.
                 if (!path || !std::filesystem::is_regular_file(*path)) return Error(res, 404, "no such file");
                 std::string content;
                 httplib::detail::read_file(*path, content);
                 // Served as a download, never rendered: the bytes are the client's.
                 res.set_header("X-Content-Type-Options", "nosniff");
                 res.set_header("Content-Disposition", "attachment");
                 res.set_content(content, "application/octet-stream");
               });
             });
  server.Get("/api/groups", [this](const auto&, auto& res) {
    Guarded(res, [&] { Reply(res, 200, views_.Groups()); });
  });
  // (.+) lets the group key contain slashes, and it is passed on as matched.
  server.Get(R"(/api/groups/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    Guarded(res, [&] { Reply(res, 200, views_.GroupReports(req.matches[1])); });
  });
  server.Get("/api/brennic", [this](const httplib::Request& req, httplib::Response& res) {
    // When the client parameter is absent, get_param_value yields an empty string, and that goes
    // to Brennic unchanged.
    Guarded(res, [&] { Reply(res, 200, views_.Brennic(req.get_param_value("client"))); });
  });

  // The dashboard pages take no token, since Gate only covers POSTs.
  server.Get("/", [this](const auto& req, auto& res) { dashboard::ServeGroupsPage(views_, req, res); });
  server.Get(R"(/reports/([0-9a-f]{32}))", [this](const auto& req, auto& res) {
    dashboard::ServeReportPage(views_, req, res);
  });
  server.Get("/brennic", [this](const auto& req, auto& res) { dashboard::ServeBrennicPage(views_, req, res); });
}

}  // namespace collector
