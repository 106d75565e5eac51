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

bool AckedRequest::send(const std::string& event, const Json& data, Done done) {
  if (_wait->busy) return false;
  _wait->busy = true;
  _wait->left_s = timeout_s;
  _wait->done = std::move(done);
  const std::uint64_t token = ++_wait->token;
  std::weak_ptr<Wait> weak = _wait;
  SocketIO::AckFn ack = [this, weak, token](const Json& reply) {
    std::shared_ptr<Wait> w = weak.lock();
    if (!w || !w->busy || w->token != token) return;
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

bool AckedRequest::has_error(const Json& reply) {
  const Json* e = engine::jfind(reply, "error");
  if (!e || e->is_null()) return false;
  if (e->is_boolean()) return e->get<bool>();
  if (e->is_string()) return !e->get_ref<const std::string&>().empty();
  if (e->is_number()) return e->get<double>() != 0;
  return !e->empty();
}

bool AckedRequest::reply_failed(const RequestResult& r) { return !r.ok || has_error(r.json); }

}  // namespace nadrel
