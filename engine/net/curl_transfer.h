#pragma once
// One HTTP transfer on the network thread: curl's easy handle set up from an HttpRequest,
// and the response it builds as header lines and body bytes arrive.
//
// Made on the network thread by CurlTransport's job, owned by CurlMulti while it runs, and
// destroyed there (which closes the download file and frees the easy handle). The two
// functions it is given run on the network thread and carry nothing of the main thread's.
#include "engine/net/http_client.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace engine {

class CurlTransfer {
 public:
  using DoneFn = std::function<void(HttpResponse)>;
  using ProgressFn = std::function<void(std::int64_t, std::int64_t)>;

  // progress may be empty: then no progress is reported.
  CurlTransfer(std::uint64_t id, HttpRequest request, DoneFn done, ProgressFn progress);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // Checks the request and sets up the easy handle. False when it cannot start; complete()
  // then reports why.
  bool prepare();
  // Marks the transfer as one that could not start; complete() then reports it.
  void fail_start(HttpFailure failure, int number, std::string text);
  // Takes curl's result into the response (unless it failed to start) and hands it on. Once.
  void complete(CURLcode result);

  std::uint64_t id() const { return _id; }
  CURL* easy() const { return _easy; }

  // Header lines are accepted only without line breaks and with a non-empty name.
  static bool header_line_ok(const std::string& line);
  static bool method_ok(const std::string& method);

 private:
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
  void report_progress(bool final_report);

  std::uint64_t _id = 0;
  HttpRequest _request;
  DoneFn _done;
  ProgressFn _progress;
  HttpResponse _response;
  CURL* _easy = nullptr;
  curl_slist* _header_list = nullptr;
  std::FILE* _file = nullptr;
  bool _start_failed = false;
  bool _file_failed = false;
  bool _body_too_big = false;
  int _file_errno = 0;
  std::int64_t _reported_bytes = -1;
  std::chrono::steady_clock::time_point _reported_at{};
  char _error_buffer[CURL_ERROR_SIZE] = {};
};

}  // namespace engine
