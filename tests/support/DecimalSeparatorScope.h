// Sets the process-wide decimal separator for one test and puts the previous one back.
#pragma once

#include <string>

#include "platform/DecimalSeparator.h"

class DecimalSeparatorScope {
public:
    explicit DecimalSeparatorScope(const std::string& separator) : previous_(DecimalSeparator()) {
        SetDecimalSeparator(separator);
    }
    ~DecimalSeparatorScope() { SetDecimalSeparator(previous_); }
    DecimalSeparatorScope(const DecimalSeparatorScope&) = delete;
    DecimalSeparatorScope& operator=(const DecimalSeparatorScope&) = delete;

private:
    std::string previous_;
};
