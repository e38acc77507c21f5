// Which tales a play can come to, over the story outline's tales and jumps.
#include "analysis/analysis.h"

#include <map>

std::set<std::string> analysis_reachable_tales(const Story_Outline& story,
                                               const std::vector<std::string>& roots) {
    std::map<std::string, std::vector<std::string>> jumps;
    // Makes an entry even for a tale without jumps, since having a key is what marks a name as
    // declared below.
    for (const Story_Tale& tale : story.tales)
        jumps[tale.name];
    for (const Story_Jump& jump : story.jumps)
        jumps[jump.from].push_back(jump.to);
    std::set<std::string> reached;
    std::vector<std::string> pending(roots.rbegin(), roots.rend());
    while (!pending.empty()) {
        std::string name = std::move(pending.back());
        pending.pop_back();
        auto tale = jumps.find(name);
        // Marking a name before its jumps are pushed ends cycles: with A to B and B to A, the
        // second A is dropped here, as is an undeclared name.
        if (tale == jumps.end() || !reached.insert(name).second) continue;
        pending.insert(pending.end(), tale->second.rbegin(), tale->second.rend());
    }
    return reached;
}

std::vector<std::string> analysis_entry_tales(const Story_Outline& story) {
    std::set<std::string> jumped_to;
    for (const Story_Jump& jump : story.jumps) {
        // A tale that only jumps to itself still counts as an entry; two that jump to each other
        // do not.
        if (jump.to != jump.from) jumped_to.insert(jump.to);
    }
    std::vector<std::string> entries;
    for (const Story_Tale& tale : story.tales) {
        if (jumped_to.count(tale.name) == 0) entries.push_back(tale.name);
    }
    return entries;
}
