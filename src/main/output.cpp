/*
 * Builds text in memory, then sends it to the standard streams. Formatted prints and flushed
 * builders both end in `output_write`, which checks the quiet switch, then the colour filter, and
 * hands the result to `platform_write`. The two switches and the filter's position are
 * process-wide state; standard error bypasses them.
 */
#include "main/output.h"

#include "main/number_format.h"
#include "main/platform.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr std::size_t format_buffer_size = 1024;

// Formats into the fixed buffer; a result that does not fit is formatted again into a text of its size.
void format_into(std::string& destination, const char* format, va_list arguments) {
    char buffer[format_buffer_size];
    va_list again;
    // The first `vsnprintf` uses up `arguments`, so the copy for a second pass must be taken
    // before it.
    va_copy(again, arguments);
    int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    if (length < 0) {
        va_end(again);
        return;
    }
    // The length leaves out the terminator: 1023 bytes still fit, 1024 take the second pass.
    if (static_cast<std::size_t>(length) < sizeof buffer) {
        destination.append(buffer, static_cast<std::size_t>(length));
    } else {
        std::size_t start = destination.size();
        // One byte more than the text, for the terminator `vsnprintf` writes; the last resize cuts
        // it off again.
        destination.resize(start + static_cast<std::size_t>(length) + 1);
        std::vsnprintf(destination.data() + start, static_cast<std::size_t>(length) + 1, format, again);
        destination.resize(start + static_cast<std::size_t>(length));
    }
    va_end(again);
}

// Where the colour filter stands: outside a sequence, after its ESC, or inside its parameters. A
// sequence split across two writes is still taken out whole.
enum class Escape_State : std::int64_t { Outside = 0, After_Escape = 1, Inside = 2 };

struct Plain_Output {
    bool plain = false;
    Escape_State state = Escape_State::Outside;
};

Plain_Output plain_output;
bool quiet_output = false;

// The state outlives the call: "\x1b[3" yields nothing and leaves it `Inside`, so a following
// "1mHi" yields "Hi".
std::string without_colour(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (char byte : text) {
        switch (plain_output.state) {
        case Escape_State::Outside:
            if (byte == '\x1b') {
                plain_output.state = Escape_State::After_Escape;
            } else {
                plain.push_back(byte);
            }
            break;
        case Escape_State::After_Escape:
            plain_output.state = byte == '[' ? Escape_State::Inside : Escape_State::Outside;
            break;
        case Escape_State::Inside:
            // Digits and ';' lie below 0x40, so parameters keep the state; a letter such as 'm'
            // (0x6d) ends the sequence and is dropped with it.
            if (byte >= 0x40 && byte <= 0x7e) plain_output.state = Escape_State::Outside;
            break;
        }
    }
    return plain;
}

} // namespace

void output_set_plain(bool plain) {
    plain_output.plain = plain;
    // Otherwise a sequence left unfinished earlier would swallow the start of the next filtered
    // text.
    plain_output.state = Escape_State::Outside;
}

void output_set_quiet(bool quiet) {
    quiet_output = quiet;
}

void output_write(std::string_view text) {
    if (quiet_output) return;
    if (plain_output.plain) {
        platform_write(stdout, without_colour(text));
    } else {
        platform_write(stdout, text);
    }
}

void output_write_error(std::string_view text) {
    platform_write(stderr, text);
}

void output_print(const char* format, ...) {
    std::string text;
    va_list arguments;
    va_start(arguments, format);
    format_into(text, format, arguments);
    va_end(arguments);
    output_write(text);
}

void text_append(Text_Builder& builder, std::string_view piece) {
    builder.text.append(piece);
}

void text_append_format(Text_Builder& builder, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    format_into(builder.text, format, arguments);
    va_end(arguments);
}

void text_append_repeated(Text_Builder& builder, char byte, std::int64_t times) {
    // Tested before the cast, which would turn a negative count into a huge size.
    if (times > 0) builder.text.append(static_cast<std::size_t>(times), byte);
}

void text_append_integer(Text_Builder& builder, std::int64_t number) {
    // The longest value, the minimum with its sign, takes 20 characters, so the conversion cannot
    // run out of room.
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    builder.text.append(digits, end);
}

void text_append_number(Text_Builder& builder, double number) {
    builder.text.append(number_format(number).view());
}

void text_flush(Text_Builder& builder) {
    output_write(builder.text);
    builder.text.clear();
}

void text_flush_when_large(Text_Builder& builder) {
    constexpr std::size_t large = 64 * 1024;
    // What stays below 64 KiB remains in the builder, so a listing still needs a closing
    // `text_flush`.
    if (builder.text.size() >= large) text_flush(builder);
}
