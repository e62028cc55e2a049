// Work under way that cannot finish before the test lets it: while one lives, the programs this
// process starts hold their reads of the files whose path holds `part` where they reach offset
// `from` (on their `pass`-th arrival there) until Release() (held/HeldReads.cpp, preloaded).
// Where this process runs with AddressSanitizer, its runtime is preloaded first, as it must be.
#pragma once

#include <link.h>
#include <stdlib.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/TemporaryFolder.h"

class HeldReads {
public:
    HeldReads(const std::string& part, off_t from, int pass = 1) : gate_(folder_ / "gate") {
        std::string preload = SanitizerRuntime();
        if (!preload.empty()) preload += ' ';
        preload += TEMPOLOT_HELD_READS;
        setenv("LD_PRELOAD", preload.c_str(), 1);
        setenv("TEMPOLOT_HELD_READS_OF", part.c_str(), 1);
        setenv("TEMPOLOT_HELD_READS_FROM", std::to_string(from).c_str(), 1);
        setenv("TEMPOLOT_HELD_READS_PASS", std::to_string(pass).c_str(), 1);
        setenv("TEMPOLOT_HELD_READS_GATE", gate_.c_str(), 1);
    }
    ~HeldReads() {
        Release();
        for (const char* name : {"LD_PRELOAD", "TEMPOLOT_HELD_READS_OF", "TEMPOLOT_HELD_READS_FROM",
                                 "TEMPOLOT_HELD_READS_PASS", "TEMPOLOT_HELD_READS_GATE"})
            unsetenv(name);
    }
    HeldReads(const HeldReads&) = delete;
    HeldReads& operator=(const HeldReads&) = delete;

    // Whether a read waits (from then on the work stands still until released).
    bool Held() const { return std::filesystem::exists(gate_ + ".held"); }
    void Release() const { std::ofstream{gate_}; }

private:
    static std::string SanitizerRuntime() {
        std::string found;
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* into) {
                const std::string name = info->dlpi_name ? info->dlpi_name : "";
                if (name.find("libasan.so") != std::string::npos)
                    *static_cast<std::string*>(into) = name;
                return 0;
            },
            &found);
        return found;
    }

    TemporaryFolder folder_;
    std::string gate_;
};
