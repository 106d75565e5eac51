#include "engine/core/node.h"
#include "engine/core/object.h"

#include <gtest/gtest.h>

#include <memory>

using engine::Node;
using engine::Object;
using engine::Weak;

namespace {

struct Other : Object {};

TEST(WeakHandle, ReadsNullAfterDeathEvenWhenTheSlotIsReused) {
  auto first = std::make_unique<Node>("first");
  Weak<Node> old(first.get());
  const auto old_id = first->object_id();
  first.reset();
  EXPECT_EQ(old.get(), nullptr);
  EXPECT_FALSE(old.is_null());  // it had an object: it is dead, not empty

  // The freed slot is the next one handed out: same index, new generation.
  auto second = std::make_unique<Node>("second");
  EXPECT_EQ(second->object_id().index, old_id.index);
  EXPECT_NE(second->object_id().generation, old_id.generation);
  EXPECT_EQ(old.get(), nullptr);
  EXPECT_EQ(Object::from_id(old_id), nullptr);
  EXPECT_EQ(Weak<Node>(second.get()).get(), second.get());
}

TEST(WeakHandle, FromABasePointerChecksTheType) {
  Other other;
  Node node;
  Object* as_object = &node;
  EXPECT_EQ(Weak<Node>(as_object).get(), &node);
  Object* wrong = &other;
  Weak<Node> none(wrong);
  EXPECT_TRUE(none.is_null());
  EXPECT_EQ(none.get(), nullptr);
  Weak<Object> up = Weak<Node>(&node);  // widening keeps the id
  EXPECT_EQ(up.get(), &node);
  EXPECT_EQ(Weak<Node>().get(), nullptr);
  EXPECT_EQ(Object::from_id({}), nullptr);
  EXPECT_EQ(Object::from_id({1u << 30, 1}), nullptr);  // an index past the table
}

TEST(WeakHandle, LiveCountReturnsToItsStart) {
  const auto before = Object::live_count();
  {
    Node a;
    a.make_child<Node>("b")->make_child<Node>("c");
    EXPECT_EQ(Object::live_count(), before + 3);
  }
  EXPECT_EQ(Object::live_count(), before);
}

}  // namespace
