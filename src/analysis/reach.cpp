#include "analysis/reach.h"

#include <map>

namespace {

using Jumps = std::map<std::string, std::set<std::string>, std::less<>>;

void gather_jumps(std::span<const AST_Node_Statement_Tale> statements, std::set<std::string>& targets);

void gather_jumps(const AST_Node_Statement_Tale& statement, std::set<std::string>& targets) {
    if (const auto* jump = std::get_if<AST_Node_Statement_Command_Jump>(&statement.node)) {
        if (jump->label != nullptr) targets.insert(jump->label);
    } else if (const auto* block = std::get_if<AST_Node_Statement_If>(&statement.node)) {
        gather_jumps(block->statements, targets);
    } else if (const auto* single = std::get_if<AST_Node_Statement_If_Then>(&statement.node)) {
        if (single->statement != nullptr) gather_jumps(*single->statement, targets);
    } else if (const auto* dialogue = std::get_if<AST_Node_Statement_Tale_Dialogue>(&statement.node)) {
        for (const AST_Node_Statement_Tale_Dialogue_Option& option : dialogue->options) {
            gather_jumps(option.statements, targets);
        }
    }
}

void gather_jumps(std::span<const AST_Node_Statement_Tale> statements, std::set<std::string>& targets) {
    for (const AST_Node_Statement_Tale& statement : statements) gather_jumps(statement, targets);
}

// Each tale's name to the names its jumps lead to; a later tale of the same name adds nothing.
Jumps jumps_of(const Parser& parser, std::vector<std::string>* order) {
    Jumps jumps;
    std::set<std::string, std::less<>> taken;
    for (const AST_Node_Declaration& declaration : arena_array_view(parser.declarations)) {
        const char* name = std::visit(
            [](const auto& node) -> const char* {
                if constexpr (requires { node.identifier; }) return node.identifier;
                return nullptr;
            },
            declaration);
        if (name == nullptr || !taken.insert(name).second) continue;
        const auto* tale = std::get_if<AST_Node_Assignment_Tale>(&declaration);
        if (tale == nullptr) continue;
        gather_jumps(tale->statements, jumps[name]);
        if (order != nullptr) order->push_back(name);
    }
    return jumps;
}

} // namespace

std::set<std::string> reachable_tales(const Parser& parser, const std::vector<std::string>& roots) {
    Jumps jumps = jumps_of(parser, nullptr);
    std::set<std::string> reached;
    std::vector<std::string> pending(roots.begin(), roots.end());
    while (!pending.empty()) {
        std::string name = std::move(pending.back());
        pending.pop_back();
        auto tale = jumps.find(name);
        if (tale == jumps.end() || !reached.insert(name).second) continue;
        pending.insert(pending.end(), tale->second.begin(), tale->second.end());
    }
    return reached;
}

std::vector<std::string> tales_never_jumped_to(const Parser& parser) {
    std::vector<std::string> order;
    Jumps jumps = jumps_of(parser, &order);
    std::set<std::string> jumped_to;
    for (const auto& [name, targets] : jumps) {
        for (const std::string& target : targets) {
            if (target != name) jumped_to.insert(target);
        }
    }
    std::vector<std::string> entries;
    for (const std::string& name : order) {
        if (jumped_to.count(name) == 0) entries.push_back(name);
    }
    return entries;
}
