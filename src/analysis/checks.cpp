// The semantic checks, run on a clean parse. None is written yet: each is one procedure called from
// `analysis_check`, walking the tree with `parser_walk_statements` where it reads tales.
#include "analysis/checks.h"

void analysis_check(const Parser& parser, Script_Analysis& analysis) {
    (void)parser;
    (void)analysis;
}
