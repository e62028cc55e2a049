// Runs a sequence of pieces of work on the calling thread and, with two threads, on one helper
// beside it: each thread takes the next piece (planned under a lock, in order), works it out on
// its own, and the results are handed to `deliver` on the calling thread in the pieces' order.
// The first error, of a piece or of deliver, stops the taking of pieces and is raised again on
// the calling thread once the helper has stopped. What a piece is and does is the caller's.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

template <typename Piece, typename Result, typename Next, typename Work, typename Deliver>
void RunInOrder(int threads, Next next, Work work, Deliver deliver) {
    std::mutex mutex;
    std::condition_variable changed;
    int64_t taken = 0;
    bool stopped = false;
    std::exception_ptr error;
    std::map<int64_t, Result> done;  // results not yet delivered, by piece number

    const auto takeAndWork = [&]() -> bool {
        std::optional<Piece> piece;
        int64_t number;
        {
            std::lock_guard lock(mutex);
            if (stopped) return false;
            try {
                piece = next();
            } catch (...) {
                error = std::current_exception();
                stopped = true;
                changed.notify_all();
            }
            if (!piece) return false;
            number = taken++;
        }
        std::optional<Result> result;
        try {
            result.emplace(work(*piece));
        } catch (...) {
            {
                std::lock_guard lock(mutex);
                if (!error) error = std::current_exception();
                stopped = true;
            }
            changed.notify_all();
            return false;
        }
        {
            std::lock_guard lock(mutex);
            done.emplace(number, std::move(*result));
        }
        changed.notify_all();
        return true;
    };

    std::thread helper;
    bool helping = false;
    int64_t delivered = 0;
    // Hands over what is ready, in order; with wait, everything taken, as it comes.
    const auto deliverReady = [&](bool wait) {
        for (;;) {
            std::unique_lock lock(mutex);
            if (wait)
                changed.wait(lock, [&] {
                    return done.count(delivered) != 0 || delivered == taken || error;
                });
            if (error) return;
            const auto ready = done.find(delivered);
            if (ready == done.end()) return;
            Result result = std::move(ready->second);
            done.erase(ready);
            ++delivered;
            lock.unlock();
            deliver(result);
        }
    };
    const auto stopHelper = [&] {
        {
            std::lock_guard lock(mutex);
            stopped = true;
        }
        if (helping) helper.join();
        helping = false;
    };
    try {
        if (threads > 1) {
            helper = std::thread([&] {
                while (takeAndWork()) {
                }
            });
            helping = true;
        }
        while (takeAndWork()) deliverReady(false);
        deliverReady(true);
    } catch (...) {
        stopHelper();
        throw;
    }
    stopHelper();
    deliverReady(false);
    if (error) std::rethrow_exception(error);
}
