// A tool that includes a header of the library's inside: it must not build.
#include "analysis.h"
#include "parser/parser.h"

int main() {
    return 0;
}
