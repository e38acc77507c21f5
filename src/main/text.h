#pragma once

// The text, or the empty text where there is none: the tree leaves absent names and lines null, and a
// host may pass null for any text.
[[nodiscard]] constexpr const char* text_or_empty(const char* text) {
    return text != nullptr ? text : "";
}
