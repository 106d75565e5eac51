#pragma once
// Character pictures built from body-part strips that a scripted transport serves: `files` maps
// the end of an address to the bytes answered for it; an address with "_slow" in it waits to be
// answered by hand; anything else is a 404 (and leaves the part out of the picture).
#include "client/world/entities/char_sheet.h"
#include "tests/client/api_fixture.h"

#include "engine/render/image.h"

#include <map>
#include <string>

namespace nadrel::test {

class CharPartsFixture : public ApiFixture {
 protected:
  void SetUp() override {
    ApiFixture::SetUp();
    http.responder = [this](const engine::HttpRequest& r) -> std::optional<engine::HttpResponse> {
      for (const auto& [suffix, body] : files) {
        if (r.url.ends_with(suffix)) return testing_support::http_reply(200, {"Content-Type: image/png"}, body);
      }
      if (r.url.find("_slow") != std::string::npos) return std::nullopt;
      return testing_support::http_reply(404);
    };
  }
  void TearDown() override {
    CharSheet::forget_all();
    ApiFixture::TearDown();
  }
  std::string png(const engine::Image& img) { return png_bytes(img, dir.path()); }
  // A sheet builds over more frames than one request.
  template <class T>
  T wait(const engine::Future<T>& f, int frames = 60) {
    return ApiFixture::wait(f, frames);
  }

  std::map<std::string, std::string> files;
};

}  // namespace nadrel::test
