// A whole script played as a game plays it, through the public header only: bind, start, then after
// every step perform and clear the calls, start and retire background actions on the game's own
// clock, and answer the stop the tale is on, until the tale ends.
#include "host/interpreter_host.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace {

using Host_Loop = Interpreter_Host;

// Plays a script of three tales against a small game and compares the whole transcript. In Game,
// `play` starts a tale and then repeats one round: perform the queued calls, pick up new
// background actions, retire those that are over, and answer the stop the tale is on. The rounds
// share a clock, which moves only while a stop is answered, and a list of end times, which must
// match the library's background list index by index. Functions and actors are bound before
// `play`, and the host must outlive the game.
constexpr const char* harbour_script = R"(
function play_sound(string)
function give_item(string, number)
actor Narrator { }
actor Mira { name = "Mira", mood = "wary", trust = 0 }
actor Tomas { name = "Tomas", mood = "busy" }
var gold = 10

tale Harbour {
    play_sound("gulls")
    Tomas: stroll("pier") for seconds(1) async
    Mira: look("sea") for seconds(5) async
    Narrator: "The harbour is quiet."
    wait seconds(2)
    Mira { mood = "curious" }: "A traveller? What brings you here?" {
        -> "Work."
            Mira: shrug()
            gold += 5
            Mira { trust = 1 }: "There is always work on the docks."
        -> "I am looking for Tomas." jump Market
        -> if gold > 100 then "Gold."
    }
    join
    Mira: "Come, I will show you the way."
    Mira: walk("market") for seconds(2)
    give_item("map", gold - 5)
    jump Market
}

tale Market {
    Tomas { "Tomas the trader", "cheerful" }: "Fresh fish! Who wants fish?" {
        -> "Not today."
        -> "One, please."
            gold -= 3
            give_item("fish", 1)
            Tomas: hand("fish")
            jump Farewell
    }
}

tale Farewell {
    print("gold left:", gold)
    Tomas: "Come back soon!"
}
)";

// The game: a clock in millionths of a second, the background actions it has started with the time
// each will be over (mirroring the library's list, deletions included), and the choices its player
// makes in turn. Lines starting "> " are the game's; everything else is what the library printed.
class Game {
  public:
    Game(Script_Host& host, std::deque<double> choices) : host_(host), choices_(std::move(choices)) {}

    // Returns the transcript once the tale has ended. The end is tested after the calls and
    // background actions of a round are handled, so what the last step queued is still performed.
    // Starting comes before retiring, so an action of zero length would begin and end in the same
    // round.
    std::string play(const char* tale) {
        log("start " + std::string(tale));
        Start start = host_.start(tale);
        printed(start.printed);
        if (!start.message.empty()) log("refused: " + start.message);
        while (true) {
            perform_calls();
            start_background();
            retire_background();
            if (interpreter_is_executing_export(host_.interpreter) == 0.0) break;
            answer(interpreter_get_locking_statement_export(host_.interpreter));
        }
        log("ended, status " + Script_Host::number(interpreter_get_status_export(host_.interpreter)));
        return transcript_;
    }

  private:
    void log(const std::string& line) { transcript_ += "> " + line + "\n"; }

    // A print that does not end its line is marked, so the transcript keeps the bytes exact.
    void printed(const std::string& output) {
        transcript_ += output;
        if (!output.empty() && output.back() != '\n') transcript_ += "<no line end>\n";
    }

    // Logs one entry per line of the host's call list, in its order. The loop relies on a line end
    // after the last call: without it `end` would be npos and `start` would wrap round to 0.
    void perform_calls() {
        std::string calls = host_.calls();
        for (std::size_t start = 0; start < calls.size();) {
            std::size_t end = calls.find('\n', start);
            log("perform " + calls.substr(start, end - start));
            start = end + 1;
        }
        interpreter_function_calls_clear_export(host_.interpreter);
    }

    // New entries are always appended after the ones the game knows.
    void start_background() {
        double length = interpreter_get_asynchronous_action_calls_length_export(host_.interpreter);
        for (auto index = static_cast<double>(over_at_.size()); index < length; index += 1) {
            // The end is fixed from the clock at the start: look("sea") begins at 0 with a
            // duration of 5000000, so it is over at 5000000 however the waits in between fall.
            over_at_.push_back(
                clock_ + interpreter_get_asynchronous_action_call_duration_export(host_.interpreter, index));
            log("begin " + background_entry(index));
        }
    }

    // Highest index first, since a deletion moves the last entry into the deleted one's place.
    void retire_background() {
        bool retired = false;
        for (std::size_t index = over_at_.size(); index-- > 0;) {
            if (over_at_[index] > clock_) continue;
            log("over " + background_entry(static_cast<double>(index)));
            interpreter_asynchronous_action_calls_delete_call_export(host_.interpreter,
                                                                     static_cast<double>(index));
            // Repeats the library's move on the end times. With {1000000, 5000000} at clock
            // 2000000, index 1 stays and index 0 goes; the last entry lands at 0, giving
            // {5000000}. The moved entry has already been looked at, so none is skipped.
            over_at_[index] = over_at_.back();
            over_at_.pop_back();
            retired = true;
        }
        if (!retired) return;
        std::string running = host_.background();
        log("still running: " +
            (running.empty() ? std::string("nothing") : running.substr(0, running.size() - 1)));
    }

    // Skips `index` line ends in the listing and returns the line that follows, without its line
    // end. The index must be below the number of running actions.
    [[nodiscard]] std::string background_entry(double index) const {
        std::string all = host_.background();
        std::size_t start = 0;
        for (double skipped = 0; skipped < index; skipped += 1)
            start = all.find('\n', start) + 1;
        return all.substr(start, all.find('\n', start) - start);
    }

