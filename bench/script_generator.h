#pragma once

#include <cstdint>
#include <string>

// Synthetic scripts for the benchmark suite. Every generator is deterministic: the same arguments give
// the same bytes, so figures from two runs measure the same text.

// The dialogue shape: tales of 8 beats, each beat 5 dialogue lines (the last with two options),
// 4 assignments and one conditional; every tale but the last ends with a jump to the next. The tales
// are tale_0, tale_1, ...; playing tale_0 choosing the first option reaches every written line. At the
// end, variables hold an actor and a tale.
[[nodiscard]] std::string generate_dialogue_script(std::int64_t written_lines);
// The number of tales generate_dialogue_script writes for that many lines.
[[nodiscard]] std::int64_t dialogue_script_tale_count(std::int64_t written_lines);

// The expression shape: tales heavy in arithmetic, host function calls and actions of all three
// kinds, with waits and joins, until the text reaches `target_bytes`.
[[nodiscard]] std::string generate_expression_script(std::int64_t target_bytes);

// The silent mix: `tales` tales in a ring (silent_0 jumps to silent_1, the last to silent_0), each
// `blocks` times if, if-then, host calls and waits of zero, then one wait of a second (the only stop)
// and the jump. Nothing in it prints. Bind `ping` before playing.
[[nodiscard]] std::string generate_silent_script(std::int64_t tales, std::int64_t blocks);
// The statements one tale of the silent mix executes, nested ones included.
[[nodiscard]] std::int64_t silent_statements_per_tale(std::int64_t blocks);

// Declarations only: `globals` variables and `actors` actors of three fields each.
[[nodiscard]] std::string generate_declarations_script(std::int64_t globals, std::int64_t actors);

// A branching story of `tales` tales: `main`, then scene_1, scene_2, ... Each tale speaks two lines, the
// second with an option that jumps on to the next tale; every third tale also has a conditional option
// that skips a few tales ahead, every tenth from the 27th one that loops back twenty tales, and every
// fortieth one that ends the play (as the last tale does). Nothing jumps to scene_25, scene_75, ...
// Made for the story map.
[[nodiscard]] std::string generate_branching_script(std::int64_t tales);
