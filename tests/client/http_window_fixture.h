#pragma once
// A UI fixture with a live Api on a scripted HTTP transport, for windows that load and post over
// HTTP: requests wait until the test answers them by path, and the helpers settle the background
// work and the frames that follow each answer.
#include "client/net/api.h"
#include "tests/client/api_fake_http.h"
#include "tests/client/ui_fixture.h"

#include "engine/core/worker_pool.h"
#include "engine/platform/json.h"
#include "engine/ui/label.h"

#include <memory>
#include <string>
#include <vector>

namespace nadrel::test {

class HttpWindowFixture : public UiFixture {
 protected:
  HttpWindowFixture() {
    api = tree->root()->make_child<Api>();
    api->base = "https://play.test";
  }

  void settle(int n = 4) {
    for (int i = 0; i < n; ++i) {
      engine::WorkerPool::shared().wait_idle();
      step();
    }
  }
  // The path of a request's address, without the origin and the query.
  static std::string path_of(const std::string& url) {
    const auto host = url.find("//");
    const auto start = url.find('/', host == std::string::npos ? 0 : host + 2);
    if (start == std::string::npos) return "/";
    return url.substr(start, url.find('?', start) - start);
  }
  // The oldest request to `path` that waits for an answer.
  std::shared_ptr<testing_support::FakeHttpCall> waiting(const std::string& path) {
    for (auto& c : http.calls)
      if (!c->answered && !c->cancelled() && path_of(c->request.url) == path) return c;
    return nullptr;
  }
  void answer(const std::string& path, const engine::Json& body, int code = 200) {
    auto c = waiting(path);
    ASSERT_TRUE(c) << "no request waits for " << path;
    c->answer(testing_support::http_reply(code, {"Content-Type: application/json"}, body.dump()));
    settle();
  }
  void answer_text(const std::string& path, int code, const std::string& text) {
    auto c = waiting(path);
    ASSERT_TRUE(c) << "no request waits for " << path;
    c->answer(testing_support::http_reply(code, {"Content-Type: text/html"}, text));
    settle();
  }
  // The bodies sent to `path`, oldest first.
  std::vector<engine::Json> bodies(const std::string& path) const {
    std::vector<engine::Json> out;
    for (auto& c : http.calls)
      if (path_of(c->request.url) == path)
        out.push_back(engine::json_parse(c->request.body).value_or(engine::Json()));
    return out;
  }
  GameWindow* top() const {
    auto all = ui->open_windows();
    return all.empty() ? nullptr : all.back();
  }
  // Every label text under a node, in tree order.
  static void texts(const engine::Node* n, std::vector<std::string>& out) {
    if (auto* l = dynamic_cast<const engine::Label*>(n)) out.push_back(l->text());
    for (const auto& c : n->children()) texts(c.get(), out);
  }
  static std::vector<std::string> texts(const engine::Node* n) {
    std::vector<std::string> out;
    texts(n, out);
    return out;
  }

  testing_support::FakeHttp http;
  Api* api = nullptr;
};

}  // namespace nadrel::test
