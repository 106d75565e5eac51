#pragma once
// The world screen on the real services (Settings, Game with its socket, Api, UI) in a tree of its
// own on a hand-stepped clock, with a scripted server: map documents and prop indexes under
// /maps/, everything else 404. A map whose document is "held" is not answered until the test
// answers it by hand. What the screen sends leaves through the (fake) socket; what the map's
// placeholder layers were asked to do is in StandInLog.
#include "client/world/entities/mob_ent.h"
#include "client/world/hud/world_hud.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"
#include "tests/client/login_fixture.h"

#include "engine/core/log.h"
#include "engine/ui/label.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/ui_root.h"

#include <algorithm>
#include <functional>

#include <set>

namespace nadrel::testing_world {

using engine::Json;
using testing_login::json_reply;

// A small map document: w × h tiles of grass, an optional fountain object.
inline Json map_doc(int w = 20, int h = 15, bool fountain = false) {
  Json data = Json::array();
  for (int i = 0; i < w * h; ++i) data.push_back(1);
  Json objects = Json::array();
  if (fountain)
    objects.push_back({{"name", "fountain"}, {"x", 96}, {"y", 96}, {"width", 62}, {"height", 60}});
  return Json{
      {"width", w},
      {"height", h},
      {"tilewidth", 32},
      {"tileheight", 32},
      {"orientation", "orthogonal"},
      {"properties", Json::array()},
      {"tilesets", Json::array({{{"firstgid", 1}, {"columns", 8}}})},
      {"layers",
       Json::array({{{"name", "grass"},
                     {"type", "tilelayer"},
                     {"visible", true},
                     {"width", w},
                     {"height", h},
                     {"data", data}},
                    {{"name", "props"}, {"type", "objectgroup"}, {"visible", true}, {"objects", objects}}})}};
}

// The "world_enter" payload of a map served under /maps/<area>.json.
inline Json entry(const std::string& area, const Json& more = Json::object()) {
  Json d{{"map", area},
         {"area", area},
         {"title", "The " + area},
         {"me",
          {{"id", "p1"},
           {"x", 100},
           {"y", 120},
           {"f", "east"},
           {"look", {{"body", "light"}, {"weapon", "sword"}}}}},
         {"map_url", "/maps/" + area + ".json"},
         {"props_url", "/maps/props.json"},
         {"props_img", "/maps/props.png"},
         {"tiles_img", "/maps/tiles.png"},
         {"meta", {{"id", area}}}};
  for (auto it = more.begin(); it != more.end(); ++it) d[it.key()] = it.value();
  return d;
}

class WorldFixture : public testing_login::LoginFixture {
 protected:
  void SetUp() override {
    LoginFixture::SetUp();
    StandInLog::clear();
    MobEnt::tables =
        Json{{"NPC_LOOKS", {{"merchant", {{"body", "merchant"}}}, {"guard", {{"body", "guard"}}}}},
             {"NPC_ROAM_KINDS", Json::array({"walker"})}};
    docs["town"] = map_doc(20, 15, true);
    docs["field"] = map_doc(30, 20);
    docs["house"] = map_doc(8, 6);
    docs["farm"] = map_doc(16, 16);
    responder = [this](const engine::HttpRequest& r) -> std::optional<engine::HttpResponse> {
      const std::string path = r.url.substr(r.url.find("/", r.url.find("//") + 2));
      const std::string bare = path.substr(0, path.find('?'));
      if (bare.ends_with("/api/session/new"))
        return json_reply(200, {{"session_id", "s1"}, {"resumed", false}});
      if (held.count(bare)) return std::nullopt;
      if (bare == "/maps/props.json") return json_reply(200, Json::object());
      if (bare.starts_with("/maps/") && bare.ends_with(".json")) {
        const std::string name = bare.substr(6, bare.size() - 11);
        if (auto it = docs.find(name); it != docs.end()) return json_reply(200, it->second);
      }
      return testing_support::http_reply(404);
    };
    log_sink = engine::add_log_sink([this](engine::LogKind, const std::string& text,
                                           const engine::SourceLocation&) { logs.push_back(text); });
    connect();
    page = root()->make_child<engine::UiRoot>("page");
    page->set_viewport_size({1280, 800});
    world = page->make_child<WorldScreen>();
    frames(2);
  }
  void TearDown() override {
    engine::remove_log_sink(log_sink);
    MobEnt::tables = Json::object();
    StandInLog::clear();
    LoginFixture::TearDown();
  }

