#include "engine/core/object.h"

#include <cassert>
#include <thread>
#include <vector>

namespace engine {
namespace {

struct Slot {
  Object* object = nullptr;
  std::uint32_t generation = 1;
};

struct SlotTable {
  std::vector<Slot> slots{Slot{}};  // index 0 stays unused so that {0, 0} is never live
  std::vector<std::uint32_t> free_list;
  std::size_t live = 0;
};

// Leaked on purpose: objects with static storage may die after any other static would.
SlotTable& table() {
  static SlotTable* t = new SlotTable;
  // The table has no lock: the first thread to use it (main) is the only one allowed to.
  static const std::thread::id owner = std::this_thread::get_id();
  assert(std::this_thread::get_id() == owner && "objects are main-thread only");
  (void)owner;
  return *t;
}

void release_slot(ObjectId id) {
  SlotTable& t = table();
  Slot& slot = t.slots[id.index];
  slot.object = nullptr;
  // Skip 0 on wrap-around: it marks the null id.
  if (++slot.generation == 0) slot.generation = 1;
  t.free_list.push_back(id.index);
  --t.live;
}

}  // namespace

Object::Object() {
  SlotTable& t = table();
  std::uint32_t index;
  if (!t.free_list.empty()) {
    index = t.free_list.back();
    t.free_list.pop_back();
  } else {
    index = static_cast<std::uint32_t>(t.slots.size());
    t.slots.push_back(Slot{});
  }
  Slot& slot = t.slots[index];
  slot.object = this;
  _id = ObjectId{index, slot.generation};
  ++t.live;
}

Object::~Object() { retire_id(); }

void Object::retire_id() {
  if (_id.is_null()) return;
  assert(table().slots[_id.index].object == this);
  release_slot(_id);
  _id = {};
}

Object* Object::from_id(ObjectId id) {
  if (id.is_null()) return nullptr;
  const SlotTable& t = table();
  if (id.index >= t.slots.size()) return nullptr;
  const Slot& slot = t.slots[id.index];
  return slot.generation == id.generation ? slot.object : nullptr;
}

std::size_t Object::live_count() { return table().live; }

}  // namespace engine
