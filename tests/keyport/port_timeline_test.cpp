/*
 * Checks the ring that carries stamped port bytes from a key reader to the program, first on one
 * thread, then with one thread pushing while another takes. Push gives false when the ring is
 * full; TakeUpTo gives the next change due by the time asked, or nothing.
 */
#include "keyport/port_timeline.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Changes = std::vector<std::pair<int64_t, int>>;

Changes TakeAll(PortTimeline& timeline, int64_t until_ns) {
  Changes changes;
  while (auto change = timeline.TakeUpTo(until_ns))
    changes.push_back({change->at_ns, change->byte});
  return changes;
}

}  // namespace

TEST(PortTimeline, HandsOverChangesInTimeOrderUpToTheTimeAsked) {
  auto timeline = std::make_unique<PortTimeline>();
  EXPECT_TRUE(timeline->Push(100, 57));
  EXPECT_TRUE(timeline->Push(150, 57));  // a repeat
  EXPECT_TRUE(timeline->Push(200, 185));
  EXPECT_TRUE(timeline->Push(190, 16));  // stamped before the last: takes its time
  EXPECT_EQ(TakeAll(*timeline, 99), Changes{});
  EXPECT_EQ(TakeAll(*timeline, 100), (Changes{{100, 57}}));
  // The repeat at 150 is missing because its byte equals the one before it.
  EXPECT_EQ(TakeAll(*timeline, 500), (Changes{{200, 185}, {200, 16}}));

  // A full ring loses the change rather than wait; taking makes room again.
  timeline->Reset();
  // Neighbouring bytes differ, or they would be passed over as repeats and the count at the end
  // would fall short.
  for (size_t i = 0; i < PortTimeline::kCapacity; ++i) {
    ASSERT_TRUE(timeline->Push(static_cast<int64_t>(i), static_cast<uint8_t>(i % 2)));
  }
  EXPECT_FALSE(timeline->Push(1'000'000, 57));
  EXPECT_EQ(TakeAll(*timeline, 0), (Changes{{0, 0}}));
  EXPECT_TRUE(timeline->Push(1'000'000, 57));
  EXPECT_EQ(TakeAll(*timeline, INT64_MAX).size(), PortTimeline::kCapacity);
}

TEST(PortTimeline, LosesNothingBetweenTwoThreadsAcrossManyTurnsOfTheRing) {
  auto timeline = std::make_unique<PortTimeline>();
  constexpr int kChanges = 200'000;
  std::thread reader([&timeline] {
    for (int i = 0; i < kChanges; ++i) {
      // A refused change is pushed again until there is room; giving up would leave a gap in the
      // stamps, which the taking side checks one by one.
      while (!timeline->Push(i, static_cast<uint8_t>(i % 2 == 0 ? 57 : 185))) {
        std::this_thread::yield();
      }
    }
  });
  int taken = 0;
  while (taken < kChanges) {
    if (auto change = timeline->TakeUpTo(INT64_MAX)) {
      ASSERT_EQ(change->at_ns, taken);
      ASSERT_EQ(change->byte, taken % 2 == 0 ? 57 : 185);
      ++taken;
    }
  }
  reader.join();
  EXPECT_EQ(timeline->TakeUpTo(INT64_MAX), std::nullopt);
}
