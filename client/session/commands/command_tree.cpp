#include "client/session/commands/command_tree.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "client/app/core/json_budget.h"
#include "platform/files.h"

namespace drovik {

namespace {

using json = nlohmann::json;

constexpr const char* kMissing = "commands.json is missing";
constexpr const char* kNotExpected = "commands.json is not what was expected";
// The game's report is one or two megabytes; a file far beyond that is not one.
constexpr uintmax_t kMaxCommandsFileBytes = uintmax_t{64} << 20;

// Whether a permission object names the "command_level" requirement anywhere: in a key or a
// string at any depth. That is the answer a search of its compact JSON text gives (the word has
// no byte that the text would escape, and no other token can hold it), without writing the text.
bool mentionsCommandLevel(const json& permissions) {
    constexpr std::string_view kWord = "command_level";
    std::vector<const json*> pending{&permissions};
    while (!pending.empty()) {
        const json* value = pending.back();
        pending.pop_back();
        if (value->is_string()) {
            if (value->get_ref<const std::string&>().find(kWord) != std::string::npos) return true;
        } else if (value->is_object()) {
            for (auto it = value->begin(); it != value->end(); ++it) {
                if (it.key().find(kWord) != std::string::npos) return true;
                pending.push_back(&it.value());
            }
        } else if (value->is_array()) {
            for (const json& element : *value) pending.push_back(&element);
        }
    }
    return false;
}

// A property value as text; false for the JSON types a property cannot have (arrays, objects,
// null), which are left out.
bool propertyText(const json& value, std::string& text) {
    char buffer[400];
    switch (value.type()) {
    case json::value_t::string:
        text = value.get_ref<const std::string&>();
        return true;
    case json::value_t::boolean:
        text = value.get<bool>() ? "true" : "false";
        return true;
    case json::value_t::number_integer: {
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value.get<int64_t>());
        text.assign(buffer, end);
        return true;
    }
    case json::value_t::number_unsigned: {
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value.get<uint64_t>());
        text.assign(buffer, end);
        return true;
    }
    case json::value_t::number_float: {
        // printf "%f" in the C locale: six digits after the point, every digit before it (a
        // double's fixed form needs at most 309 + 1 + 6 bytes and a sign).
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value.get<double>(), std::chars_format::fixed, 6);
        if (error != std::errc()) return false;
        text.assign(buffer, end);
        return true;
    }
    default:
        return false;
    }
}

// Builds one node and its subtree from a JSON object; false when the object or one of its
// descendants is malformed (a child that is no object, a "type" or "parser" that is no string, an
// "executable" that is no boolean) or the subtree is nested beyond kMaxCommandTreeDepth.
bool readCommandNode(const json& object, std::string name, bool inheritedRestriction, int depth, CommandNode& node) {
    if (depth > kMaxCommandTreeDepth) return false;
    node.name = std::move(name);
    node.kind = kCommandLiteral;
    if (auto it = object.find("type"); it != object.end()) {
        if (!it->is_string()) return false;
        const std::string& type = it->get_ref<const std::string&>();
        node.kind = type == "argument" ? kCommandArgument : type == "root" ? kCommandRoot : kCommandLiteral;
    }
    if (auto it = object.find("parser"); it != object.end()) {
        if (!it->is_string()) return false;
        node.parser = it->get_ref<const std::string&>();
    }
    if (auto it = object.find("executable"); it != object.end()) {
        if (!it->is_boolean()) return false;
        node.executable = it->get<bool>();
    }
    node.restricted = inheritedRestriction;
    if (!node.restricted)
        if (auto it = object.find("permissions"); it != object.end() && it->is_object())
            node.restricted = mentionsCommandLevel(*it);
    if (auto it = object.find("properties"); it != object.end() && it->is_object()) {
        std::string text;
        for (auto member = it->begin(); member != it->end(); ++member)
            if (propertyText(member.value(), text)) node.properties.emplace(member.key(), std::move(text));
    }
    if (auto it = object.find("redirect"); it != object.end() && it->is_array())
        for (const json& element : *it)
            if (element.is_string()) node.redirect.push_back(element.get_ref<const std::string&>());
    if (auto it = object.find("children"); it != object.end() && it->is_object()) {
        // The default JSON object keeps its members in byte-wise key order: the children's order.
        for (auto member = it->begin(); member != it->end(); ++member) {
            if (!member.value().is_object()) return false;
            CommandNode child;
            if (!readCommandNode(member.value(), member.key(), node.restricted, depth + 1, child)) return false;
            node.children.push_back(std::move(child));
        }
    }
    return true;
}

