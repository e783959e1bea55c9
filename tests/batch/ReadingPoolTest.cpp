// The reading pool: results come back in input order, each as soon as those before it are done.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>

#include "batch/ReadingPool.h"

namespace marksheet {
namespace {

using namespace std::chrono_literals;

TEST(ReadingPool, WorkersRunOnlyAFewResultsAheadOfADeliverySlowerThanThem) {
    // A stack of thousands must not hold thousands of results: with delivery the slow part, the
    // workers wait instead of piling up results (at most 16, or 4 per worker, waiting).
    constexpr std::size_t count = 3000;
    std::atomic<std::size_t> taken{0}, delivered{0}, mostAhead{0};
    ReadInOrder<std::size_t>(
        count, 4,
        [&](std::size_t i) {
            const std::size_t ahead = ++taken - delivered;
            for (std::size_t seen = mostAhead;
                 ahead > seen && !mostAhead.compare_exchange_weak(seen, ahead);) {
            }
            return i;
        },
        [&](std::size_t i, std::size_t&& result) {
            EXPECT_EQ(result, i);
            if (i % 100 == 0) std::this_thread::sleep_for(1ms);
            ++delivered;
        });
    EXPECT_EQ(delivered, count);
    EXPECT_LE(mostAhead, 16u + 1u);
}

class ReadingPoolOrder : public testing::TestWithParam<unsigned> {};

TEST_P(ReadingPoolOrder, DeliversEveryResultOnceInInputOrder) {
    constexpr std::size_t count = 200;
    std::vector<int> delays(count);
    std::mt19937 random(GetParam());
    for (int& d : delays) d = static_cast<int>(random() % 300);
    std::vector<std::size_t> order;
    std::atomic<int> running{0}, mostRunning{0};
    ReadInOrder<std::string>(
        count, GetParam(),
        [&](std::size_t i) {
            const int now = ++running;
            for (int seen = mostRunning; now > seen && !mostRunning.compare_exchange_weak(seen, now);) {
            }
            std::this_thread::sleep_for(std::chrono::microseconds(delays[i]));
            --running;
            return "sheet " + std::to_string(i);
        },
        [&](std::size_t i, std::string&& result) {
            EXPECT_EQ(result, "sheet " + std::to_string(i));
            order.push_back(i);
        });
    ASSERT_EQ(order.size(), count);
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(order[i], i);
    EXPECT_LE(mostRunning.load(), static_cast<int>(GetParam())) << "never more workers than jobs";
}

INSTANTIATE_TEST_SUITE_P(Jobs, ReadingPoolOrder, testing::Values(1u, 2u, 3u, 8u, 500u));

TEST(ReadingPool, EarlyResultIsDeliveredWhileALaterOneIsStillBeingRead) {
    // The last sheet finishes only once the first has been delivered: a pool that held results back
    // until all were done would never get there.
    std::promise<void> firstDelivered;
    auto firstDeliveredFuture = firstDelivered.get_future().share();
    std::vector<std::size_t> order;
    ReadInOrder<int>(
        3, 2,
        [&](std::size_t i) {
            if (i == 2 && firstDeliveredFuture.wait_for(10s) != std::future_status::ready)
                ADD_FAILURE() << "sheet 0 was not delivered while sheet 2 was still being read";
            return static_cast<int>(i);
        },
        [&](std::size_t i, int&&) {
            order.push_back(i);
            if (i == 0) firstDelivered.set_value();
        });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2}));
}

TEST(ReadingPool, TicksWhileWaitingForASlowSheet) {
    // The sheet is read only once three ticks have come: a delivery that did not tick while it waits
    // would leave it waiting until the limit.
    std::mutex lock;
    std::condition_variable ticked;
    int ticks = 0;
    ReadInOrder<int>(
        1, 1,
        [&](std::size_t) {
            std::unique_lock guard(lock);
            if (!ticked.wait_for(guard, 60s, [&] { return ticks >= 3; }))
                ADD_FAILURE() << "only " << ticks << " ticks in a minute of waiting for the sheet";
            return 0;
        },
        [](std::size_t, int&&) {},
        [&](std::size_t) {
            {
                std::lock_guard guard(lock);
                ++ticks;
            }
            ticked.notify_all();
        },
        10ms);
}

TEST(ReadingPool, AFailingReadingReachesTheCallerAfterThoseBeforeItWereDelivered) {
    std::vector<std::size_t> delivered;
    EXPECT_THROW(ReadInOrder<int>(
                     50, 3,
                     [](std::size_t i) {
                         if (i == 7) throw std::runtime_error("broken");
                         return static_cast<int>(i);
                     },
                     [&](std::size_t i, int&&) { delivered.push_back(i); }),
                 std::runtime_error);
    ASSERT_EQ(delivered.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(delivered[i], i);
}

TEST(ReadingPool, AStopEndsTheDeliveryInOrderAndLeavesTheRestUntaken) {
    // Asked during a delivery (as a signal arriving while a record is written): the next result is
    // not delivered.
    std::atomic<int> stop{0};
    std::atomic<std::size_t> taken{0};
    std::vector<std::size_t> delivered;
    const std::size_t count = ReadInOrder<int>(
        10000, 2,
        [&](std::size_t i) {
            ++taken;
            return static_cast<int>(i);
        },
        [&](std::size_t i, int&&) {
            delivered.push_back(i);
            if (i == 5) stop = 2;
        },
        {}, 250ms, &stop);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(delivered, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_LT(taken.load(), 100u) << "the workers stop taking sheets";

    // Asked while the delivery waits for a slow sheet: it ends at the next tick, without the sheet.
    std::atomic<int> stopWhileWaiting{0};
    std::vector<std::size_t> none;
    const std::size_t waited = ReadInOrder<int>(
        3, 1,
        [&](std::size_t) {
            std::this_thread::sleep_for(300ms);
            return 0;
        },
        [&](std::size_t i, int&&) { none.push_back(i); }, [&](std::size_t) { stopWhileWaiting = 15; }, 10ms,
        &stopWhileWaiting);
    EXPECT_EQ(waited, 0u);
    EXPECT_TRUE(none.empty());
}

TEST(ReadingPool, NothingToReadCallsNothing) {
    ReadInOrder<int>(
        0, 4, [](std::size_t) -> int { throw std::logic_error("called"); },
        [](std::size_t, int&&) { FAIL(); });
}

}  // namespace
}  // namespace marksheet
