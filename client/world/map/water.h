#pragma once
// Water draws the moving liquid surfaces of a map: clear blue water, murky green and purple
// water, and lava. It does not read the map document: for every map area with liquids the
// packaged data holds an index, "data/water/<base>.json", and one mask picture per chunk of a
// liquid layer (red: liquid; green: the distance from the shore / 96 px; blue: the wet band just
// outside the water). Each chunk is one rectangle painted every frame by the water or the lava
// shader; chunks away from the view are hidden and their time stands still.
//
// Area ids never become paths of their own: the index base is letters, digits, "_" and "-" only
// and a chunk's file one plain file name; anything else means no liquids and a log line.
//
// Lifetime: one per map, in the map's ground layer at z 3, freed with it; the two shaders live for
// the run. Main thread only.
#include "engine/platform/json.h"
#include "engine/render/canvas_item.h"
#include "engine/render/color.h"
#include "engine/render/geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Material;
class Shader;
class Texture;
}  // namespace engine

namespace nadrel {

class Water : public engine::CanvasItem {
 public:
  // Chunks this far outside the view are still drawn.
  static constexpr float VIEW_MARGIN = 64.0f;
  static constexpr double TIME_WRAP_S = 3600.0;
  static constexpr const char* DATA_DIR = "data/water";

  // The colours of a water layer (0 to 1) and whether it is clear (caustics, sky sheen) or murky.
  struct Liquid {
    engine::Color shallow, mid, deep, foam;
    float clear = 1.0f;
  };
  // One entry of an index.
  struct Chunk {
    std::string file, layer;
    float x = 0, y = 0, w = 0, h = 0, k = 1;
  };
  // One drawn chunk.
  struct Quad {
    engine::CanvasItem* rect = nullptr;
    std::shared_ptr<engine::Material> material;
    engine::Rect2 bounds;
    bool lava = false;
  };

  Water();

  // Builds the chunks of the area's base index; nothing when there is none.
  void setup(const std::string& area);
  // One frame: the clock advances, chunks that meet the view grown by VIEW_MARGIN show and take
  // the time; without a view every chunk counts as visible.
  void tick(double delta_s, std::optional<engine::Rect2> view);

  // The area id cut at its first "#", then at its first "~".
  static std::string base_of(std::string_view area);
  // True for a base made of letters, digits, "_" and "-" (and not empty).
  static bool safe_base(std::string_view base);
  // True for one plain file name: no folders, not "." or "..", no backslash, colon or NUL.
  static bool safe_file(std::string_view file);
  // The chunks of an index document, skipping entries without a safe file, a layer, finite x and
  // y, or w, h and k finite and above 0; nothing when it is no object with a `chunks` list.
  // `why` takes the reason for a refusal or a skipped entry.
  static std::optional<std::vector<Chunk>> parse_index(const engine::Json& doc, std::string* why = nullptr);
  // The colours of a layer; any name but the three known ones takes "Water".
  static const Liquid& liquid(std::string_view layer);
  // Gives a water material the colours of its layer.
  static void set_liquid(engine::Material& mat, std::string_view layer);

  static const std::shared_ptr<engine::Shader>& water_shader();
  static const std::shared_ptr<engine::Shader>& lava_shader();

  std::vector<Quad> quads;
  double time() const { return _clock; }

 protected:
  void _process(double delta_s) override;
  void _view_changed(const engine::CanvasView& view) override;

 private:
  double _clock = 0.0;
  std::optional<engine::Rect2> _view;
};

}  // namespace nadrel
