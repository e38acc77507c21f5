/* A game's host loop in plain C, with the library loaded at run time (LoadLibrary on Windows, dlopen
 * elsewhere) and every export looked up by its name. Plays TALE of SCRIPT, taking the answers from
 * ANSWERS ("1,Ada,2"): a 1-based option at a line, and at an await a number when the answer reads as
 * one, else the text, or nothing when it is empty. Prints the transcript `vorlane play` prints for the
 * same answers. OPTIONS are the interpreter's ("{trace: false}" for a play without --trace).
 *
 *     play_host LIBRARY SCRIPT TALE ANSWERS [OPTIONS]
 */
#include "vorlane.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

/* Each export is named once here and the list is expanded twice, first into the fields of vl and
   then into the lookups in load_library. A name added here gets both, and from then on a library
   that lacks it is refused at load time. */
#define VORLANE_EXPORTS(X)                                                                                   \
    X(vorlane_initialize_export)                                                                             \
    X(lexer_create_export)                                                                                   \
    X(lexer_report_errors_export)                                                                            \
    X(parser_create_export)                                                                                  \
    X(parser_report_errors_export)                                                                           \
    X(interpreter_create_export)                                                                             \
    X(interpreter_get_number_of_global_symbols_export)                                                       \
    X(interpreter_get_global_key_export)                                                                     \
    X(interpreter_get_global_kind_export)                                                                    \
    X(interpreter_bind_actor_export)                                                                         \
    X(interpreter_bind_function_export)                                                                      \
    X(interpreter_start_tale_export)                                                                         \
    X(interpreter_is_executing_export)                                                                       \
    X(interpreter_get_locking_statement_export)                                                              \
    X(interpreter_advance_export)                                                                            \
    X(interpreter_choose_dialogue_option_export)                                                             \
    X(interpreter_get_wait_duration_export)                                                                  \
    X(interpreter_get_number_of_function_calls_export)                                                       \
    X(interpreter_get_function_call_id_export)                                                               \
    X(interpreter_get_function_call_name_export)                                                             \
    X(interpreter_get_function_call_actor_export)                                                            \
    X(interpreter_get_function_call_arguments_length_export)                                                 \
    X(interpreter_get_function_call_argument_type_export)                                                    \
    X(interpreter_get_function_call_argument_number_export)                                                  \
    X(interpreter_get_function_call_argument_string_export)                                                  \
    X(interpreter_function_calls_clear_export)                                                               \
    X(interpreter_get_asynchronous_action_calls_length_export)                                               \
    X(interpreter_get_asynchronous_action_call_actor_export)                                                 \
    X(interpreter_get_asynchronous_action_call_action_export)                                                \
    X(interpreter_get_asynchronous_action_call_arguments_length_export)                                      \
    X(interpreter_get_asynchronous_action_call_argument_type_export)                                         \
    X(interpreter_get_asynchronous_action_call_argument_number_export)                                       \
    X(interpreter_get_asynchronous_action_call_argument_string_export)                                       \
    X(interpreter_get_asynchronous_action_call_duration_export)                                              \
    X(interpreter_asynchronous_action_calls_delete_call_export)                                              \
    X(interpreter_get_synchronous_action_call_actor_export)                                                  \
    X(interpreter_get_synchronous_action_call_action_export)                                                 \
    X(interpreter_get_synchronous_action_call_arguments_length_export)                                       \
    X(interpreter_get_synchronous_action_call_argument_type_export)                                          \
    X(interpreter_get_synchronous_action_call_argument_number_export)                                        \
    X(interpreter_get_synchronous_action_call_argument_string_export)                                        \
    X(interpreter_get_synchronous_action_call_duration_export)                                               \
    X(interpreter_get_dialogue_line_export)                                                                  \
    X(interpreter_get_number_of_options_export)                                                              \
    X(interpreter_get_dialogue_option_export)                                                                \
    X(interpreter_get_dialogue_actor_identifier_export)                                                      \
    X(interpreter_get_dialogue_actor_field_value_type_export)                                                \
    X(interpreter_get_dialogue_actor_field_value_string_export)                                              \
    X(interpreter_get_dialogue_tags_export)                                                                  \
    X(interpreter_get_dialogue_option_tags_export)                                                           \
    X(interpreter_answer_function_call_export)                                                               \
    X(interpreter_answer_function_call_string_export)