    // Does what the stop needs, moves the clock where time passes, and moves the tale on once.
    // Codes 1 to 4 are a dialogue, a join, a wait and an action to wait for; other codes just
    // advance.
    void answer(double locking_statement) {
        switch (static_cast<int>(locking_statement)) {
        case 1: return answer_dialogue();
        case 2:
            // The game goes on once its background actions are over.
            for (double over : over_at_)
                clock_ = std::max(clock_, over);
            log("join at " + Script_Host::number(clock_));
            // The joined actions must leave both lists before the tale goes on. With look("sea")
            // due at 5000000 and the clock at 2000000, the clock jumps to 5000000 and the action
            // is retired here.
            retire_background();
            return advance();
        case 3:
            // The clock moves before the advance, but actions that ended meanwhile are retired
            // only in the next round: stroll("pier"), over at 1000000, is reported after the wait
            // until 2000000 and the advance that follows it.
            clock_ += interpreter_get_wait_duration_export(host_.interpreter);
            log("waited until " + Script_Host::number(clock_));
            return advance();
        case 4:
            log("perform and wait for " + host_.synchronous());
            clock_ += interpreter_get_synchronous_action_call_duration_export(host_.interpreter);
            return advance();
        default: return advance();
        }
    }

    // Shows the line and takes the player's next choice. Without options, or with the choices used
    // up, it advances instead. Choosing moves the tale on by itself, so no advance follows it.
    void answer_dialogue() {
        std::string shown = host_.dialogue();
        transcript_ += "> show " + shown;
        if (interpreter_get_number_of_options_export(host_.interpreter) == 0 || choices_.empty())
            return advance();
        double choice = choices_.front();
        choices_.pop_front();
        log("choose " + Script_Host::number(choice));
        printed(host_.choose(choice));
    }

    void advance() {
        log("advance");
        printed(host_.advance());
    }

    Script_Host& host_;
    std::deque<double> choices_;
    std::vector<double> over_at_;
    double clock_ = 0;
    std::string transcript_;
};

TEST_F(Host_Loop, AGamePlaysAWholeScriptThroughTheExports) {
    Script_Host host(harbour_script);
    EXPECT_EQ(host.created, "");
    EXPECT_EQ(host.bind_function("play_sound", 1), "");
    EXPECT_EQ(host.bind_function("give_item", 2), "");
    EXPECT_EQ(host.bind_actor("Narrator", 10), "");
    EXPECT_EQ(host.bind_actor("Mira", 11), "");
    EXPECT_EQ(host.bind_actor("Tomas", 12), "");
    Game game(host, {0, 1});
    // Gold goes 10 + 5 = 15, the map call gets 15 - 5 = 10, and 15 - 3 leaves 12. Calls appear
    // after the trace of their step, since they are queued and performed only once the step
    // returns: shrug() stands below `gold += 5` though the script has it first. Actor changes in
    // braces last until their dialogue is left, so Mira is wary again, with trust 0, when she
    // offers to show the way.
    EXPECT_EQ(game.play("Harbour"),
              "> start Harbour\n"
              "> perform call 1(\"gulls\")\n"
              "> begin 12.stroll(\"pier\") for 1000000\n"
              "> begin 11.look(\"sea\") for 5000000\n"
              "> show Narrator {}: The harbour is quiet.\n"
              "> advance\n"
              "\"The harbour is quiet.\" is popping: <no line end>\n"
              "> waited until 2000000\n"
              "> advance\n"
              "Old: {mood = wary}\n"
              "New: {name = Mira, mood = curious, trust = 0}\n"
              "> over 12.stroll(\"pier\") for 1000000\n"
              "> still running: 11.look(\"sea\") for 5000000\n"
              "> show Mira {mood=\"curious\", name=\"Mira\", trust=0}: A traveller? What brings you here?\n"
              "  -> Work.\n"
              "  -> I am looking for Tomas.\n"
              "  -> Gold.\n"
              "> choose 0\n"
              "Doing: gold += 5\n"
              "Old: {trust = 0}\n"
              "New: {name = Mira, mood = curious, trust = 1}\n"
              "> perform 11.shrug()\n"
              "> show Mira {mood=\"curious\", name=\"Mira\", trust=1}: There is always work on the docks.\n"
              "> advance\n"
              "\"There is always work on the docks.\" is popping: Retrieving old actor value: {trust = 0}\n"
              "Retrieving old actor value: {mood = wary}\n"
              "> join at 5000000\n"
              "> over 11.look(\"sea\") for 5000000\n"
              "> still running: nothing\n"
              "> advance\n"
              "> show Mira {mood=\"wary\", name=\"Mira\", trust=0}: Come, I will show you the way.\n"
              "> advance\n"
              "\"Come, I will show you the way.\" is popping: <no line end>\n"
              "> perform and wait for 11.walk(\"market\") for 2000000\n"
              "> advance\n"
              "Old: {name = Tomas, mood = busy}\n"
              "New: {name = Tomas the trader, mood = cheerful}\n"
              "> perform call 2(\"map\", 10)\n"
              "> show Tomas {mood=\"cheerful\", name=\"Tomas the trader\"}: Fresh fish! Who wants fish?\n"
              "  -> Not today.\n"
              "  -> One, please.\n"
              "> choose 1\n"
              "Doing: gold -= 3\n"
              "Retrieving old actor value: {name = Tomas, mood = busy}\n"
              "gold left: 12 \n"
              "> perform call 2(\"fish\", 1)\n"
              "> perform 12.hand(\"fish\")\n"
              "> show Tomas {mood=\"busy\", name=\"Tomas\"}: Come back soon!\n"
              "> advance\n"
              "\"Come back soon!\" is popping: <no line end>\n"
              "> ended, status 1\n");
}

} // namespace
