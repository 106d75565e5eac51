#pragma once
// A scripted HTTP transport for tests of the client's HTTP users. It installs itself as the
// engine's transport for its lifetime and records every request. A request is answered either by
// the responder (on the next drain of the main queue, as the real transport would) or by hand with
// answer(). Cancelled transfers are never answered. Main thread only.
#include "engine/core/main_queue.h"
#include "engine/net/http_client.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct FakeHttpCall {
  engine::HttpRequest request;
  engine::HttpCallback done;
  std::shared_ptr<engine::HttpTransferState> state;
  bool answered = false;

  bool cancelled() const { return state->cancelled(); }
  bool has_header(const std::string& prefix) const {
    for (const auto& h : request.headers) {
      if (h.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  std::string header(const std::string& name) const {
    const std::string prefix = name + ": ";
    for (const auto& h : request.headers) {
      if (h.rfind(prefix, 0) == 0) return h.substr(prefix.size());
    }
    return {};
  }
  void answer(engine::HttpResponse r) {
    if (answered || cancelled()) return;
    answered = true;
    done(std::move(r));
  }
};

inline engine::HttpResponse http_reply(int code, std::vector<std::string> headers = {},
                                       std::string body = {}) {
  engine::HttpResponse r;
  r.code = code;
  r.headers = std::move(headers);
  r.body = std::move(body);
  return r;
}

inline engine::HttpResponse http_failure(engine::HttpFailure failure, int number = 7) {
  engine::HttpResponse r;
  r.failure = failure;
  r.error_number = number;
  return r;
}

class FakeHttp : public engine::HttpTransport {
 public:
  // Returns the answer for a request, or nothing to leave it waiting for answer().
  using Responder = std::function<std::optional<engine::HttpResponse>(const engine::HttpRequest&)>;

  FakeHttp() { engine::set_http_transport(this); }
  ~FakeHttp() override { engine::set_http_transport(nullptr); }

  engine::HttpHandle start(engine::HttpRequest request, engine::HttpCallback on_done) override {
    auto call = std::make_shared<FakeHttpCall>();
    call->request = std::move(request);
    call->done = std::move(on_done);
    call->state = std::make_shared<engine::HttpTransferState>();
    calls.push_back(call);
    if (responder) {
      if (auto r = responder(call->request)) {
        engine::post_to_main([call, r = std::move(*r)]() mutable { call->answer(std::move(r)); });
      }
    }
    return engine::HttpHandle(call->state);
  }

  // Calls whose URL ends with `suffix`.
  std::vector<std::shared_ptr<FakeHttpCall>> calls_to(const std::string& suffix) const {
    std::vector<std::shared_ptr<FakeHttpCall>> out;
    for (const auto& c : calls) {
      const std::string& u = c->request.url;
      if (u.size() >= suffix.size() && u.compare(u.size() - suffix.size(), suffix.size(), suffix) == 0)
        out.push_back(c);
    }
    return out;
  }
  std::shared_ptr<FakeHttpCall> last() const { return calls.empty() ? nullptr : calls.back(); }

  Responder responder;
  std::vector<std::shared_ptr<FakeHttpCall>> calls;
};

}  // namespace testing_support
