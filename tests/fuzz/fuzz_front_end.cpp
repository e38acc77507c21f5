// The option readers, the lexer and the parser with everything they print.
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_targets.h"

#include "analysis/analysis.h"
#include "analysis/source.h"
#include "analysis/symbols.h"
#include "main/context.h"
#include "main/options.h"
#include "support/lexer_record.h"
#include "vorlane.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory_resource>
#include <string>
#include <unordered_map>

namespace {

// Report settings at the ends of their ranges, so the reports' line arithmetic meets them all; the
// input's length picks one, so every byte of the input stays script.
constexpr std::array<const char*, 5> lexer_option_texts = {
    "{maximum_amount_of_errors_to_print: -1, error_context_amount: 2}",
    "{maximum_amount_of_errors_to_print: -1, error_context_amount: 9223372036854775807}",
    "{maximum_amount_of_errors_to_print: 2, error_context_amount: -9223372036854775808, filepath: \"a.vl\"}",
    "{maximum_amount_of_errors_to_print: -9223372036854775808, absolute_filepath: true}",
    "",
};

// The blocks one input took from the library's heap, given back when its session ends.
class Input_Heap final : public std::pmr::memory_resource {
  public:
    std::pmr::memory_resource* upstream = nullptr;
    void release_all() {
        for (auto [memory, block] : blocks)
            upstream->deallocate(memory, block.bytes, block.alignment);
        blocks.clear();
    }

  private:
    struct Block {
        std::size_t bytes;
        std::size_t alignment;
    };
    std::unordered_map<void*, Block> blocks;
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        void* memory = upstream->allocate(bytes, alignment);
        blocks[memory] = {bytes, alignment};
        return memory;
    }
    void do_deallocate(void* memory, std::size_t bytes, std::size_t alignment) override {
        blocks.erase(memory);
        upstream->deallocate(memory, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};

Input_Heap input_heap;

} // namespace

Input_Session::Input_Session() {
    static bool initialized = false;
    if (!initialized) vorlane_initialize_export();
    initialized = true;
    input_heap.upstream = library_context.heap;
    library_context.heap = &input_heap;
}

Input_Session::~Input_Session() {
    vorlane_free();
    library_context.heap = input_heap.upstream;
    input_heap.release_all();
}

void fuzz_silence_output() {
    std::fflush(stdout);
    int null_device = open("/dev/null", O_WRONLY);
    if (null_device >= 0) {
        dup2(null_device, 1);
        close(null_device);
    }
}

int fuzz_option_reader(const std::uint8_t* data, std::size_t size) {
    Input_Session session;
    std::string text = fuzz_text(data, size);
    Lexer_Options lexer_options;
    Parser_Options parser_options;
    Interpreter_Options interpreter_options;
    (void)lexer_options_read(text.c_str(), lexer_options);
    (void)parser_options_read(text.c_str(), parser_options);
    (void)interpreter_options_read(text.c_str(), interpreter_options);
    return 0;
}

int fuzz_lexer(const std::uint8_t* data, std::size_t size) {
    for (const std::string& source : fuzz_scripts_of_both_levels(data, size)) {
        Input_Session session;
        // Passing string literals sixteen bytes at a time or one by one leaves the same tokens, lines and
        // errors.
        const Lexer* plain = lexer_create(source.c_str(), nullptr, Lexer_Scan::Plain);
        const Lexer* bulk = lexer_create(source.c_str(), nullptr, Lexer_Scan::Bulk);
        if (plain == nullptr || bulk == nullptr || lexer_record(*plain) != lexer_record(*bulk))
            __builtin_trap();
        double lexer =
            lexer_create_export(source.c_str(), lexer_option_texts[size % lexer_option_texts.size()]);
        if (lexer != 0.0) {
            (void)lexer_report_errors_export(lexer);
            lexer_print_tokens_export(lexer);
        }
    }
    return 0;
}

int fuzz_parser(const std::uint8_t* data, std::size_t size) {
    for (const std::string& source : fuzz_scripts_of_both_levels(data, size)) {
        Input_Session session;
        double lexer =
            lexer_create_export(source.c_str(), lexer_option_texts[size % lexer_option_texts.size()]);
        if (lexer != 0.0) {
            (void)lexer_report_errors_export(lexer);
            double parser = parser_create_export(lexer, "");
            (void)parser_report_errors_export(parser);
            parser_print_export(parser);
        }
        // The writers' check reads the same tokens again, into an outline of its own, and the
        // editor's reading of names reads the text once more; completion is asked at a few places.
        Check_Options checks;
        checks.entries.push_back("main");
        (void)analysis_analyse(source, "fuzz.vl", &checks);
        Source_Text text = source_scan(source);
        Script_Symbols symbols = analysis_symbols(text);
        for (std::size_t at = 0; at <= text.text.size(); at += 1 + text.text.size() / 7)
            (void)analysis_completion_context(text, symbols, static_cast<std::int64_t>(at));
    }
    return 0;
}
