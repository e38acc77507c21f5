#pragma once

#include "analysis/analysis.h"
#include "parser/parser.h"

// The semantic checks of a script that lexed and parsed cleanly: each appends its findings to
// `analysis.diagnostics` as warnings (`Diagnostic_Severity::Warning`) with codes of their own from
// "V001" on, their wording kept beside the check. The declarations and the story outline are read
// before the checks run, so a check may use them.
void analysis_check(const Parser& parser, Script_Analysis& analysis);
