// The walk rules of the game's lists.
#include "game/tlist.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Item {
  int value = 0;
};

TList<Item> ListOf(std::initializer_list<int> values) {
  TList<Item> list;
  for (int v : values) list.AddLast({v});
  return list;
}

std::vector<int> Values(TList<Item>& list) {
  std::vector<int> out;
  list.ForEach([&](Item& i) { out.push_back(i.value); });
  return out;
}

TEST(TListTest, FirstLastAndOrder) {
  TList<Item> list;
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.Last(), nullptr);
  list = ListOf({1, 2, 3});
  EXPECT_EQ(list.First()->value, 1);
  EXPECT_EQ(list.Last()->value, 3);
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3}));
}

// A read-only walk sees the live elements in order, and a removal made through the list
// during it leaves the walk going and is squeezed out by the next removal.
TEST(TListTest, AConstListIsWalkedInOrder) {
  TList<Item> list = ListOf({1, 2, 3, 4, 5, 6, 7, 8});
  const TList<Item>& view = list;
  Item* second = list.First();
  list.ForEach([&](Item& i) { return i.value == 2 ? (second = &i, false) : true; });
  list.Remove(*second);
  std::vector<int> seen;
  view.ForEach([&](const Item& i) {
    seen.push_back(i.value);
    if (i.value == 3) list.Remove(*list.First());  // 1: the walk is past it
  });
  EXPECT_EQ(seen, (std::vector<int>{1, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(view.First()->value, 3);
  EXPECT_EQ(view.Last()->value, 8);
  EXPECT_EQ(Values(list), (std::vector<int>{3, 4, 5, 6, 7, 8}));
}

TEST(TListTest, TheCurrentElementMayBeRemovedDuringAWalk) {
  TList<Item> list = ListOf({1, 2, 3, 4, 5});
  std::vector<int> visited;
  list.ForEach([&](Item& i) {
    visited.push_back(i.value);
    if (i.value % 2 == 1) list.Remove(i);
  });
  EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(Values(list), (std::vector<int>{2, 4}));
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.First()->value, 2);
  EXPECT_EQ(list.Last()->value, 4);
}

TEST(TListTest, AppendedElementsAreVisitedUnlessAppendedAtTheLastElement) {
  TList<Item> list = ListOf({1, 2, 3});
  std::vector<int> visited;
  list.ForEach([&](Item& i) {
    visited.push_back(i.value);
    if (i.value == 1) list.AddLast({10});   // appended while 1 is handled: visited
    if (i.value == 10) list.AddLast({20});  // 10 is last now: 20 is not visited
  });
  EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 10}));
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 10, 20}));
}

TEST(TListTest, RemovingTheNextElementSkipsIt) {
  TList<Item> list = ListOf({1, 2, 3});
  std::vector<int> visited;
  list.ForEach([&](Item& i) {
    visited.push_back(i.value);
    if (i.value == 1) list.Remove(*(&i + 1));
  });
  EXPECT_EQ(visited, (std::vector<int>{1, 3}));
}

TEST(TListTest, AWalkCanStopEarly) {
  TList<Item> list = ListOf({1, 2, 3, 4});
  int seen = 0;
  list.ForEach([&](Item&) { return ++seen < 2; });
  EXPECT_EQ(seen, 2);
}

TEST(TListTest, ReferencesStayValidWhileAWalkAppendsManyElements) {
  TList<Item> list = ListOf({1});
  list.ForEach([&](Item& i) {
    for (int k = 0; k < 10000; ++k) list.AddLast({k});
    i.value = 99;  // still the same object after the list grew
  });
  EXPECT_EQ(list.First()->value, 99);
  EXPECT_EQ(list.Count(), 10001u);
}

TEST(TListTest, ManyRemovalsKeepOrderAndCount) {
  TList<Item> list;
  for (int k = 0; k < 20000; ++k) list.AddLast({k});
  for (int round = 0; round < 3; ++round)
    list.ForEach([&](Item& i) {
      if (i.value % 3 == round) list.Remove(i);
    });
  EXPECT_TRUE(list.Empty());
  list.AddLast({7});
  EXPECT_EQ(Values(list), (std::vector<int>{7}));
  Item stranger;
  list.Remove(stranger);  // not in the list: ignored
  EXPECT_EQ(list.Count(), 1u);
}

}  // namespace
