#include "engine/net/http_client.h"

#include "engine/net/curl_transport.h"

namespace engine {
namespace {

HttpTransport* g_override = nullptr;

}  // namespace

void HttpTransferState::cancel() {
  if (_cancelled) return;
  _cancelled = true;
  // Moved out first: the hook may drop the last reference to whatever owns this state.
  auto hook = std::move(_on_cancel);
  _on_cancel = nullptr;
  if (hook) hook();
}

HttpHandle& HttpHandle::operator=(HttpHandle&& other) noexcept {
  if (this != &other) {
    cancel();
    _token = std::move(other._token);
    _state = other._state;
    other._state = nullptr;
  }
  return *this;
}

void HttpHandle::cancel() {
  // Keep the state alive while its hook runs.
  auto token = std::move(_token);
  auto* state = _state;
  _token.reset();
  _state = nullptr;
  if (state) state->cancel();
}

HttpTransport& http_transport() {
  if (g_override) return *g_override;
  static CurlTransport real;
  return real;
}

void set_http_transport(HttpTransport* transport) { g_override = transport; }

}  // namespace engine