// A "run" literal with nothing after it (no children, not executable, no redirect) continues at
// the root; every other node passes the rule on to its children.
void applyRunRule(CommandNode& node) {
    if (node.kind == kCommandLiteral && node.name == "run" && node.children.empty() && !node.executable &&
        node.redirect.empty()) {
        node.redirectsToRoot = true;
        return;
    }
    for (CommandNode& child : node.children) applyRunRule(child);
}

const CommandNode* findChild(const CommandNode& node, std::string_view name) {
    // Children are sorted by their names' bytes and the names are unique (they were keys of one
    // JSON object).
    auto it = std::lower_bound(node.children.begin(), node.children.end(), name,
                               [](const CommandNode& child, std::string_view n) { return child.name < n; });
    return it != node.children.end() && it->name == name ? &*it : nullptr;
}

}  // namespace

std::string CommandNode::property(std::string_view key, std::string_view fallback) const {
    const std::string* text = findProperty(key);
    return text ? *text : std::string(fallback);
}

const std::string* CommandNode::findProperty(std::string_view key) const {
    auto it = properties.find(key);
    return it == properties.end() ? nullptr : &it->second;
}

std::shared_ptr<CommandTree> CommandTree::loadFromGameData(const std::filesystem::path& dataFolder, std::string& error) {
    platform::FileReadFailure failure;
    auto bytes = platform::readFileBytes(dataFolder / "commands.json", kMaxCommandsFileBytes, &failure);
    if (!bytes) {
        error = failure.kind == platform::FileReadFailure::TooLarge ? kNotExpected : kMissing;
        return nullptr;
    }
    return loadFromText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), error);
}

std::shared_ptr<CommandTree> CommandTree::loadFromText(std::string_view text, std::string& error) {
    // Without exceptions and without comments; a text that is no JSON is discarded.
    // A node is two levels of JSON (its object and its "children"), the root one more.
    JsonBudget budget = kDataTableJsonBudget;
    budget.depth = 2 * kMaxCommandTreeDepth + 1;
    const std::optional<json> parsed = parseJsonWithin(text, budget);
    if (!parsed || !parsed->is_object() || !parsed->contains("children")) {
        error = kNotExpected;
        return nullptr;
    }
    auto tree = std::make_shared<CommandTree>();
    if (!readCommandNode(*parsed, std::string(), false, 0, tree->root)) {
        error = kNotExpected;
        return nullptr;
    }
    tree->root.kind = kCommandRoot;
    for (CommandNode& child : tree->root.children) applyRunRule(child);
    return tree;
}

const CommandNode* findCommandPath(const CommandNode& root, const std::vector<std::string>& path) {
    const CommandNode* node = &root;
    for (const std::string& name : path) {
        node = findChild(*node, name);
        if (!node) return nullptr;
    }
    return node;
}

const CommandNode* CommandTree::findPath(const std::vector<std::string>& path) const {
    return findCommandPath(root, path);
}

const CommandNode* CommandTree::redirectTarget(const CommandNode& node) const {
    if (node.redirectsToRoot) return &root;
    if (node.redirect.empty()) return &node;
    const CommandNode* target = findPath(node.redirect);
    return target ? target : &node;
}

const std::vector<CommandNode>& continuationChildren(const CommandNode& root, const CommandNode& node) {
    if (node.redirectsToRoot) return root.children;
    if (!node.redirect.empty())
        if (const CommandNode* target = findCommandPath(root, node.redirect)) return target->children;
    return node.children;
}

std::vector<const CommandNode*> visibleChildren(const CommandNode& root, const CommandNode& node, bool allowRestricted) {
    std::vector<const CommandNode*> visible;
    for (const CommandNode& child : continuationChildren(root, node))
        if (isVisibleChild(child, allowRestricted)) visible.push_back(&child);
    return visible;
}

}  // namespace drovik
