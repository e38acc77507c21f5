#pragma once

#include <map>
#include <string>
#include <vector>

// `vorlane lines FILE`: writes the script's string table as CSV; returns the exit status.
int run_lines(const std::vector<std::string>& arguments);

// The id,text pairs of a string table (the header row skipped); false, with the reason printed, when
// the file cannot be read or is not CSV.
bool read_string_table(const std::string& path, std::map<std::string, std::string>& texts);

// The same from the table's text; `path` names it in the reasons.
bool read_string_table_text(const std::string& text, const std::string& path,
                            std::map<std::string, std::string>& texts);