/* The exports, looked up by name; each field has the type the header declares. */
static struct {
/* __typeof__ does not evaluate its operand, so &name takes only the type from the header and
   leaves no reference for the linker to resolve. The host therefore builds without linking to the
   library. */
#define VORLANE_FIELD(name) __typeof__(&name) name;
    VORLANE_EXPORTS(VORLANE_FIELD)
#undef VORLANE_FIELD
} vl;

/* Both platforms' lookups are converted to this one function pointer type first. C allows
   converting to another function pointer type and back, but the call itself must go through the
   true type, which the cast in VORLANE_LOAD restores. */
typedef void (*Export)(void);

/* Returns 1 with every field of vl filled, or 0 after printing the reason. Nothing may be called
   through vl before it has succeeded. The library handle is not kept and never closed, so the
   pointers stay valid until the process ends. */
static int load_library(const char* path) {
#ifdef _WIN32
    HMODULE library = LoadLibraryA(path);
#define FIND(name) ((Export)(void*)GetProcAddress(library, name))
#else
    /* RTLD_NOW resolves the library's undefined functions at once, so one that cannot be resolved
       fails here rather than in the middle of a play. RTLD_LOCAL keeps its symbols out of the
       global scope, leaving dlsym as the way to reach them. */
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
#define FIND(name) ((Export)dlsym(library, name))
#endif
    if (library == NULL) {
        fprintf(stderr, "play_host: cannot load %s\n", path);
        return 0;
    }
/* Expands to plain statements that use path and library and may return, so it fits only inside
   this function. #name makes the lookup string from the same word as the field, so the two cannot
   drift apart. The first missing name ends the load. */
#define VORLANE_LOAD(name)                                                                                   \
    vl.name = (__typeof__(&name))FIND(#name);                                                                \
    if (vl.name == NULL) {                                                                                   \
        fprintf(stderr, "play_host: %s does not export " #name "\n", path);                                  \
        return 0;                                                                                            \
    }
    VORLANE_EXPORTS(VORLANE_LOAD)
#undef VORLANE_LOAD
    return 1;
}

/* An enum constant, because C does not accept a const int as the size of a static array. Ids run
   from 1 to 64, so the tables have 65 slots and slot 0 stays NULL. */
enum { Most_Globals = 64 };
/* Both tables are indexed by the bound id and hold the pointers the library returned, not copies.
   Printing names relies on those strings staying valid for the whole play. */
static const char* actor_names[Most_Globals + 1];
static const char* function_names[Most_Globals + 1];

/* Every global that holds an actor, then every one that holds a function, gets the next id. */
static void bind_kind(double interpreter, const char* kind, const char** names, int* next_id) {
    double count = vl.interpreter_get_number_of_global_symbols_export(interpreter);
    /* Stopping once next_id passes Most_Globals keeps the write below inside the table, whose last
       index is 64. Globals beyond that are left unbound. */
    for (int index = 0; index < count && *next_id <= Most_Globals; index += 1) {
        const char* name = vl.interpreter_get_global_key_export(interpreter, index);
        /* strcmp against the kind skips variables, tales and whatever else is global, so each pass
           over the full list binds a single kind. */
        if (strcmp(vl.interpreter_get_global_kind_export(interpreter, name), kind) != 0) continue;
        const char* refused = strcmp(kind, "actor") == 0
                                  ? vl.interpreter_bind_actor_export(interpreter, name, *next_id)
                                  : vl.interpreter_bind_function_export(interpreter, name, *next_id);
        /* An empty message means the binding was accepted. Only then is the id used up, so a
           refused name leaves no gap and the next global gets the same id. */
        if (*refused == '\0') names[(*next_id)++] = name;
    }
}

/* One counter runs through both passes, so an id belongs to an actor or to a function, not both.
   With actors Ann and Bob and a function f the ids are 1, 2 and 3, and actor_names[3] stays NULL.
   It must run before the tale starts, so that calls queued on the way to the first stop already
   carry their ids. */
static void bind_globals(double interpreter) {
    int next_id = 1;
    bind_kind(interpreter, "actor", actor_names, &next_id);
    bind_kind(interpreter, "function", function_names, &next_id);
}

/* Gives "?" for an id outside the table and for one that belongs to a function. An actor that was
   never bound arrives as 0 and so prints as "?" too. */
static const char* actor_name(double id) {
    int index = (int)id;
    return index >= 1 && index <= Most_Globals && actor_names[index] != NULL ? actor_names[index] : "?";
}

/* Which list an argument list belongs to. */
enum Call_List { Function_Calls, Background_Actions, Synchronous_Action };

/* "(3, "gulls")": numbers as %g writes them, texts in quotes. */
static void print_arguments(double interpreter, enum Call_List list, double call) {
    /* The synchronous action is a single slot rather than a list, so its accessors take no call
       index and the call parameter is ignored for it. */
    double count =
        list == Function_Calls ? vl.interpreter_get_function_call_arguments_length_export(interpreter, call)
        : list == Background_Actions
            ? vl.interpreter_get_asynchronous_action_call_arguments_length_export(interpreter, call)
            : vl.interpreter_get_synchronous_action_call_arguments_length_export(interpreter);
    printf("(");
    /* The index is a double because the exports take doubles. Whole numbers this small are exact
       in a double, so counting by 1 hits each argument once. */
    for (double argument = 0; argument < count; argument += 1) {
        double type = 0;
        double number = 0;
        const char* text = "";
        /* Both the number and the text are fetched whatever the type is. The accessor of the other
           kind answers with 0 or an empty string, so asking it does no harm, and the type alone
           decides which value is printed. */
        if (list == Function_Calls) {
            type = vl.interpreter_get_function_call_argument_type_export(interpreter, call, argument);
            number = vl.interpreter_get_function_call_argument_number_export(interpreter, call, argument);
            text = vl.interpreter_get_function_call_argument_string_export(interpreter, call, argument);
        } else if (list == Background_Actions) {
            type =
                vl.interpreter_get_asynchronous_action_call_argument_type_export(interpreter, call, argument);
            number = vl.interpreter_get_asynchronous_action_call_argument_number_export(interpreter, call,
                                                                                        argument);
            text = vl.interpreter_get_asynchronous_action_call_argument_string_export(interpreter, call,
                                                                                      argument);
        } else {
            type = vl.interpreter_get_synchronous_action_call_argument_type_export(interpreter, argument);
            number = vl.interpreter_get_synchronous_action_call_argument_number_export(interpreter, argument);
            text = vl.interpreter_get_synchronous_action_call_argument_string_export(interpreter, argument);
        }
        if (argument > 0) printf(", ");
        /* Type 0 is a number. %g keeps six significant digits and drops trailing zeros, so 3.0
           prints as 3, 2.50 as 2.5 and 1234567 as 1.23457e+06. */
        if (type == 0) {
            printf("%g", number);
        } else {
            printf("\"%s\"", text);
        }
    }
    printf(")");
}

/* Prints the queue in the order the tale reached its entries, then empties it. The queue mixes
   host function calls with instant actions, the ones without a positive duration. */
static void perform_calls(double interpreter) {
    double count = vl.interpreter_get_number_of_function_calls_export(interpreter);
    for (double call = 0; call < count; call += 1) {
        double actor = vl.interpreter_get_function_call_actor_export(interpreter, call);
        /* An actor of -1 marks a host function call, which is known by its id. Any other value is
           an instant action, which is known by its name. An unbound actor is 0, not -1, so it
           still takes the action branch. */
        if (actor == -1) {
            int id = (int)vl.interpreter_get_function_call_id_export(interpreter, call);
            printf("[call] %s",
                   id >= 1 && id <= Most_Globals && function_names[id] ? function_names[id] : "?");
        } else {
            printf("[%s] %s", actor_name(actor),
                   vl.interpreter_get_function_call_name_export(interpreter, call));
        }
        print_arguments(interpreter, Function_Calls, call);
        printf("\n");
    }
    /* The library appends to this queue and does not empty it when the tale advances. Without the
       clear, the next pass would print the same calls again ahead of the new ones. */
    vl.interpreter_function_calls_clear_export(interpreter);
}

/* Background actions past the ones already announced are new: the library appends them. */
static double announced = 0;

/* Prints only entries from announced up to the current length. With 2 announced and 3 in the list,
   just index 2 is printed and announced becomes 3. This holds because join is the one place that
   removes entries, and it empties the list. */
static void start_background_actions(double interpreter) {
    double length = vl.interpreter_get_asynchronous_action_calls_length_export(interpreter);
    for (double call = announced; call < length; call += 1) {
        printf("[%s] %s",
               actor_name(vl.interpreter_get_asynchronous_action_call_actor_export(interpreter, call)),
               vl.interpreter_get_asynchronous_action_call_action_export(interpreter, call));
        print_arguments(interpreter, Background_Actions, call);
        /* Durations come in microseconds: seconds(2) in a script arrives as 2000000 and prints as
           2. */
        printf(" starts, %g s in the background\n",
               vl.interpreter_get_asynchronous_action_call_duration_export(interpreter, call) / 1000000.0);
    }
    announced = length;
}

/* At a join every background action is over: retire them, highest index first. */
static void join(double interpreter) {
    printf("[join]\n");
    /* The decrement sits in the condition, so a length of 3 gives the body 2, 1 and 0, and a
       length of 0 skips it. Deleting moves the last entry into the freed place. Going from the
       end, the deleted entry is itself the last, so nothing moves; deleting index 0 first would
       bring the third entry there and change the order. */
    for (double call = vl.interpreter_get_asynchronous_action_calls_length_export(interpreter); call-- > 0;) {
        printf("[%s] %s ends\n",
               actor_name(vl.interpreter_get_asynchronous_action_call_actor_export(interpreter, call)),
               vl.interpreter_get_asynchronous_action_call_action_export(interpreter, call));
        vl.interpreter_asynchronous_action_calls_delete_call_export(interpreter, call);
    }
    /* The list is empty now, so the next background action will be appended at index 0. A stale
       count would make start_background_actions pass over it. */
    announced = 0;
    vl.interpreter_advance_export(interpreter);
}

/* The next answer of the comma-separated list into `answer`, written out after the prompt; 0 when the
 * list has run out. An empty entry is an answer too: "1,,2" holds three. */
static int next_answer(const char** answers, char* answer, size_t size) {
    if (*answers == NULL) return 0;
    /* For "1,,2" the first call yields "1" and leaves ",2", the second yields an empty answer and
       leaves "2", and the third yields "2" and sets the pointer to NULL, which marks the list as
       used up. A trailing comma likewise leaves one last empty answer. */
    const char* comma = strchr(*answers, ',');
    size_t length = comma != NULL ? (size_t)(comma - *answers) : strlen(*answers);
    /* Keeps one byte for the terminator, so a 256-byte buffer holds at most 255 characters. The
       rest of a longer entry is dropped, because the list still moves on past its comma. */
    if (length >= size) length = size - 1;
    memcpy(answer, *answers, length);
    answer[length] = '\0';
    *answers = comma != NULL ? comma + 1 : NULL;
    printf("> %s\n", answer);
    return 1;
}

/* Tags as the script writes them, after two spaces: "vo:intro calm" prints "  #vo:intro #calm". */
static void print_tags(const char* tags) {
    /* Untagged text prints nothing at all, not even the two leading spaces. */
    if (*tags == '\0') return;
    printf("  #");
    for (; *tags != '\0'; tags += 1) {
        if (*tags == ' ')
            printf(" #");
        else
            putchar(*tags);
    }
}

/* Shows the line and its options and answers it; 0 when the answers have run out. */
static int answer_dialogue(double interpreter, const char** answers) {
    /* The speaker is the actor's own "name" field when that holds a text (type 1), else the
       identifier the actor has in the script. */
    const char* speaker =
        vl.interpreter_get_dialogue_actor_field_value_type_export(interpreter, "name") == 1
            ? vl.interpreter_get_dialogue_actor_field_value_string_export(interpreter, "name")
            : vl.interpreter_get_dialogue_actor_identifier_export(interpreter);
    printf("%s: %s", speaker, vl.interpreter_get_dialogue_line_export(interpreter));
    print_tags(vl.interpreter_get_dialogue_tags_export(interpreter));
    printf("\n");
    double options = vl.interpreter_get_number_of_options_export(interpreter);
    /* A line without options consumes no answer; it is shown and passed with an advance. With
       options, choosing one takes the place of the advance. */
    if (options == 0) {
        vl.interpreter_advance_export(interpreter);
        return 1;
    }
    for (double option = 0; option < options; option += 1) {
        printf("  %g. %s", option + 1, vl.interpreter_get_dialogue_option_export(interpreter, option));
        print_tags(vl.interpreter_get_dialogue_option_tags_export(interpreter, option));
        printf("\n");
    }
    /* As the command asks again after an answer that names no option. */
    for (;;) {
        char answer[256];
        /* Running out here leaves the tale standing at its line; main then ends the play. */
        if (!next_answer(answers, answer, sizeof answer)) return 0;
        char* end = NULL;
        long choice = strtol(answer, &end, 10);
        /* strtol would skip leading blanks and accept a sign, so the first character must be a
           digit, which also refuses an empty answer. The test on end refuses "2x". A number too
           large for long is clamped to its maximum and fails the range check. */
        if (answer[0] >= '0' && answer[0] <= '9' && *end == '\0' && choice >= 1 && choice <= options) {
            /* The printed list counts from 1 and the library from 0, so the answer "2" chooses
               option 1. */
            vl.interpreter_choose_dialogue_option_export(interpreter, (double)(choice - 1));
            return 1;
        }
        /* The refused answer is already consumed, so the loop goes on with the next one in the
           list. */
        printf("Choose a number from 1 to %g.\n", options);
    }
}

/* Stop 6: answers the awaited call with a number when the answer reads as one ("4", "-2.5"), else with
 * the text; an empty answer answers nothing. 0 when the answers have run out. */
static int answer_await(double interpreter, const char** answers) {
    printf("[await]\n");
    char answer[256];
    if (!next_answer(answers, answer, sizeof answer)) return 0;
    /* A decimal number only: strtod alone would also take "inf", "nan" and "0x10". */
    const char* digits = answer + (answer[0] == '-' || answer[0] == '+');
    char* end = NULL;
    double number = strtod(answer, &end);
    /* The conditions cover each other's gaps. "inf" fails on its first character and "0x10" on the
       x. A lone "." passes both of those, but strtod converts nothing and leaves end at the dot.
       "1.2.3" stops at its second dot. "-2.5" and "1e3" pass, and the rest is sent as text. */
    int numeric = ((*digits >= '0' && *digits <= '9') || *digits == '.') &&
                  strspn(answer, "0123456789+-.eE") == strlen(answer) && *end == '\0';
    if (numeric)
        vl.interpreter_answer_function_call_export(interpreter, number);
    else if (answer[0] != '\0')
        vl.interpreter_answer_function_call_string_export(interpreter, answer);
    /* The answer has to be given before this advance. The advance happens for an empty answer too,
       so the tale moves on with the call left unanswered. */
    vl.interpreter_advance_export(interpreter);
    return 1;
}

/* Returns the whole file as a zero-terminated string that the caller frees, or NULL when the file
   cannot be opened or memory runs out. Binary mode hands the script's line ends to the lexer
   unchanged on Windows as well. */
static char* read_file(const char* path) {
    FILE* file = fopen(path, "rb");
    if (file == NULL) return NULL;
    size_t size = 0;
    size_t capacity = 4096;
    char* text = malloc(capacity);
    size_t got = 0;
    /* Each read leaves one byte free for the terminator, so the first asks for at most 4095 bytes. */
    while (text != NULL && (got = fread(text + size, 1, capacity - size - 1, file)) > 0) {
        size += got;
        /* Growing as soon as only the terminator's byte is left keeps the next request above zero.
           A request for 0 bytes would return 0 and look like the end of the file. At size 4095 the
           capacity becomes 8192, and the next read may take 4096 bytes. */
        if (capacity - size - 1 == 0) text = realloc(text, capacity *= 2);
    }
    fclose(file);
    if (text != NULL) text[size] = '\0';
    return text;
}

/* Exits 2 when the arguments, the library or the script file cannot be used, 1 when the script has
   errors or the tale does not start, and 0 when the play reaches its end or runs out of answers. */
int main(int argument_count, char** arguments) {
    if (argument_count != 5 && argument_count != 6) {
        fprintf(stderr, "usage: play_host LIBRARY SCRIPT TALE ANSWERS [OPTIONS]\n");
        return 2;
    }
#ifdef _WIN32
    /* Line ends as the library writes them: "\n", not "\r\n". */
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (!load_library(arguments[1])) return 2;
    char* source = read_file(arguments[2]);
    if (source == NULL) {
        fprintf(stderr, "play_host: cannot read %s\n", arguments[2]);
        return 2;
    }
    const char* answers = *arguments[4] != '\0' ? arguments[4] : NULL; /* "": no answers at all */

    vl.vorlane_initialize_export();
    double lexer = vl.lexer_create_export(source, NULL);
    double parser = vl.parser_create_export(lexer, NULL);
    /* A result of 1 means no errors. Because || stops early, the parser's errors are reported only
       when the lexer had none. */
    if (vl.lexer_report_errors_export(lexer) != 1 || vl.parser_report_errors_export(parser) != 1) return 1;
    double interpreter = vl.interpreter_create_export(parser, argument_count == 6 ? arguments[5] : NULL);
    bind_globals(interpreter);
    const char* message = vl.interpreter_start_tale_export(interpreter, arguments[3]);
    /* An empty message means the tale has started. */
    if (*message != '\0') {
        printf("%s\n", message);
        return 1;
    }
    /* Each pass handles one stop. The calls and background actions the tale queued on its way
       there are printed first, so the transcript keeps them ahead of the stop, and a join finds
       its actions already announced. Each case that continues must also move the tale on, or the
       loop would meet the same stop forever. */
    while (vl.interpreter_is_executing_export(interpreter) == 1) {
        perform_calls(interpreter);
        start_background_actions(interpreter);
        switch ((int)vl.interpreter_get_locking_statement_export(interpreter)) {
        case 1:
            if (!answer_dialogue(interpreter, &answers)) {
                printf("(answers ended)\n");
                return 0;
            }
            break;
        case 6:
            if (!answer_await(interpreter, &answers)) {
                printf("(answers ended)\n");
                return 0;
            }
            break;
        case 2: join(interpreter); break;
        case 3:
            /* Nothing sleeps: the wait is printed and passed at once. A duration of 500000 prints
               as 0.5. */
            printf("[wait %g s]\n", vl.interpreter_get_wait_duration_export(interpreter) / 1000000.0);
            vl.interpreter_advance_export(interpreter);
            break;
        case 4:
            printf("[%s] %s",
                   actor_name(vl.interpreter_get_synchronous_action_call_actor_export(interpreter)),
                   vl.interpreter_get_synchronous_action_call_action_export(interpreter));
            print_arguments(interpreter, Synchronous_Action, 0);
            printf(" for %g s\n",
                   vl.interpreter_get_synchronous_action_call_duration_export(interpreter) / 1000000.0);
            vl.interpreter_advance_export(interpreter);
            break;
        /* Other codes need nothing from the host. One is 0, which a tale standing on a failed
           statement reports; the advance passes that statement. */
        default: vl.interpreter_advance_export(interpreter); break;
        }
    }
    /* What the tale queued between its last stop and its end is still waiting here, since the loop
       ends before another pass could print it. */
    perform_calls(interpreter);
    start_background_actions(interpreter);
    printf("[end]\n");
    free(source);
    return 0;
}
