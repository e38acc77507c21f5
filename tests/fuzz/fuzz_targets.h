#pragma once

// The entry points of the fuzz targets. Each takes one input and returns 0; a fault shows as a crash or
// a sanitizer report. libFuzzer calls them through `fuzz_main.cpp`, the replay test through a loop
// over the kept inputs, so both run exactly the same code.
#include <cstddef>
#include <cstdint>

// The three option readers on the input as an option text.
int fuzz_option_reader(const std::uint8_t* data, std::size_t size);
// The lexer, its reports and its token listing on the input as a script.
int fuzz_lexer(const std::uint8_t* data, std::size_t size);
// Lexer and parser, both reports and the tree printer on the input as a script.
int fuzz_parser(const std::uint8_t* data, std::size_t size);
// A whole play: the script is the input up to its first NUL byte, the bytes after it choose the
// host's answers.
int fuzz_pipeline(const std::uint8_t* data, std::size_t size);
// Random sequences of exports with random arguments on live handles.
int fuzz_host_interface(const std::uint8_t* data, std::size_t size);

// Everything one input does runs inside an Input_Session. The library is initialised on the first
// session only (a second initialisation fills fresh tables and keeps the old ones, as designed). The
// library's heap is swapped for one that belongs to the session: interpreters and option strings are
// never freed by design, so without it every input would leave its interpreter behind, and a long
// run would end on the memory limit. When the session ends it calls vorlane_free, then gives back
// whatever the input left on its heap, one block at a time, so AddressSanitizer sees any later use of
// it and LeakSanitizer still sees memory taken by any other way.
class Input_Session {
  public:
    Input_Session();
    ~Input_Session();
    Input_Session(const Input_Session&) = delete;
    Input_Session& operator=(const Input_Session&) = delete;
};

// Sends standard output to /dev/null: the library prints reports and traces for every input, and only
// faults matter here.
void fuzz_silence_output();
