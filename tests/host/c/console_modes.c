/* Windows only: loading vorlane.dll adds processed output and virtual-terminal processing to the
 * consoles behind standard output and standard error, each remembered apart, and unloading it puts
 * both back as they were. Exits 0 when it does, 1 when not, 77 (skipped) when the process has no
 * console to try it on (under wine, `script` gives it one).
 *
 *     console_modes LIBRARY
 */
#include <stdio.h>
#include <windows.h>

static HANDLE new_console_buffer(DWORD mode) {
    HANDLE buffer =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                  CONSOLE_TEXTMODE_BUFFER, NULL);
    if (buffer != INVALID_HANDLE_VALUE && !SetConsoleMode(buffer, mode)) {
        CloseHandle(buffer);
        return INVALID_HANDLE_VALUE;
    }
    return buffer;
}

static DWORD mode_of(HANDLE console) {
    DWORD mode = 0;
    GetConsoleMode(console, &mode);
    return mode;
}

int main(int argument_count, char** arguments) {
    if (argument_count != 2) return 2;
    const DWORD wanted = ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    HANDLE output = new_console_buffer(0);
    HANDLE error = new_console_buffer(ENABLE_WRAP_AT_EOL_OUTPUT);
    if (output == INVALID_HANDLE_VALUE || error == INVALID_HANDLE_VALUE) return 77;
    HANDLE saved_output = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE saved_error = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, output);
    SetStdHandle(STD_ERROR_HANDLE, error);

    HMODULE library = LoadLibraryA(arguments[1]);
    DWORD loaded_output = mode_of(output);
    DWORD loaded_error = mode_of(error);
    BOOL unloaded = library != NULL && FreeLibrary(library);
    DWORD restored_output = mode_of(output);
    DWORD restored_error = mode_of(error);

    SetStdHandle(STD_OUTPUT_HANDLE, saved_output);
    SetStdHandle(STD_ERROR_HANDLE, saved_error);
    int ok = unloaded && (loaded_output & wanted) == wanted &&
             loaded_error == (ENABLE_WRAP_AT_EOL_OUTPUT | wanted) && restored_output == 0 &&
             restored_error == ENABLE_WRAP_AT_EOL_OUTPUT;
    printf("loaded: output %lu, error %lu; unloaded: output %lu, error %lu\n", loaded_output, loaded_error,
           restored_output, restored_error);
    return ok ? 0 : 1;
}
