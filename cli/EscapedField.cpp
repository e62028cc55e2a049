/*
 * Builds the escaped text byte by byte, giving the backslash and three common control characters
 * their short forms, other control characters an octal form, and copying the rest.
 */
#include "cli/EscapedField.h"

#include <cstdio>

std::string EscapedField(const std::string& text) {
    std::string field;
    field.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\':
                field += "\\\\";
                break;
            case '\t':
                field += "\\t";
                break;
            case '\n':
                field += "\\n";
                break;
            case '\r':
                field += "\\r";
                break;
            default:
                // Compared as unsigned: where char is signed, UTF-8 bytes from 0x80 up would be
                // negative and count as control characters.
                if (byte < 0x20 || byte == 0x7F) {
                    // Room for the backslash, three digits and the closing null: 0x1B gives \033.
                    char octal[5];
                    std::snprintf(octal, sizeof octal, "\\%03o", byte);
                    field += octal;
                } else {
                    field += c;
                }
        }
    }
    return field;
}