  // Socket events the client sent under that name, in order.
  std::vector<Json> sent(const std::string& name) { return testing_support::sent_events(sockets, name); }
  void event(const std::string& name, const Json& d = Json::object()) {
    game->server_event.emit(name, d);
    frames(1);
  }
  // Enters a map and lets the build finish.
  void enter(const std::string& area, const Json& more = Json::object()) {
    event("world_enter", entry(area, more));
    frames(12);
  }
  // The placeholder calls of map building, without the HUD's and the sound's.
  std::vector<std::string> build_calls() const {
    std::vector<std::string> out;
    for (const auto& l : StandInLog::lines()) {
      if (!l.starts_with("hud.")) out.push_back(l);
    }
    return out;
  }
  bool logged(const std::string& part) const {
    for (const auto& l : logs) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // Whether a toast shows the text.
  bool toast_shows(const std::string& text) const {
    std::vector<std::string> texts;
    std::function<void(const engine::Node*)> walk = [&](const engine::Node* n) {
      if (auto* l = dynamic_cast<const engine::Label*>(n)) texts.push_back(l->text());
      if (auto* r = dynamic_cast<const engine::RichTextLabel*>(n)) texts.push_back(r->get_parsed_text());
      for (const auto& c : n->children()) walk(c.get());
    };
    for (auto* t : ui->toast_panels()) walk(t);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // Answers a held request by hand.
  void release(const std::string& path, engine::HttpResponse r) {
    held.erase(path);
    // An answer may start further requests, which grow the list of calls: the due ones first.
    std::vector<std::shared_ptr<testing_support::FakeHttpCall>> due;
    for (auto& c : http.calls) {
      if (c->request.url.ends_with(path) && !c->answered) due.push_back(c);
    }
    for (auto& c : due) c->answer(r);
    frames(12);
  }
  // The maps' props from here on: the index at "/maps/props.json", its atlas (PNG bytes) at
  // "/maps/props.png".
  void serve_props(const Json& index, const std::string& png) {
    auto old = responder;
    responder = [old, index, png](const engine::HttpRequest& r) -> std::optional<engine::HttpResponse> {
      const std::string path = r.url.substr(r.url.find("/", r.url.find("//") + 2));
      if (path == "/maps/props.json") return json_reply(200, index);
      if (path == "/maps/props.png")
        return testing_support::http_reply(200, {"Content-Type: image/png"}, png);
      return old(r);
    };
  }
  // From here on the answers the client posts to the server's prompts are kept in `choices` and
  // taken with the status `input_code`; other requests are served as before.
  void keep_choices() {
    auto base = responder;
    responder = [this, base](const engine::HttpRequest& r) -> std::optional<engine::HttpResponse> {
      if (r.url.ends_with("/api/session/input")) {
        choices.push_back(engine::jstr(engine::json_parse(r.body).value_or(Json()), "choice"));
        return json_reply(input_code, Json::object());
      }
      return base(r);
    };
  }

  engine::UiRoot* page = nullptr;
  WorldScreen* world = nullptr;
  std::map<std::string, Json> docs;
  std::set<std::string> held;
  std::vector<std::string> logs;
  engine::LogSinkId log_sink{};
  std::vector<std::string> choices;
  int input_code = 200;
};

}  // namespace nadrel::testing_world
