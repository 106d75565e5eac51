/*
 * Gives each request one end to its wait. `send` arms the shared `Wait` and hands out a callback
 * carrying its token; the reply, `lost` and `advance` all finish through `_end`. The static
 * helpers only read server replies and do not touch the wait.
 */
#include "client/ui/windows/acked_request.h"

#include "client/game.h"

#include <utility>

namespace nadrel {

using engine::Json;

struct AckedRequest::Wait {
  std::uint64_t token = 0;
  bool busy = false;
  double left_s = 0;
  Done done;
};

AckedRequest::AckedRequest() : _wait(std::make_shared<Wait>()) {}
AckedRequest::~AckedRequest() = default;

bool AckedRequest::busy() const { return _wait->busy; }

bool AckedRequest::send(const std::string& event, const Json& data, Done done,
                        std::function<void(const Json&)> late) {
  if (_wait->busy) return false;
  _wait->busy = true;
  _wait->left_s = timeout_s;
  _wait->done = std::move(done);
  // Both a send and an end raise the token. The first send gets 1, its end makes 2 and the next
  // send gets 3, so a late acknowledgement with 1 cannot end the newer wait.
  const std::uint64_t token = ++_wait->token;
  std::weak_ptr<Wait> weak = _wait;
  SocketIO::AckFn ack = [this, weak, token, late = std::move(late)](const Json& reply) {
    std::shared_ptr<Wait> w = weak.lock();
    // Only the owner keeps `Wait` alive between calls, so a successful lock means `this` is still
    // there for `_end`.
    if (!w || !w->busy || w->token != token) {
      if (late) late(reply);
      return;
    }
    _end(reply, true);
  };
  if (sender) {
    sender(event, data, std::move(ack));
  } else if (Game* g = Game::inst()) {
    g->emit(event, data, std::move(ack));
  }
  return true;
}

void AckedRequest::_end(const Json& reply, bool answered) {
  // The state is cleared before `done` runs, so `done` may call `send` again at once. No member is
  // used after it.
  Done done = std::move(_wait->done);
  _wait->done = {};
  _wait->busy = false;
  ++_wait->token;
  if (done) done(reply, answered);
}

void AckedRequest::lost() {
  if (_wait->busy) _end(Json(nullptr), false);
}

void AckedRequest::advance(double delta_s) {
  if (!_wait->busy) return;
  _wait->left_s -= delta_s;
  if (_wait->left_s <= 0) _end(Json(nullptr), false);
}

bool AckedRequest::truthy(const Json* v) {
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_string()) return !v->get_ref<const std::string&>().empty();
  if (v->is_number()) return v->get<double>() != 0;
  // Arrays and objects count as true unless they are empty.
  return !v->empty();
}

bool AckedRequest::has_error(const Json& reply) { return truthy(engine::jfind(reply, "error")); }

std::string AckedRequest::id_text(const Json& entry, std::string_view key) {
  const Json* v = engine::jfind(entry, key);
  if (!v || v->is_null()) return {};
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number_integer()) return std::to_string(v->get<std::int64_t>());
  return engine::json_dump(*v);
}

bool AckedRequest::reply_failed(const RequestResult& r) { return !r.ok || has_error(r.json); }

std::string AckedRequest::failure_text(const RequestResult& r, std::string_view fallback) {
  if (!r.json.is_object()) return NETWORK_ERROR_TEXT;
  const Json* e = engine::jfind(r.json, "error");
  // An `error` that is not text, such as true, gives the fallback.
  if (e && e->is_string() && !e->get_ref<const std::string&>().empty()) return e->get<std::string>();
  return std::string(fallback);
}

}  // namespace nadrel
