#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// `text` as a JSON string literal: quotes, backslashes and control bytes escaped, other bytes as they are.
[[nodiscard]] inline std::string json_string(std::string_view text) {
    std::string literal = "\"";
    for (char byte : text) {
        switch (byte) {
        case '"': literal += "\\\""; break;
        case '\\': literal += "\\\\"; break;
        case '\n': literal += "\\n"; break;
        case '\r': literal += "\\r"; break;
        case '\t': literal += "\\t"; break;
        default:
            if (static_cast<unsigned char>(byte) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
                literal += escape;
            } else {
                literal += byte;
            }
        }
    }
    return literal + "\"";
}
