/*
 * Runs one HTTP request on a curl easy handle and delivers the outcome as an HttpResponse through
 * a callback. prepare() must succeed before the handle goes to the multi handle; curl then feeds
 * on_header and on_body, which fill the shared _response. A callback that has to stop the transfer
 * records why in a flag and returns a short count, and complete() turns that flag, or else curl's
 * result code, into the reported failure. A start that fails goes through fail_start() followed by
 * complete(), so both paths end in the same callback.
 */
#include "engine/net/curl_transfer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

namespace engine {
namespace {

// Shortest time between two progress reports while the body is arriving; the final report ignores
// it.
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(50);

// strchr also matches the terminating zero of its list, so a zero byte has to be ruled out
// separately or it would count as a token character.
bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool is_token(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_token_char); }

// The result is a view into the caller's storage, so it is valid only as long as that text is.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Folds ASCII letters only and ignores the locale, so "Expect" and "EXPECT" match on every system.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

long to_curl_ms(double seconds) {
  if (!(seconds > 0)) return 0;  // none
  const double ms = seconds * 1000.0;
  if (ms >= static_cast<double>(LONG_MAX)) return LONG_MAX;
  return std::max(1L, static_cast<long>(ms));
}

// Groups curl's codes into the coarser HttpFailure kinds; a code not listed, such as too many
// redirects, becomes other. complete() still passes on the exact number.
HttpFailure classify(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return HttpFailure::none;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpFailure::resolve;
    case CURLE_COULDNT_CONNECT:
      return HttpFailure::connect;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFailure::timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
      return HttpFailure::tls;
    default:
      return HttpFailure::other;
  }
}

}  // namespace

CurlTransfer::CurlTransfer(std::uint64_t id, HttpRequest request, DoneFn done, ProgressFn progress)
    : _id(id), _request(std::move(request)), _done(std::move(done)), _progress(std::move(progress)) {
  // The request's own progress function belongs to the main thread and never comes here.
  _request.on_progress = nullptr;
}

// The easy handle goes first because it still refers to the header list. It must already be out of
// the multi handle, which CurlMulti sees to before it drops a transfer. The file is still open
// here only when complete() did not close it, as after a cancel.
CurlTransfer::~CurlTransfer() {
  if (_easy) curl_easy_cleanup(_easy);
  if (_header_list) curl_slist_free_all(_header_list);
  if (_file) std::fclose(_file);
}

// A line break inside the line would split it into further headers on the wire, and a zero byte
// would cut the C string short. "X-A: 1" passes; "X A: 1", ": 1" and a line without a colon do
// not.
bool CurlTransfer::header_line_ok(const std::string& line) {
  if (line.find_first_of("\r\n") != std::string::npos || line.find('\0') != std::string::npos) return false;
  const auto colon = line.find(':');
  return colon != std::string::npos && is_token(std::string_view(line).substr(0, colon));
}

bool CurlTransfer::method_ok(const std::string& method) { return is_token(method); }

// Only records the failure. The caller must still call complete() to deliver it, and the flag set
// here makes complete() ignore its result argument and leave the curl handle alone, which may not
// exist yet.
void CurlTransfer::fail_start(HttpFailure failure, int number, std::string text) {
  _start_failed = true;
  _response.failure = failure;
  _response.error_number = number;
  _response.error_text = std::move(text);
}

