// The question a lookup thread answers next: only the latest one asked, each numbered so that an
// answer can tell whether a later one has come since (a dropped question counts as one). Going,
// it wakes the thread for good.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

class LatestQuestion {
public:
    void Ask(const std::string& path) {
        {
            const std::lock_guard lock(mutex_);
            question_ = path;
            ++latest_;
        }
        asked_.notify_all();
    }
    void Drop() {
        const std::lock_guard lock(mutex_);
        question_.reset();
        ++latest_;
    }
    void Close() {
        {
            const std::lock_guard lock(mutex_);
            going_ = true;
            ++latest_;
        }
        asked_.notify_all();
    }
    // On the lookup's thread: the next question and its number, once one is asked; none once
    // closed.
    std::optional<std::pair<std::string, unsigned>> Next() {
        std::unique_lock lock(mutex_);
        asked_.wait(lock, [&] { return going_ || question_; });
        if (going_) return std::nullopt;
        std::pair<std::string, unsigned> next{std::move(*question_), latest_.load()};
        question_.reset();
        return next;
    }
    bool Outdated(unsigned question) const { return question != latest_.load(); }

private:
    std::mutex mutex_;
    std::condition_variable asked_;
    std::optional<std::string> question_;
    std::atomic<unsigned> latest_{0};
    bool going_ = false;
};
