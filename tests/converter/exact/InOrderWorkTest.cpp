// Pieces of work shared by two threads: results come back in order on the calling thread, and
// the first error, wherever it arises, comes back once the helper has stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "converter/exact/InOrderWork.h"
#include "tests/support/ErrorMessage.h"

namespace {

struct Outcome {
    std::vector<int> delivered;
    std::set<std::thread::id> workers;
};

// Pieces 0 to count - 1, the odd ones slower, so that the two threads overtake each other;
// failAt throws in that piece's work.
Outcome RunPieces(int threads, int count, int failAt = -1, int deliverFailAt = -1) {
    Outcome outcome;
    std::mutex workersMutex;
    const std::thread::id caller = std::this_thread::get_id();
    int planned = 0;
    RunInOrder<int, int>(
        threads,
        [&]() -> std::optional<int> {
            if (planned == count) return std::nullopt;
            return planned++;
        },
        [&](int piece) {
            {
                std::lock_guard lock(workersMutex);
                outcome.workers.insert(std::this_thread::get_id());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(piece % 2 == 1 ? 300 : 20));
            if (piece == failAt) throw std::runtime_error("piece " + std::to_string(piece));
            return piece * 10;
        },
        [&](int result) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            if (result == deliverFailAt * 10) throw std::runtime_error("stop");
            outcome.delivered.push_back(result);
        });
    return outcome;
}

TEST(RunInOrder, DeliversEveryResultInOrderOnTheCallingThread) {
    for (const int threads : {1, 2}) {
        const Outcome outcome = RunPieces(threads, 200);
        std::vector<int> expected;
        for (int i = 0; i < 200; ++i) expected.push_back(i * 10);
        EXPECT_EQ(outcome.delivered, expected) << threads;
        EXPECT_EQ(outcome.workers.size(), static_cast<std::size_t>(threads));
    }
    EXPECT_TRUE(RunPieces(2, 0).delivered.empty());
}

TEST(RunInOrder, TheFirstErrorStopsTheRestAndComesBack) {
    for (const int failAt : {0, 1, 57, 198, 199}) {
        Outcome outcome;
        EXPECT_EQ(ErrorMessage([&] { outcome = RunPieces(2, 200, failAt); }),
                  "piece " + std::to_string(failAt));
    }
    // An error of delivery (a stop asked for at a report) likewise.
    EXPECT_EQ(ErrorMessage([&] { RunPieces(2, 200, -1, 77); }), "stop");
    EXPECT_EQ(ErrorMessage([&] { RunPieces(1, 200, -1, 0); }), "stop");
}

}  // namespace
