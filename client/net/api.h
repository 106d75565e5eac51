#pragma once
// Api is the client's one HTTP service: it holds the server origin, the website login's cookie jar
// and the user agent, performs requests with JSON or form bodies and returns every outcome as a
// RequestResult, logs in through the website form (with the optional e-mailed code) and logs out.
// It also shares downloaded assets: one transfer per URL, a memory cache for the run and a disk
// cache for versioned URLs.
//
// The cookie jar holds the player's login, so it only ever travels to the server's own origin
// (scheme, host and port): redirects are followed here hop by hop, and a hop to another origin
// goes out without the Cookie header and its Set-Cookie lines are not taken.
//
// Lifetime: one node for the whole run, reached through Api::inst() while it is in the tree. Every
// call returns a Future that the caller awaits; the work behind it belongs to this node, so a
// transfer still running when the node dies is cancelled and its Future settles with a failure.
// Main thread only.
#include "engine/core/future.h"
#include "engine/core/node.h"
#include "engine/core/task.h"
#include "engine/net/http_client.h"
#include "engine/platform/json.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#ifndef NADREL_DEFAULT_SERVER
#define NADREL_DEFAULT_SERVER "https://play.nadrel.example"
#endif

namespace engine {
class Image;
class Texture;
}  // namespace engine

namespace nadrel {

// What every HTTP call gives back.
struct RequestResult {
  bool ok = false;                   // the transfer succeeded and 200 <= code < 400
  int code = 0;                      // the HTTP status; 0 when no response arrived
  std::vector<std::string> headers;  // "Name: value"
  std::string body;                  // raw bytes
  std::string text;                  // the body for textual content types, else ""
  engine::Json json;                 // the parsed body for JSON content, else null
  std::string error;                 // "" after a completed transfer, else a sentence for the player
};

// The outcome of a website login step.
struct LoginResult {
  bool ok = false;
  bool twofa = false;  // the e-mailed code is needed next
  std::string error;
};

enum class BodyEncoding { json, form };
enum class Redirects { none, follow };
enum class CodeResend { no, yes };

class Api : public engine::Node {
 public:
  // Cookie name -> value, in the order the cookies were first set; no domain, path or expiry.
  class CookieJar {
   public:
    // Replaces the value of a known cookie in place, else appends it.
    void set(std::string name, std::string value);
    bool remove(std::string_view name);
    std::optional<std::string> get(std::string_view name) const;
    void clear() { _entries.clear(); }
    bool empty() const { return _entries.empty(); }
    std::size_t size() const { return _entries.size(); }
    const std::vector<std::pair<std::string, std::string>>& entries() const { return _entries; }

   private:
    std::vector<std::pair<std::string, std::string>> _entries;
  };

  static constexpr const char* DEFAULT_SERVER = NADREL_DEFAULT_SERVER;
  static constexpr double TIMEOUT_S = 20.0;
  static constexpr double FETCH_TIMEOUT_S = 60.0;
  static constexpr int MAX_REDIRECTS = 8;
  // Rebuilt from the packaged build number whenever an Api enters the tree; the socket's handshake
  // reads it too.
  static inline std::string USER_AGENT = "NadrelClient/0 (NadrelEngine; Linux)";

  Api();
  ~Api() override;

  static Api* inst();

  std::string base = DEFAULT_SERVER;
  CookieJar cookies;
  // The download cache folder; set when the node enters the tree.
  std::filesystem::path CACHE_DIR;

  std::string cookie_header() const;
  // The value of the first header line named `name` (any letter case), trimmed; "" when none.
  static std::string header_value(const std::vector<std::string>& headers, std::string_view name);
  // "scheme://host:port" with the scheme and host in lower case and the port always written; ""
  // for anything that is not an http or https URL with a host.
  static std::string origin_of(std::string_view url);
  // The user agent for a packaged build number.
  static std::string user_agent_for(std::int64_t build);

  // `path` is joined to `base` unless it begins with "http". `body` null: no body.
  engine::Future<RequestResult> request(std::string method, std::string path, engine::Json body = nullptr,
                                        BodyEncoding encoding = BodyEncoding::json,
                                        Redirects redirects = Redirects::none, double timeout_s = TIMEOUT_S);
  engine::Future<RequestResult> get_json(std::string path);
  engine::Future<RequestResult> post_json(std::string path, engine::Json body = engine::Json::object());