// Checks the request, then builds the handle, header list and file. On false the reason is already
// in _response, and whatever was created so far is freed by the destructor.
bool CurlTransfer::prepare() {
  if (!method_ok(_request.method)) {
    fail_start(HttpFailure::start_failed, CURLE_BAD_FUNCTION_ARGUMENT, "invalid request method");
    return false;
  }
  for (const auto& line : _request.headers) {
    if (!header_line_ok(line)) {
      fail_start(HttpFailure::start_failed, CURLE_BAD_FUNCTION_ARGUMENT, "invalid request header line");
      return false;
    }
  }

  // This URL handle serves only to check the address before any transfer exists. With flags 0 a
  // scheme is required, so "example.com/a" fails as malformed instead of having a scheme guessed.
  CURLU* url = curl_url();
  if (!url) {
    fail_start(HttpFailure::start_failed, CURLE_OUT_OF_MEMORY, "out of memory");
    return false;
  }
  CURLUcode url_rc = curl_url_set(url, CURLUPART_URL, _request.url.c_str(), 0);
  std::string scheme;
  if (url_rc == CURLUE_OK) {
    char* part = nullptr;
    if (curl_url_get(url, CURLUPART_SCHEME, &part, 0) == CURLUE_OK && part) scheme = part;
    curl_free(part);
  }
  curl_url_cleanup(url);
  if (url_rc != CURLUE_OK) {
    fail_start(HttpFailure::start_failed, CURLE_URL_MALFORMAT, curl_url_strerror(url_rc));
    return false;
  }
  if (scheme != "http" && scheme != "https") {
    fail_start(HttpFailure::start_failed, CURLE_UNSUPPORTED_PROTOCOL, "unsupported URL scheme");
    return false;
  }

  _easy = curl_easy_init();
  if (!_easy) {
    fail_start(HttpFailure::start_failed, CURLE_FAILED_INIT, "cannot create a transfer");
    return false;
  }

  bool expect_given = false;
  for (const auto& line : _request.headers) {
    // The colon is certain to be there because header_line_ok() accepted each line above.
    const auto colon = line.find(':');
    const std::string_view name = std::string_view(line).substr(0, colon);
    const std::string_view value = trim(std::string_view(line).substr(colon + 1));
    if (iequals(name, "expect")) expect_given = true;
    // curl drops a header whose value is empty unless it is written "Name;".
    const std::string wire = value.empty() ? std::string(name) + ";" : line;
    // On failure curl returns null and leaves the old list intact, so _header_list is replaced
    // only after success and the destructor can still free it.
    curl_slist* grown = curl_slist_append(_header_list, wire.c_str());
    if (!grown) {
      fail_start(HttpFailure::start_failed, CURLE_OUT_OF_MEMORY, "out of memory");
      return false;
    }
    _header_list = grown;
  }
  if (!expect_given) {
    // No "Expect: 100-continue" wait before large bodies: servers that ignore it stall us.
    curl_slist* grown = curl_slist_append(_header_list, "Expect:");
    if (grown) _header_list = grown;
  }

  if (!_request.download_path.empty()) {
    // Mode "wb" empties an existing file at once, before any connection is made, so its old
    // content is gone even if the transfer then fails.
    _file = std::fopen(_request.download_path.c_str(), "wb");
    if (!_file) {
      // Saved first, because building the message may change errno.
      const int err = errno;
      fail_start(HttpFailure::file, CURLE_WRITE_ERROR,
                 std::string("cannot open the download file: ") + std::strerror(err));
      return false;
    }
  }

  CURL* e = _easy;
  curl_easy_setopt(e, CURLOPT_URL, _request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirect targets are limited too, since the scheme check above saw only the first URL.
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Keeps curl from using signals for time-outs, which does not suit a process with several
  // threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps a proxy's reply to CONNECT out of on_header, so its headers do not mix with the
  // server's.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // curl writes into this member for as long as the handle lives, and the callbacks get a raw
  // this, so the object must not move.
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, _error_buffer);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlTransfer::on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlTransfer::on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, to_curl_ms(_request.timeout_s));
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, to_curl_ms(_request.connect_timeout_s));
  if (_request.max_redirects > 0) {
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(_request.max_redirects));
  } else {
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  }
  if (_header_list) curl_easy_setopt(e, CURLOPT_HTTPHEADER, _header_list);

  const std::string& m = _request.method;
  // POST, PUT and PATCH count as having a body even when it is empty, so they go out with a length
  // of zero. Any other method takes this path only with a non-empty body; HEAD is tested first and
  // drops it.
  const bool has_body = !_request.body.empty() || m == "POST" || m == "PUT" || m == "PATCH";
  if (m == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (has_body) {
    // curl keeps this pointer without copying, so _request.body must stay unchanged until the
    // transfer ends. The explicit size lets the body contain zero bytes.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, _request.body.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(_request.body.size()));
    // A plain POST lets curl change the method on a 301/302/303 the way browsers do; a
    // custom verb would be repeated on every hop.
    if (m != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
  } else if (m == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
  }
  return true;
}

// curl calls this once per header line, without a terminating zero. Returning anything but the
// full byte count would abort the transfer, so lines that cannot be used are skipped and still
// counted as consumed.
std::size_t CurlTransfer::on_header(char* data, std::size_t size, std::size_t count, void* self_ptr) {
  auto* self = static_cast<CurlTransfer*>(self_ptr);
  const std::size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  HttpResponse& r = self->_response;
  if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
    // A new response begins (a redirect hop, an interim 1xx): only the last one counts.
    r.headers.clear();
    // -1 means no length is known; without the reset, the length of a redirect reply would be
    // reported as the total for the next one.
    r.declared_length = -1;
    return n;
  }
  if (line.empty()) return n;
  // A line starting with a blank continues the previous header: "X-A: one" followed by "  two" is
  // stored as "X-A: one two".
  if (line.front() == ' ' || line.front() == '\t') {
    if (!r.headers.empty()) {
      r.headers.back() += ' ';
      r.headers.back() += trim(line);
    }
    return n;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  const std::string_view name = trim(line.substr(0, colon));
  const std::string_view value = trim(line.substr(colon + 1));
  std::string stored;
  stored.reserve(name.size() + 2 + value.size());
  stored.append(name).append(": ").append(value);
  r.headers.push_back(std::move(stored));
  if (iequals(name, "content-length")) {
    std::int64_t length = 0;
    bool ok = !value.empty() && value.size() <= 18;
    for (char c : value) {
      if (c < '0' || c > '9') {
        ok = false;
        break;
      }
      length = length * 10 + (c - '0');
    }
    r.declared_length = ok ? length : -1;
  }
  return n;
}

// Returning 0 for a non-empty chunk makes curl stop with a write error, so the real cause is left
// in a flag for complete() to find.
std::size_t CurlTransfer::on_body(char* data, std::size_t size, std::size_t count, void* self_ptr) {
  auto* self = static_cast<CurlTransfer*>(self_ptr);
  const std::size_t n = size * count;
  if (self->_file) {
    if (std::fwrite(data, 1, n, self->_file) != n) {
      self->_file_failed = true;
      self->_file_errno = errno;
      return 0;
    }
  } else {
    // A negative limit counts as 0. With a limit of 100 and 90 bytes held, a chunk of 10 fits and
    // one of 11 ends the transfer; nothing of the refused chunk is kept. Downloads to a file are
    // not subject to this limit.
    const auto limit = static_cast<std::uint64_t>(std::max<std::int64_t>(self->_request.max_body_bytes, 0));
    if (self->_response.body.size() + n > limit) {
      self->_body_too_big = true;
      return 0;
    }
    self->_response.body.append(data, n);
  }
  self->_response.received_bytes += static_cast<std::int64_t>(n);
  self->report_progress(false);
  return n;
}

void CurlTransfer::report_progress(bool final_report) {
  if (!_progress) return;
  const auto now = std::chrono::steady_clock::now();
  // Even the final report is skipped when the count has not changed since the last one, so the
  // same total is not reported twice in a row.
  if (_response.received_bytes == _reported_bytes) return;
  // A negative _reported_bytes means nothing was reported yet, so that report does not wait for
  // the interval.
  if (!final_report && _reported_bytes >= 0 && now - _reported_at < PROGRESS_INTERVAL) return;
  _reported_at = now;
  _reported_bytes = _response.received_bytes;
  _progress(_response.received_bytes, _response.declared_length);
}

void CurlTransfer::complete(CURLcode result) {
  if (!_start_failed) {
    if (_file) {
      // fclose writes out buffered data and can be the first call to notice a full disk, so its
      // result counts as a write failure. An earlier failure keeps its own errno. Closing here
      // also means the file is complete before the done callback runs, and clearing the pointer
      // stops the destructor from closing it again.
      if (std::fclose(_file) != 0 && !_file_failed) {
        _file_failed = true;
        _file_errno = errno;
      }
      _file = nullptr;
    }
    long status = 0;
    curl_easy_getinfo(_easy, CURLINFO_RESPONSE_CODE, &status);
    _response.code = static_cast<int>(status);
    char* effective = nullptr;
    if (curl_easy_getinfo(_easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
      _response.effective_url = effective;
    }
    // The flags come before curl's code, which would show just a general write error for both
    // cases.
    if (_file_failed) {
      _response.failure = HttpFailure::file;
      // curl may report success when only the closing fclose failed, so a write error number is
      // put in its place.
      _response.error_number = result != CURLE_OK ? static_cast<int>(result) : CURLE_WRITE_ERROR;
      _response.error_text = std::string("cannot write the download file: ") + std::strerror(_file_errno);
    } else if (_body_too_big) {
      _response.failure = HttpFailure::other;
      _response.error_number = CURLE_FILESIZE_EXCEEDED;
      _response.error_text = "the response body is too large";
    } else {
      _response.failure = classify(result);
      if (_response.failure != HttpFailure::none) {
        _response.error_number = static_cast<int>(result);
        // curl does not fill the buffer for every error; its general text for the code is the
        // fallback.
        _response.error_text = _error_buffer[0] ? _error_buffer : curl_easy_strerror(result);
      }
    }
    report_progress(true);
  }
  if (_done) {
    // The callback is moved out before it is called, so a second complete() cannot deliver again.
    // _response is moved away as well and must not be read afterwards.
    auto done = std::move(_done);
    _done = nullptr;
    done(std::move(_response));
  }
}

}  // namespace engine
