// Runs one task per file, several at once, each failure reported for its file without stopping
// the others, each file with its bar. A stop request (a signal) ends every task under way at its
// next progress report: the converter unwinds, removing its temporary and keeping the old
// target; files already done stay.
#pragma once

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/ProgressDisplay.h"
#include "converter/ProgressSink.h"

struct BatchResult {
    int done = 0;
    int failed = 0;
    int left = 0;  // stopped midway or never begun
};

// An error about another file than the one worked on: an existing target, say.
class FileError : public std::runtime_error {
public:
    FileError(const std::string& file, const std::string& message)
        : std::runtime_error(message), file_(file) {}
    const std::string& file() const { return file_; }

private:
    std::string file_;
};

// The work on file `index`, reporting through `sink`; returns the line that stands for it once
// done (may be empty), or raises the error that names why not.
using FileTask = std::function<std::string(std::size_t index, ProgressSink& sink)>;

// `files` name the files for bars and errors; `stop` is read, never written; `jobs` tasks run at
// once.
BatchResult RunBatch(const std::vector<std::string>& files, int jobs, ProgressDisplay& display,
                     const std::atomic<int>& stop, const FileTask& task);