  engine::Future<LoginResult> login(std::string username, std::string password);
  engine::Future<LoginResult> login_code(std::string code, CodeResend resend = CodeResend::no);
  // GET /logout, then the jar is emptied whatever the answer.
  engine::Future<RequestResult> logout();
  // The login outcome a response stands for (exposed for the tests of the answer table).
  static LoginResult login_result_of(const RequestResult& r);

  // Shared asset downloads. `url` is a server path or an absolute URL; failures give empty bytes,
  // null JSON, or a null image or texture. Only definite answers are kept for the run (the asset,
  // or a 404 / 410); a passing failure (no answer, a time-out, a 5xx) is tried again next time.
  // A stored copy that does not decode is dropped and fetched once more.
  engine::Future<std::string> fetch(std::string url);
  engine::Future<engine::Json> fetch_json(std::string url);
  // Pictures decode on the worker pool; a decoded picture, and the texture made from it, is kept
  // per URL for the run and shared by every caller (a failure is not kept).
  engine::Future<std::shared_ptr<engine::Image>> fetch_image(std::string url);
  engine::Future<std::shared_ptr<engine::Texture>> fetch_texture(std::string url);
  // Decodes PNG, JPEG and WebP, recognised by their first bytes; null for anything else. Callable
  // from any thread.
  static std::shared_ptr<engine::Image> decode_image(std::string_view bytes);
  // Where a versioned URL's bytes live on disk (the absolute URL's digest and its extension).
  std::filesystem::path cache_path(std::string_view url) const;
  // Drops what the run and the disk cache hold for a URL, so the next fetch asks the server.
  void forget(std::string_view url);
  // The URL a path stands for: itself when it is an http:// or https:// URL, else the origin,
  // one "/" and the path.
  std::string absolute_url(std::string_view path) const;

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  struct Transfer;

  engine::Task<void> _run_request(engine::Promise<RequestResult> promise, std::string method, std::string url,
                                  std::string body, std::string content_type, Redirects redirects,
                                  double timeout_s);
  engine::Future<engine::HttpResponse> _start_hop(engine::HttpRequest request);
  engine::Task<void> _run_login(engine::Promise<LoginResult> promise, std::string username,
                                std::string password);
  engine::Task<void> _run_post_login(engine::Promise<LoginResult> promise, engine::Json form);
  engine::Task<void> _run_logout(engine::Promise<RequestResult> promise);
  engine::Task<void> _run_fetch(std::string key, engine::Promise<std::string> promise);
  engine::Task<void> _run_fetch_json(engine::Promise<engine::Json> promise, std::string url);
  engine::Task<void> _run_fetch_image(std::string key,
                                      engine::Promise<std::shared_ptr<engine::Image>> promise,
                                      engine::Future<std::string> bytes);
  engine::Task<void> _run_fetch_texture(std::string key,
                                        engine::Promise<std::shared_ptr<engine::Texture>> promise,
                                        engine::Future<std::shared_ptr<engine::Image>> image);
  void _take_cookies(const std::vector<std::string>& headers);
  // Whether a URL is on the server's own origin (as `base` says now).
  bool _is_own(const std::string& url) const;
  static std::int64_t _packaged_build();
  double _now_s() const;

  static inline Api* _inst = nullptr;
  std::uint64_t _next_transfer = 0;
  std::unordered_map<std::uint64_t, engine::HttpHandle> _transfers;
  std::unordered_map<std::string, std::string> _memory;
  std::unordered_map<std::string, engine::Future<std::string>> _in_flight;
  // Decoded pictures and their textures by absolute URL, successes only; and those being made.
  std::unordered_map<std::string, std::shared_ptr<engine::Image>> _pictures;
  std::unordered_map<std::string, engine::Future<std::shared_ptr<engine::Image>>> _decoding;
  std::unordered_map<std::string, std::shared_ptr<engine::Texture>> _textures;
  std::unordered_map<std::string, engine::Future<std::shared_ptr<engine::Texture>>> _texturing;
  // URLs whose fresh download did not decode either: not fetched again this run.
  std::unordered_set<std::string> _undecodable;
};

}  // namespace nadrel
