#pragma once
// Object is the base of everything that a callback, timer, task or signal connection may refer to
// after the fact. Each live object owns one slot in a process-wide table; its id is the slot index
// plus the slot's generation, so an id taken from a dead object never resolves to whatever lives in
// the reused slot. Weak<T> wraps such an id: cheap to copy, safe to keep past the object's death, and
// get() gives nullptr once the object is gone.
//
// Lifetime: objects are neither copyable nor movable (their id is their identity). The table is
// touched from the main thread only; do not create, destroy or resolve objects on other threads.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>

namespace engine {

struct ObjectId {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;  // 0 never names a live object

  bool is_null() const { return generation == 0; }
  friend bool operator==(const ObjectId&, const ObjectId&) = default;
};

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjectId object_id() const { return _id; }

  // The live object with this id, or nullptr when it died (or the id is null).
  static Object* from_id(ObjectId id);
  // Number of live objects: lets tests check that nothing leaked.
  static std::size_t live_count();

 protected:
  // Makes every handle to this object read dead from now on. A base class whose destructor runs after
  // the derived part is gone calls it first, so no callback reaches a half-destroyed object.
  void retire_id();

 private:
  ObjectId _id;
};

template <class T>
class Weak {
  static_assert(std::is_base_of_v<Object, T>, "Weak<T> needs T derived from Object");

 public:
  Weak() = default;
  Weak(T* object) : _id(object ? static_cast<const Object*>(object)->object_id() : ObjectId{}) {}
  // From a base pointer: empty when the object is not a T.
  template <class U>
  requires(std::is_base_of_v<Object, U> && !std::is_convertible_v<U*, T*>) explicit Weak(U* object)
      : Weak(dynamic_cast<T*>(object)) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> Weak(const Weak<U>& other) : _id(other.id()) {}

  T* get() const {
    Object* o = Object::from_id(_id);
    return o ? static_cast<T*>(o) : nullptr;
  }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool expired() const { return get() == nullptr; }
  // True when the handle was never given an object (as opposed to one that died).
  bool is_null() const { return _id.is_null(); }
  void reset() { _id = {}; }
  ObjectId id() const { return _id; }

  friend bool operator==(const Weak& a, const Weak& b) { return a._id == b._id; }

 private:
  ObjectId _id;
};

}  // namespace engine

template <>
struct std::hash<engine::ObjectId> {
  std::size_t operator()(const engine::ObjectId& id) const noexcept {
    return std::hash<std::uint64_t>()((std::uint64_t(id.generation) << 32) | id.index);
  }
};
