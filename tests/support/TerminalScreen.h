// What a terminal emulator shows of what a program wrote to it: its rows, and above them the
// lines scrolled away that it keeps to scroll back to. It knows what the programs under test
// write: text (a UTF-8 character taking one column), carriage return, newline, tab stops every
// eight columns, backspace, cursor up (ESC [ n A, stopping at the top row, as terminals do) and
// erasing a line or its rest (ESC [ 2 K, ESC [ K); lines wrap at the last column. Any other
// escape sequence is kept in `unknown`, for a test to find none.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

class TerminalScreen {
public:
    TerminalScreen(int columns, int rows)
        : columns_(columns), rows_(static_cast<std::size_t>(rows), Row(columns)) {}

    void Apply(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c == '\x1b') {
                i = Escape(bytes, i);
            } else if (c == '\r') {
                column_ = 0;
                wrapPending_ = false;
            } else if (c == '\n') {
                LineFeed();
            } else if (c == '\b') {
                column_ = std::max(0, column_ - 1);
                wrapPending_ = false;
            } else if (c == '\t') {
                column_ = std::min(columns_ - 1, (column_ / 8 + 1) * 8);
            } else if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) {
                rows_[row_][written_].append(1, c);  // the rest of the character just put
            } else {
                Put(c);
            }
        }
    }

    // The lines kept above the screen, then the screen's rows down to its last that holds
    // anything; each without the spaces at its end.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines = history_;
        for (const Row& row : rows_) lines.push_back(Text(row));
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        return lines;
    }

    std::vector<std::string> unknown;  // escape sequences it does not know

private:
    using Row = std::vector<std::string>;  // a cell's character, as its UTF-8 bytes

    static std::string Text(const Row& row) {
        std::string text;
        for (const std::string& cell : row) text += cell.empty() ? " " : cell;
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    void Put(char c) {
        if (wrapPending_) {
            column_ = 0;
            LineFeed();
        }
        written_ = static_cast<std::size_t>(column_);
        rows_[row_][written_] = std::string(1, c);
        if (column_ == columns_ - 1)
            wrapPending_ = true;
        else
            ++column_;
    }

    void LineFeed() {
        wrapPending_ = false;
        if (row_ + 1 < rows_.size()) {
            ++row_;
            return;
        }
        history_.push_back(Text(rows_.front()));
        rows_.erase(rows_.begin());
        rows_.emplace_back(static_cast<std::size_t>(columns_));
    }

    // The sequence that begins at `at`; returns where it ends.
    std::size_t Escape(const std::string& bytes, std::size_t at) {
        std::size_t end = at + 1;
        if (end >= bytes.size() || bytes[end] != '[') {
            unknown.push_back(bytes.substr(at, 2));
            return end;
        }
        ++end;
        while (end < bytes.size() &&
               (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';'))
            ++end;
        if (end >= bytes.size()) {
            unknown.push_back(bytes.substr(at));
            return end;
        }
        const std::string number = bytes.substr(at + 2, end - at - 2);
        const char command = bytes[end];
        wrapPending_ = false;
        if (command == 'A') {
            const int up = number.empty() ? 1 : std::stoi(number);
            row_ -= std::min(row_, static_cast<std::size_t>(up));
        } else if (command == 'K' && (number == "2" || number.empty() || number == "0")) {
            const std::size_t from = number == "2" ? 0 : static_cast<std::size_t>(column_);
            std::fill(rows_[row_].begin() + static_cast<std::ptrdiff_t>(from), rows_[row_].end(),
                      std::string());
        } else {
            unknown.push_back(bytes.substr(at, end - at + 1));
        }
        return end;
    }

    const int columns_;
    std::vector<Row> rows_;
    std::vector<std::string> history_;
    std::size_t row_ = 0;
    int column_ = 0;
    std::size_t written_ = 0;  // the column of the last character put
    bool wrapPending_ = false;
};
