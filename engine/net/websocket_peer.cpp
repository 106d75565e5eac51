/*
 * Chooses what new connections are made of: the installed factory's peer, or a BeastWebSocket when
 * none is set.
 */
#include "engine/net/websocket_peer.h"

#include "engine/net/beast_web_socket.h"

namespace engine {
namespace {

WebSocketFactory& factory() {
  // Built on first use, so static initialisers elsewhere may install one.
  static WebSocketFactory installed;
  return installed;
}

}  // namespace

std::unique_ptr<WebSocketPeer> make_websocket_peer() {
  if (factory()) return factory()();
  return std::make_unique<BeastWebSocket>();
}

void set_websocket_factory(WebSocketFactory f) { factory() = std::move(f); }

}  // namespace engine
