#pragma once
// AckedRequest: one socket request at a time that waits for the server's acknowledgement. While it
// waits, `busy()` holds and further sends are refused. The wait ends with the acknowledgement, or
// without an answer when the connection is lost (`lost()`, which windows call when Game reports
// it) or when the time-out passes (`advance()`, called each frame); the window then says
// NO_ANSWER_TEXT. An acknowledgement that comes after the wait ended, or after the owner is gone,
// goes only to the sender's `late` handler, if any.
//
// `reply_failed` is the one failure rule of the item windows' HTTP replies: the request did not
// succeed, or its record has a truthy `error`.
//
// Lifetime: a member of its window; the acknowledgement callback holds only a weak reference, so
// freeing the window mid-wait is safe. Main thread only.
#include "client/net/api.h"
#include "client/net/socketio.h"

#include "engine/platform/json.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace nadrel {

class AckedRequest {
 public:
  static constexpr double TIMEOUT_S = 8.0;
  static constexpr const char* NO_ANSWER_TEXT = "No answer from the server.";

  using Sender = std::function<void(const std::string&, const engine::Json&, SocketIO::AckFn)>;
  // `answered` false: the connection was lost or the time ran out; `reply` is then null.
  using Done = std::function<void(const engine::Json& reply, bool answered)>;

  AckedRequest();
  ~AckedRequest();
  AckedRequest(const AckedRequest&) = delete;
  AckedRequest& operator=(const AckedRequest&) = delete;

  // Sends through Game::emit unless a sender is set (tests).
  Sender sender;
  double timeout_s = TIMEOUT_S;

  bool busy() const;
  // False, sending nothing, while busy. `late` takes an acknowledgement that comes after the wait
  // ended (time-out, lost connection, or the owner gone): what the server did still counts for
  // what outlives the window (a line in the chat log); it must not touch the owner.
  bool send(const std::string& event, const engine::Json& data, Done done,
            std::function<void(const engine::Json&)> late = {});
  void lost();
  void advance(double delta_s);

  // Whether a truthy value stands under `error`.
  static bool has_error(const engine::Json& reply);
  // Truthiness of a server value: null, false, 0, "" and a missing value are false.
  static bool truthy(const engine::Json* v);
  // An id the server sends as text or as a number, as text ("" when missing).
  static std::string id_text(const engine::Json& entry, std::string_view key = "id");
  static bool reply_failed(const RequestResult& r);
  // What a failed reply says to the player: its `error`, else `fallback` when it is a JSON record,
  // else NETWORK_ERROR_TEXT.
  static std::string failure_text(const RequestResult& r, std::string_view fallback);
  static constexpr const char* NETWORK_ERROR_TEXT = "Network error";

 private:
  struct Wait;
  void _end(const engine::Json& reply, bool answered);
  std::shared_ptr<Wait> _wait;
};

}  // namespace nadrel
