#include "client/ui/windows/whispers.h"

#include "client/net/api.h"
#include "client/ui/ui.h"

#include "engine/platform/json.h"

#include <fmt/format.h>

#include <utility>

namespace nadrel {

WhisperHub::WhisperHub() : engine::Node("whispers") {}

void WhisperHub::open(const std::string& pid, const std::string& name) {
  if (pid.empty()) return;
  if (UI* ui = UI::inst()) ui->toast(fmt::format(fmt::runtime(OPEN_TEXT), name.empty() ? pid : name));
}

void WhisperHub::toggle_block(const std::string& pid, const std::string& name) {
  if (pid.empty()) return;
  engine::spawn(this, _toggle(pid, name));
}

engine::Task<void> WhisperHub::_toggle(std::string pid, std::string name) {
  Api* api = Api::inst();
  if (!api) co_return;
  const bool blocking = !is_blocked(pid);
  const std::string path = blocking ? "/api/whisper/block" : "/api/whisper/unblock";
  engine::Json body = engine::Json::object();
  body["pid"] = pid;
  RequestResult r = co_await api->post_json(path, std::move(body));
  // Only a plain yes changes the set: an error reply, or `success` false, leaves it as it was.
  if (!engine::jbool(r.json, "success")) co_return;
  if (blocking) {
    _blocked.insert(pid);
  } else {
    _blocked.erase(pid);
  }
  const std::string text = blocking ? fmt::format(fmt::runtime(BLOCKED_TEXT), name)
                                    : fmt::format(fmt::runtime(UNBLOCKED_TEXT), name);
  if (UI* ui = UI::inst()) ui->toast(text);
}

}  // namespace nadrel
