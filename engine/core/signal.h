#pragma once
// Signal<Args...> is a typed list of handlers, declared as a member of the object that emits it:
//   Signal<const std::string&, int> chat_received;
// connect(fn) keeps the handler until the Connection is cut; connect(receiver, fn) also cuts it when
// the receiver dies (its weak handle is checked before every call), so a handler never runs for a
// dead receiver.
//
// emit() may be re-entered, and a handler may connect, disconnect, destroy the receiver or destroy
// the emitter (and so the signal) while it runs: handlers connected during an emit wait for the next
// one, cut handlers do not run, and an emit whose signal died stops after the handler that killed it.
// Exceptions from handlers propagate to the emitter's caller (the frame loop catches them).
//
// Lifetime: main thread only. A Connection may outlive its signal; disconnect() is then a no-op.
#include "engine/core/object.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

namespace detail {

struct SignalSlotBase {
  virtual ~SignalSlotBase() = default;
  bool connected = true;
  bool has_receiver = false;
  bool once = false;
  Weak<Object> receiver;

  bool callable() const { return connected && (!has_receiver || receiver.get() != nullptr); }
};

}  // namespace detail

// Handle to one connection. Copies refer to the same connection.
class Connection {
 public:
  Connection() = default;
  explicit Connection(std::weak_ptr<detail::SignalSlotBase> slot) : _slot(std::move(slot)) {}

  void disconnect() {
    if (auto s = _slot.lock()) s->connected = false;
    _slot.reset();
  }
  // False once cut, once the receiver died or once the signal is gone.
  bool connected() const {
    auto s = _slot.lock();
    return s && s->callable();
  }

 private:
  std::weak_ptr<detail::SignalSlotBase> _slot;
};

// Cuts its connection when it goes out of scope; for members of objects that are not the receiver.
class ScopedConnection {
 public:
  ScopedConnection() = default;
  ScopedConnection(Connection c) : _c(std::move(c)) {}
  ScopedConnection(ScopedConnection&& o) noexcept : _c(std::exchange(o._c, {})) {}
  ScopedConnection& operator=(ScopedConnection&& o) noexcept {
    if (this != &o) {
      _c.disconnect();
      _c = std::exchange(o._c, {});
    }
    return *this;
  }
  ~ScopedConnection() { _c.disconnect(); }
  void disconnect() { _c.disconnect(); }
  bool connected() const { return _c.connected(); }

 private:
  Connection _c;
};

template <class... Args>
class Signal {
 public:
  using Handler = std::function<void(Args...)>;

  Signal() : _state(std::make_shared<State>()) {}
  ~Signal() {
    _state->alive = false;
    for (auto& s : _state->slots) s->connected = false;
  }
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  Connection connect(Handler fn) { return add(std::move(fn), nullptr, false); }
  Connection connect(const Object* receiver, Handler fn) { return add(std::move(fn), receiver, false); }
  // Member function of the receiver: connect(this, &Panel::on_changed).
  template <class R, class M>
  requires std::is_member_function_pointer_v<M> Connection connect(R* receiver, M method) {
    return add([receiver, method](Args... args) { (receiver->*method)(std::forward<Args>(args)...); },
               receiver, false);
  }
  // Cut after the first call.
  Connection connect_once(Handler fn) { return add(std::move(fn), nullptr, true); }
  Connection connect_once(const Object* receiver, Handler fn) { return add(std::move(fn), receiver, true); }

  void emit(Args... args) const {
    std::shared_ptr<State> state = _state;  // survives the signal's death during the loop
    const std::size_t count = state->slots.size();
    ++state->emitting;
    struct Leave {
      State* s;
      ~Leave() {
        if (--s->emitting == 0) s->prune();
      }
    } leave{state.get()};
    for (std::size_t i = 0; i < count && state->alive; ++i) {
      std::shared_ptr<Slot> slot = state->slots[i];  // keeps the handler alive while it runs
      if (!slot->callable()) continue;
      if (slot->once) slot->connected = false;
      slot->fn(args...);
    }
  }
  void operator()(Args... args) const { emit(std::forward<Args>(args)...); }

  // Live connections (cut ones and those of dead receivers do not count).
  std::size_t connection_count() const {
    std::size_t n = 0;
    for (auto& s : _state->slots) n += s->callable() ? 1 : 0;
    return n;
  }
  void disconnect_all() {
    for (auto& s : _state->slots) s->connected = false;
    _state->prune();
  }

 private:
  struct Slot : detail::SignalSlotBase {
    Handler fn;
  };
  struct State {
    std::vector<std::shared_ptr<Slot>> slots;
    int emitting = 0;
    bool alive = true;
    void prune() {
      if (emitting) return;
      std::erase_if(slots, [](const std::shared_ptr<Slot>& s) { return !s->callable(); });
    }
  };

  Connection add(Handler fn, const Object* receiver, bool once) {
    auto slot = std::make_shared<Slot>();
    slot->fn = std::move(fn);
    slot->once = once;
    if (receiver) {
      slot->has_receiver = true;
      slot->receiver = Weak<Object>(const_cast<Object*>(receiver));
    }
    _state->prune();
    _state->slots.push_back(slot);
    return Connection(slot);
  }

  std::shared_ptr<State> _state;
};

}  // namespace engine
