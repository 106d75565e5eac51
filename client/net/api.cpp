/*
 * Carries the client's HTTP traffic: requests with a cookie jar, the website login, and downloads
 * kept as bytes, pictures and textures. A typical call makes a promise, spawns a coroutine owned
 * by the node and returns the future; Settle gives that future a value even if the node goes away
 * first. _run_request follows redirects itself, so cookies are chosen anew for each hop. Textures
 * build on pictures and pictures on fetch(), with finished results and running work held in
 * separate maps at each level. The server address, user agent and cache folder are set on entering
 * the tree.
 */
#include "client/net/api.h"

#include "client/patch.h"

#include "engine/core/command_line.h"
#include "engine/core/env.h"
#include "engine/core/main_queue.h"
#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/core/worker_pool.h"
#include "engine/platform/crypto.h"
#include "engine/platform/files.h"
#include "engine/platform/json_reader.h"
#include "engine/platform/url.h"
#include "engine/platform/user_dir.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <span>

namespace nadrel {
namespace {

constexpr std::string_view CANCELLED_TEXT = "Request cancelled.";

std::string lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, which a plain char above 127 can be, hence the cast
  // through unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so replacing "&amp;" by "&" cannot loop on its
  // own output. `from` must not be empty.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

// A URL taken apart as far as the cookie rule and redirects need it.
struct UrlParts {
  std::string scheme;  // lower case: "http" or "https"
  std::string host;    // lower case, brackets kept for IPv6
  int port = 0;
  std::string path;  // from the first "/" on, query included; "/" when none
  // While this is false the other fields may be half filled, so test it before reading them.
  bool valid = false;
};

UrlParts parse_url(std::string_view url) {
  UrlParts p;
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return p;
  p.scheme = lower(url.substr(0, sep));
  if (p.scheme != "http" && p.scheme != "https") return p;
  std::string_view rest = url.substr(sep + 3);
  // A backslash ends the authority just as a slash does, so an "@" behind it has no say in which
  // host is taken.
  const std::size_t end = rest.find_first_of("/?#\\");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  // "user:pass@host": the host is what follows the last "@".
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  // An IPv6 host contains colons itself, so its port is looked for only behind the closing
  // bracket.
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return p;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return p;
      port = after.substr(1);
    }
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return p;
  p.host = lower(host);
  // No port, or a bare colon after the host, means the scheme's default. An address with ":443"
  // and one without it therefore end up equal under https.
  if (port.empty()) {
    p.port = p.scheme == "https" ? 443 : 80;
  } else {
    // Five digits at most keep stoi from overflowing; what still passes, such as 70000, falls to
    // the range test below.
    if (port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return p;
    p.port = std::stoi(std::string(port));
    if (p.port <= 0 || p.port > 65535) return p;
  }
  // The path starts with "/" in every valid result: an empty tail gives "/", and "?a=1" gives
  // "/?a=1". resolve_location relies on this when it looks for the last slash.
  p.path = tail.empty() || tail.front() != '/' ? "/" + std::string(tail) : std::string(tail);
  p.valid = true;
  return p;
}

// Where a Location header sends a request that went to `from`; "" when it leads nowhere we follow.
std::string resolve_location(const std::string& from, std::string_view location) {
  location = trim(location);
  if (location.empty()) return {};
  const UrlParts base = parse_url(from);
  if (!base.valid) return {};
  if (location.find("://") != std::string_view::npos) {
    return parse_url(location).valid ? std::string(location) : std::string{};
  }
  const bool default_port = base.port == (base.scheme == "https" ? 443 : 80);
  const std::string root = default_port ? fmt::format("{}://{}", base.scheme, base.host)
                                        : fmt::format("{}://{}:{}", base.scheme, base.host, base.port);
  // A location starting with two slashes names a new host but keeps the scheme of the request
  // before it.
  if (location.starts_with("//")) {
    std::string absolute = base.scheme + ":" + std::string(location);
    return parse_url(absolute).valid ? absolute : std::string{};
  }
  if (location.front() == '/') return root + std::string(location);
  // From "/a/b?x=1", the location "c" drops the query and the last segment and gives "/a/c", while
  // "?y=2" keeps the segment and gives "/a/b?y=2".
  std::string dir = base.path.substr(0, base.path.find_first_of("?#"));
  dir = dir.substr(0, dir.rfind('/') + 1);
  if (location.front() == '?') dir = base.path.substr(0, base.path.find_first_of("?#"));
  return root + dir + std::string(location);
}

bool is_redirect(int code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

// Describes transport failures only. An HTTP error status such as 500 is an answer, so it leaves
// the text empty and callers must look at the code.
std::string failure_text(const engine::HttpResponse& r) {
  using engine::HttpFailure;
  switch (r.failure) {
    case HttpFailure::none:
      return {};
    case HttpFailure::start_failed:
      return fmt::format("request failed ({})", r.error_number);
    case HttpFailure::resolve:
    case HttpFailure::connect:
      return "Can't reach the server.";
    case HttpFailure::timeout:
      return "The server took too long to answer.";
    case HttpFailure::tls:
      return "Secure connection failed.";
    case HttpFailure::file:
    case HttpFailure::other:
      break;
  }
  return fmt::format("Network error ({}).", r.error_number);
}

RequestResult result_of(engine::HttpResponse r) {
  RequestResult out;
  out.code = r.code;
  out.error = failure_text(r);
  if (r.failure != engine::HttpFailure::none) {
    // A broken transfer's partial bytes are never handed on as if they were the answer.
    out.headers = std::move(r.headers);
    return out;
  }
  // A redirect that was not followed also counts as ok, so a caller that cares has to check the
  // code. A 404 is not ok, yet its body and text are filled in below.
  out.ok = r.code >= 200 && r.code < 400;
  out.headers = std::move(r.headers);
  out.body = std::move(r.body);
  const std::string type = lower(Api::header_value(out.headers, "content-type"));
  const bool json = type.find("json") != std::string::npos;
  const bool textual = type.empty() || type.starts_with("text/") || json ||
                       type.find("javascript") != std::string::npos || type.find("xml") != std::string::npos;
  // An answer without a content type is treated as text; for other types, such as images, the
  // bytes are in body alone.
  if (textual) out.text = out.body;
  if (json) {
    // JSON that does not parse leaves the json field as it was made and does not change ok.
    if (auto parsed = engine::json_read(out.text)) out.json = std::move(*parsed);
  }
  return out;
}

// A code of 0 says that no HTTP answer came; login_result_of uses it to pass the error text on
// instead of reading a page.
RequestResult failed(std::string error, int code = 0) {
  RequestResult r;
  r.code = code;
  r.error = std::move(error);
  return r;
}

// Settles a promise once: with the value given to set(), or, when the task holding it is dropped
// before that (its owner died), with a fallback on the next drain of the main queue, so whoever
// awaits the Future gets a failure value instead of a broken promise.
template <class T>
class Settle {
 public:
  Settle(engine::Promise<T> promise, T fallback)
      : _promise(std::move(promise)), _fallback(std::move(fallback)) {}
  // A copy would have its own destructor and could settle the same promise a second time.
  Settle(const Settle&) = delete;
  Settle& operator=(const Settle&) = delete;
  ~Settle() {
    if (_promise.is_set()) return;
    // The job holds its own promise and fallback because this object is gone by the time the queue
    // runs it.
    engine::post_to_main([p = _promise, v = std::move(_fallback)]() mutable { p.set_value(std::move(v)); });
  }
  void set(T value) { _promise.set_value(std::move(value)); }

 private:
  engine::Promise<T> _promise;
  T _fallback;
};

// Lets a cache hit be awaited in the same way as a download.
template <class T>
engine::Future<T> ready_future(T value) {
  engine::Promise<T> p;
  p.set_value(std::move(value));
  return p.get_future();
}

std::string form_body(const engine::Json& body) {
  std::string out;
  // Anything but an object gives an empty body, as form fields need names.
  if (!body.is_object()) return out;
  for (auto it = body.begin(); it != body.end(); ++it) {
    if (!out.empty()) out += '&';
    // Strings are taken raw because a JSON dump would put quotes around them; other values use
    // their JSON form, so 5 becomes "5" and true becomes "true".
    const std::string value =
        it.value().is_string() ? it.value().get<std::string>() : engine::json_dump(it.value());
    out += engine::percent_encode_form(it.key());
    out += '=';
    out += engine::percent_encode_form(value);
  }
  return out;
}

std::string url_extension(std::string_view url) {
  // "/music/title_theme.ogg?v=1" gives "ogg". Cutting at the last slash first keeps a dot in a
  // folder name, as in "/v1.2/data", from being taken for an extension.
  std::string_view path = url.substr(0, url.find_first_of("?#"));
  if (const std::size_t slash = path.rfind('/'); slash != std::string_view::npos)
    path.remove_prefix(slash + 1);
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string_view ext = path.substr(dot + 1);
  // The extension lands in a file name: only plain letters and digits go there.
  if (ext.size() > 16 || !std::all_of(ext.begin(), ext.end(),
                                      [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
    return {};
  return std::string(ext);
}

}  // namespace

// ---- cookie jar ----

void Api::CookieJar::set(std::string name, std::string value) {
  // Names stay unique: a known cookie gets its new value in place and keeps its position in the
  // header. Names are compared with case.
  for (auto& [n, v] : _entries) {
    if (n == name) {
      v = std::move(value);
      return;
    }
  }
  _entries.emplace_back(std::move(name), std::move(value));
}

bool Api::CookieJar::remove(std::string_view name) {
  return std::erase_if(_entries, [&](const auto& e) { return e.first == name; }) > 0;
}

std::optional<std::string> Api::CookieJar::get(std::string_view name) const {
  for (const auto& [n, v] : _entries) {
    if (n == name) return v;
  }
  return std::nullopt;
}

// ---- service ----

Api::Api() : engine::Node("Api") {}

Api::~Api() {
  // The test keeps an instance that goes away late from clearing the pointer of another that has
  // entered the tree since.
  if (_inst == this) _inst = nullptr;
}

Api* Api::inst() { return _inst; }

void Api::_enter_tree() {
  _inst = this;
  auto take_server = [this](const std::vector<std::string>& args) {
    for (const std::string& a : args) {
      // 9 is the length of "--server=".
      if (a.starts_with("--server=")) base = a.substr(9);
    }
  };
  // The last source that names a server wins: the user arguments, then the full command line, then
  // a non-empty NADREL_SERVER.
  take_server(engine::CommandLine::user_args());
  take_server(engine::CommandLine::all_args());
  if (auto env = engine::env_get("NADREL_SERVER"); env && !env->empty()) base = *env;
  while (!base.empty() && base.back() == '/') base.pop_back();
  USER_AGENT = user_agent_for(_packaged_build());
  CACHE_DIR = engine::user_data_dir() / "cache";
  engine::files::make_dirs(CACHE_DIR);
}

void Api::_exit_tree() {
  if (_inst == this) _inst = nullptr;
}

std::int64_t Api::_packaged_build() {
  // Without a Patch node the number is read from the build file directly, so the user agent does
  // not depend on that node being there.
  if (Patch* patch = Patch::inst()) return patch->apk_build();
  return Patch::read_build(Patch::build_file());
}

std::string Api::user_agent_for(std::int64_t build) {
  return fmt::format("NadrelClient/{} (NadrelEngine; Linux)", build);
}

// Two cookies a and b come out as "a=1; b=2", in the order they were first set. The values are
// written as they were received, without encoding.
std::string Api::cookie_header() const {
  std::string out;
  for (const auto& [name, value] : cookies.entries()) {
    if (!out.empty()) out += "; ";
    out += name;
    out += '=';
    out += value;
  }
  return out;
}

std::string Api::header_value(const std::vector<std::string>& headers, std::string_view name) {
  // Lines look like "Name: value" and the name is passed without its colon. The first match wins,
  // and a missing header gives the same empty string as an empty one.
  const std::string prefix = std::string(name) + ":";
  for (const std::string& line : headers) {
    if (starts_with_nocase(line, prefix))
      return std::string(trim(std::string_view(line).substr(prefix.size())));
  }
  return {};
}

std::string Api::origin_of(std::string_view url) {
  const UrlParts p = parse_url(url);
  if (!p.valid) return {};
  // The port is written out even when it is the default, so two origins can be compared as plain
  // strings.
  return fmt::format("{}://{}:{}", p.scheme, p.host, p.port);
}

std::string Api::absolute_url(std::string_view path) const {
  // `scheme` must be in lower case, since only the letters of the path are lowered for the
  // comparison.
  auto has_scheme = [&](std::string_view scheme) {
    if (path.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(path[i])) != scheme[i]) return false;
    return true;
  };
  // Full addresses come back unchanged, so running a finished cache key through this function
  // again is harmless. The fetch functions do that when they call one another.
  if (has_scheme("http://") || has_scheme("https://")) return std::string(path);
  std::string_view rest = path;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  std::string_view origin = base;
  while (!origin.empty() && origin.back() == '/') origin.remove_suffix(1);
  // Both ends were stripped of slashes, so "a", "/a" and "//a" all give the same address with a
  // single slash between.
  std::string url(origin);
  url += '/';
  url += rest;
  return url;
}

double Api::_now_s() const {
  // The two clocks need not share a starting point, so use the result for differences only.
  if (engine::SceneTree* tree = get_tree()) return double(tree->clock().monotonic_ms()) / 1000.0;
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool Api::_is_own(const std::string& url) const {
  const std::string own = origin_of(base);
  // Scheme, host and port must all match, so the same host over http and https counts as two
  // servers. A base that cannot be parsed owns no address at all.
  return !own.empty() && origin_of(url) == own;
}

// ---- requests ----

engine::Future<RequestResult> Api::request(std::string method, std::string path, engine::Json body,
                                           BodyEncoding encoding, Redirects redirects, double timeout_s) {
  std::string text;
  std::string type;
  // A null body sends neither a body nor a content type, whereas an empty object still sends "{}"
  // in the JSON encoding.
  if (!body.is_null()) {
    if (encoding == BodyEncoding::form) {
      text = form_body(body);
      type = "application/x-www-form-urlencoded";
    } else {
      text = engine::json_dump(body);
      type = "application/json";
    }
  }
  engine::Promise<RequestResult> promise;
  auto future = promise.get_future();
  // The address is made absolute here, before the task starts, so a later change of base does not
  // redirect a request already under way.
  engine::spawn(this, _run_request(std::move(promise), std::move(method), absolute_url(path), std::move(text),
                                   std::move(type), redirects, timeout_s));
  return future;
}

engine::Future<RequestResult> Api::get_json(std::string path) { return request("GET", std::move(path)); }

engine::Future<RequestResult> Api::post_json(std::string path, engine::Json body) {
  return request("POST", std::move(path), std::move(body));
}

engine::Future<engine::HttpResponse> Api::_start_hop(engine::HttpRequest request) {
  engine::Promise<engine::HttpResponse> promise;
  auto future = promise.get_future();
  const std::uint64_t id = ++_next_transfer;
  // Shared with the callback, which may run before start() has returned.
  auto done = std::make_shared<bool>(false);
  engine::Weak<Api> self(this);
  engine::HttpHandle handle = engine::http_transport().start(
      std::move(request), [promise, self, id, done](engine::HttpResponse r) mutable {
        *done = true;
        // The callback can come after the node is gone; the transfer table is then skipped, but
        // the promise is still settled.
        if (Api* api = self.get()) {
          if (auto it = api->_transfers.find(id); it != api->_transfers.end()) {
            it->second.detach();
            api->_transfers.erase(it);
          }
        }
        promise.set_value(std::move(r));
      });
  // If the callback has already run, nothing would remove the entry again, so the handle is stored
  // only for a transfer still running.
  if (!*done) _transfers.emplace(id, std::move(handle));
  return future;
}

engine::Task<void> Api::_run_request(engine::Promise<RequestResult> promise, std::string method,
                                     std::string url, std::string body, std::string content_type,
                                     Redirects redirects, double timeout_s) {
  Settle<RequestResult> settle(std::move(promise), failed(std::string(CANCELLED_TEXT)));
  // One deadline covers all hops: with a timeout of 30 s, a first hop that took 12 s leaves 18 s
  // for the next.
  const double deadline = _now_s() + timeout_s;
  for (int hops = 0;; ++hops) {
    engine::HttpRequest req;
    req.method = method;
    req.url = url;
    req.headers.push_back("User-Agent: " + USER_AGENT);
    // The jar is the player's login: it goes to our own server only, never to another host.
    if (_is_own(url) && !cookies.empty()) req.headers.push_back("Cookie: " + cookie_header());
    if (!content_type.empty()) req.headers.push_back("Content-Type: " + content_type);
    req.body = body;
    // The transport must not follow redirects by itself, or the cookie choice above would be made
    // for the first address only.
    req.max_redirects = 0;
    // The lower bound keeps the timeout positive for a hop that starts at or past the deadline.
    req.timeout_s = std::max(0.001, deadline - _now_s());
    engine::HttpResponse r = co_await _start_hop(std::move(req));
    // Done before a redirect is followed, so a cookie set by the redirecting answer already goes
    // out with the next hop. Other servers' cookies are not stored.
    if (r.failure == engine::HttpFailure::none && _is_own(url)) _take_cookies(r.headers);
    if (redirects == Redirects::follow && r.failure == engine::HttpFailure::none && is_redirect(r.code)) {
      std::string next = resolve_location(url, header_value(r.headers, "location"));
      // A redirect without a usable target is handed to the caller as the final answer.
      if (!next.empty()) {
        // hops counts the redirects followed so far, so exactly MAX_REDIRECTS are allowed and the
        // next one ends the request. The status code is kept in the failure.
        if (hops + 1 > MAX_REDIRECTS) {
          settle.set(failed("Network error (47).", r.code));
          co_return;
        }
        // A 303, and a 301 or 302 after a POST, go on as a GET without body or content type. A 307
        // or 308 repeats the method and the body unchanged.
        if (r.code == 303 || ((r.code == 301 || r.code == 302) && method == "POST")) {
          if (method != "HEAD") method = "GET";
          body.clear();
          content_type.clear();
        }
        url = std::move(next);
        continue;
      }
    }
    settle.set(result_of(std::move(r)));
    co_return;
  }
}

void Api::_take_cookies(const std::vector<std::string>& headers) {
  for (const std::string& line : headers) {
    if (!starts_with_nocase(line, "set-cookie:")) continue;
    // "Set-Cookie: sid=abc; Path=/" is cut after its 11-letter name and then at the first
    // semicolon, which leaves "sid=abc". A line without "=" or with an empty name is skipped.
    std::string_view pair = trim(std::string_view(line).substr(11));
    pair = pair.substr(0, pair.find(';'));
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string name(trim(pair.substr(0, eq)));
    const std::string value(trim(pair.substr(eq + 1)));
    if (name.empty()) continue;
    const std::string all = lower(line);
    // An empty value, a zero max-age or the 1970 expiry date is how a server deletes a cookie, so
    // the entry is removed instead of stored.
    if (value.empty() || all.find("max-age=0") != std::string::npos ||
        all.find("expires=thu, 01 jan 1970") != std::string::npos) {
      cookies.remove(name);
    } else {
      cookies.set(name, value);
    }
  }
}

// ---- website login ----

LoginResult Api::login_result_of(const RequestResult& r) {
  LoginResult out;
  // No HTTP answer came, so the transport's own message is shown.
  if (r.code == 0) {
    out.error = r.error;
    return out;
  }
  if (r.code == 301 || r.code == 302 || r.code == 303) {
    const std::string location = header_value(r.headers, "location");
    // The order of these tests matters: "/login/code" also contains "/login", so the general test
    // has to come last or the two-factor step would read as a failed login.
    if (location.find("/login/code") != std::string::npos) {
      out.twofa = true;
    } else if (location.find("unverified_email") != std::string::npos) {
      out.error = "Verify your email first — check your inbox (or log in on the website to resend it).";
    } else if (location.find("/login") != std::string::npos) {
      out.error = "Login failed.";
    } else {
      out.ok = true;
    }
    return out;
  }
  // Any other status is read as a page that shows the form again, with the reason between the
  // error banner's tag and the next "<". This default stands when no banner is found or it is
  // empty.
  std::string message = "Login failed.";
  constexpr std::string_view MARK = "banner-error\">";
  const std::string& page = r.text;
  if (const std::size_t at = page.find(MARK); at != std::string::npos) {
    const std::size_t from = at + MARK.size();
    if (const std::size_t end = page.find('<', from); end != std::string::npos) {
      std::string found(trim(std::string_view(page).substr(from, end - from)));
      replace_all(found, "&#39;", "'");
      replace_all(found, "&amp;", "&");
      replace_all(found, "&quot;", "\"");
      if (!found.empty()) message = std::move(found);
    }
  }
  out.error = std::move(message);
  return out;
}

engine::Future<LoginResult> Api::login(std::string username, std::string password) {
  engine::Promise<LoginResult> promise;
  auto future = promise.get_future();
  engine::spawn(this, _run_login(std::move(promise), std::move(username), std::move(password)));
  return future;
}

engine::Task<void> Api::_run_login(engine::Promise<LoginResult> promise, std::string username,
                                   std::string password) {
  Settle<LoginResult> settle(std::move(promise), LoginResult{false, false, std::string(CANCELLED_TEXT)});
  // The site sets its own cookies on the form page before it accepts the form.
  co_await request("GET", "/login");
  // The result of the form page is not looked at; whatever the POST below returns decides the
  // login.
  engine::Json form = engine::Json::object();
  form["username"] = std::move(username);
  form["password"] = password;
  engine::wipe(password);
  RequestResult r = co_await request("POST", "/login", std::move(form), BodyEncoding::form);
  settle.set(login_result_of(r));
}

engine::Future<LoginResult> Api::login_code(std::string code, CodeResend resend) {
  engine::Json form = engine::Json::object();
  // A resend ignores the code argument. Both kinds of form go to the same address, and
  // login_result_of judges both answers.
  if (resend == CodeResend::yes) {
    form["resend"] = "1";
  } else {
    form["code"] = code;
  }
  engine::wipe(code);
  engine::Promise<LoginResult> promise;
  auto future = promise.get_future();
  engine::spawn(this, _run_post_login(std::move(promise), std::move(form)));
  return future;
}

engine::Task<void> Api::_run_post_login(engine::Promise<LoginResult> promise, engine::Json form) {
  Settle<LoginResult> settle(std::move(promise), LoginResult{false, false, std::string(CANCELLED_TEXT)});
  RequestResult r = co_await request("POST", "/login/code", std::move(form), BodyEncoding::form);
  settle.set(login_result_of(r));
}

engine::Future<RequestResult> Api::logout() {
  engine::Promise<RequestResult> promise;
  auto future = promise.get_future();
  engine::spawn(this, _run_logout(std::move(promise)));
  return future;
}

engine::Task<void> Api::_run_logout(engine::Promise<RequestResult> promise) {
  Settle<RequestResult> settle(std::move(promise), failed(std::string(CANCELLED_TEXT)));
  RequestResult r = co_await request("GET", "/logout");
  // Cleared whatever the server answered, so the client is logged out locally even when the
  // request failed. It comes after the request, which needs the cookies to name the login, and
  // before settling, so whoever waits finds the jar empty.
  cookies.clear();
  settle.set(std::move(r));
}

// ---- asset fetch cache ----

std::filesystem::path Api::cache_path(std::string_view url) const {
  const std::string absolute = absolute_url(url);
  // The hash covers the whole address with its query, so a new "?v=" number leads to a new file.
  // An address without a usable extension gives a name that ends in a dot.
  return CACHE_DIR / (engine::sha256_hex(absolute) + "." + url_extension(absolute));
}

engine::Future<std::string> Api::fetch(std::string url) {
  // Keyed on the absolute URL: the same path on another server is another asset.
  std::string key = absolute_url(url);
  // A hit can be an empty string: _run_fetch also remembers a 404 or 410 that way, and such an
  // asset is not asked for again until forget() is called.
  if (auto it = _memory.find(key); it != _memory.end()) return ready_future(it->second);
  // Only addresses with a version go to disk; the content behind any other may change under the
  // same address, so it is kept in memory for this run.
  const bool versioned = key.find("?v=") != std::string::npos;
  if (versioned && !CACHE_DIR.empty()) {
    if (auto bytes = engine::files::read_file(cache_path(key))) {
      // Copied first, because the next line moves the bytes out.
      _memory[key] = *bytes;
      return ready_future(std::move(*bytes));
    }
  }
  // Callers that ask during a download share its future, so one transfer serves them all.
  if (auto it = _in_flight.find(key); it != _in_flight.end()) return it->second;
  engine::Promise<std::string> promise;
  auto future = promise.get_future();
  // Entered before the spawn, which moves the key away and whose task erases this entry at its
  // end.
  _in_flight.emplace(key, future);
  engine::spawn(this, _run_fetch(std::move(key), std::move(promise)));
  return future;
}

engine::Task<void> Api::_run_fetch(std::string key, engine::Promise<std::string> promise) {
  Settle<std::string> settle(std::move(promise), std::string{});
  RequestResult r =
      co_await request("GET", key, nullptr, BodyEncoding::json, Redirects::follow, FETCH_TIMEOUT_S);
  // Any failure reaches the caller as an empty string, without a reason.
  std::string bytes = r.ok ? std::move(r.body) : std::string{};
  // Remember only what the server said for certain; a passing failure is asked again next time.
  if (r.ok || r.code == 404 || r.code == 410) _memory[key] = bytes;
  if (r.ok && key.find("?v=") != std::string::npos && !CACHE_DIR.empty()) {
    // Atomic: a crash mid-write leaves no half file that a later run would take for the asset.
    if (engine::files::make_dirs(CACHE_DIR).ok) engine::files::write_atomic(cache_path(key), bytes);
  }
  // Erased before settling, so a caller that wakes up and asks again meets the stored result or
  // starts a new download, not the finished entry.
  _in_flight.erase(key);
  settle.set(std::move(bytes));
}

void Api::forget(std::string_view url) {
  const std::string key = absolute_url(url);
  // Only the stored bytes go; pictures and textures already made from them stay in their own maps.
  _memory.erase(key);
  if (!CACHE_DIR.empty() && key.find("?v=") != std::string::npos) {
    std::error_code ec;
    // The error_code form does not throw, and a file that is not there is no error.
    std::filesystem::remove(cache_path(key), ec);
  }
}

engine::Future<engine::Json> Api::fetch_json(std::string url) {
  engine::Promise<engine::Json> promise;
  auto future = promise.get_future();
  engine::spawn(this, _run_fetch_json(std::move(promise), std::move(url)));
  return future;
}

engine::Task<void> Api::_run_fetch_json(engine::Promise<engine::Json> promise, std::string url) {
  Settle<engine::Json> settle(std::move(promise), nullptr);
  std::string data = co_await fetch(url);
  auto parsed = engine::json_parse(data);
  // Empty data means a failed download, not a damaged copy, so it is not retried here. An address
  // whose second copy was bad too is in _undecodable, so later calls return null without
  // downloading it again.
  if (!parsed && !data.empty() && !_undecodable.contains(absolute_url(url))) {
    // A damaged stored copy: drop it and ask the server once more.
    forget(url);
    data = co_await fetch(url);
    parsed = engine::json_parse(data);
    if (!parsed && !data.empty()) _undecodable.insert(absolute_url(url));
  }
  // Null stands for a failed download, for bad JSON and for a document that is itself null;
  // callers cannot tell these apart.
  settle.set(parsed ? std::move(*parsed) : engine::Json(nullptr));
}

std::shared_ptr<engine::Image> Api::decode_image(std::string_view bytes) {
  // Reads nothing but its argument, as it runs on worker threads. Each size test stands before the
  // byte reads it guards, so short data is never read past its end.
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const bool png = bytes.size() > 3 && at(0) == 137 && at(1) == 80;
  const bool jpeg = bytes.size() > 2 && at(0) == 255 && at(1) == 216;
  const bool webp = bytes.size() > 12 && at(8) == 87 && at(9) == 69;
  // Data without one of the three signatures, an error page for instance, does not reach the
  // decoder.
  if (!png && !jpeg && !webp) return nullptr;
  auto image = engine::Image::decode(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (!image || image->empty()) return nullptr;
  return std::make_shared<engine::Image>(std::move(*image));
}

namespace {

// Kept out of the coroutine: g++ 12 destroys a lambda's captures twice when the lambda is a temporary
// inside a co_await expression.
engine::Future<std::shared_ptr<engine::Image>> decode_on_workers(const engine::Object* owner,
                                                                 std::string bytes) {
  return engine::WorkerPool::shared().submit(owner,
                                             [bytes = std::move(bytes)] { return Api::decode_image(bytes); });
}

}  // namespace

engine::Future<std::shared_ptr<engine::Image>> Api::fetch_image(std::string url) {
  std::string key = absolute_url(url);
  // Callers share one image object, so a change made through one pointer would show for all of
  // them.
  if (auto it = _pictures.find(key); it != _pictures.end()) return ready_future(it->second);
  // Twenty waiters for one sprite sheet share one decode.
  if (auto it = _decoding.find(key); it != _decoding.end()) return it->second;
  engine::Promise<std::shared_ptr<engine::Image>> promise;
  auto future = promise.get_future();
  _decoding.emplace(key, future);
  // Must stand before the next line, which moves the key into the task.
  auto bytes = fetch(key);
  engine::spawn(this, _run_fetch_image(std::move(key), std::move(promise), std::move(bytes)));
  return future;
}

engine::Task<void> Api::_run_fetch_image(std::string key,
                                         engine::Promise<std::shared_ptr<engine::Image>> promise,
                                         engine::Future<std::string> bytes) {
  Settle<std::shared_ptr<engine::Image>> settle(std::move(promise), nullptr);
  std::shared_ptr<engine::Image> picture;
  // An exception must not skip the clean-up below: the entry in _decoding would stay, and later
  // requests for this address would get its future instead of a new attempt.
  try {
    std::string data = co_await bytes;
    if (!data.empty()) {
      engine::Future<std::shared_ptr<engine::Image>> decoded = decode_on_workers(this, std::move(data));
      picture = co_await decoded;
      // One retry per address: if the fresh copy does not decode either, the address is marked,
      // and later calls skip the second download.
      if (!picture && !_undecodable.contains(key)) {
        // A damaged stored copy: drop it and ask the server once more.
        forget(key);
        engine::Future<std::string> again = fetch(key);
        data = co_await again;
        if (!data.empty()) {
          engine::Future<std::shared_ptr<engine::Image>> redecoded = decode_on_workers(this, std::move(data));
          picture = co_await redecoded;
          if (!picture) _undecodable.insert(key);
        }
      }
    }
  } catch (const std::exception& e) {
    ENGINE_LOG_WARNING("decoding " + key + " failed: " + e.what());
  }
  // Failures are not stored, so a later request tries again.
  if (picture) _pictures[key] = picture;
  // Removed before settling, so a waiter that asks again at once does not get this finished
  // future.
  _decoding.erase(key);
  settle.set(std::move(picture));
}

engine::Future<std::shared_ptr<engine::Texture>> Api::fetch_texture(std::string url) {
  std::string key = absolute_url(url);
  // Works like fetch_image one level up, under the same key: a finished texture, then one in the
  // making, then a new task on top of the picture.
  if (auto it = _textures.find(key); it != _textures.end()) return ready_future(it->second);
  if (auto it = _texturing.find(key); it != _texturing.end()) return it->second;
  engine::Promise<std::shared_ptr<engine::Texture>> promise;
  auto future = promise.get_future();
  _texturing.emplace(key, future);
  auto image = fetch_image(key);
  engine::spawn(this, _run_fetch_texture(std::move(key), std::move(promise), std::move(image)));
  return future;
}

engine::Task<void> Api::_run_fetch_texture(std::string key,
                                           engine::Promise<std::shared_ptr<engine::Texture>> promise,
                                           engine::Future<std::shared_ptr<engine::Image>> image) {
  Settle<std::shared_ptr<engine::Texture>> settle(std::move(promise), nullptr);
  std::shared_ptr<engine::Image> picture = co_await image;
  // Textures upload on first draw, so one can be made before a renderer exists.
  std::shared_ptr<engine::Texture> texture = picture ? engine::Texture::from_image(*picture) : nullptr;
  // As with pictures, only a success is kept; a null result reaches the present waiters and the
  // next call starts over.
  if (texture) _textures[key] = texture;
  _texturing.erase(key);
  settle.set(std::move(texture));
}

}  // namespace nadrel
