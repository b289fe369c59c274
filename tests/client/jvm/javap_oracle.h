/*
 * Turns the text that javap prints into one Class record per "Classfile " line. parseAll reads it
 * line by line as a two-level state machine: Section says which part of a class the line belongs
 * to, and Sub which nested block inside that part. Indentation carries meaning, so indentOf
 * measures the raw line while keywords are mostly matched on the trimmed one. The records keep
 * javap's own wording for declarations; memberName and interfacesOf derive class-file names from
 * them. readFile loads such a text, and a file that cannot be opened ends up as no classes.
 */
#pragma once
// Reads the text of `javap -v -p` (the build keeps it for every compiled test class) into records
// the class-file tests compare with what parseClassFile gives.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace drovik::jvm::javap {

struct Instruction {
    uint32_t pc = 0;
    std::string mnemonic;
};

// One row of an "Exception table:". As in the class file, the range runs from `from` up to but not
// including `to`.
struct HandlerRow {
    uint32_t from = 0, to = 0, target = 0;
    std::string type;  // "any" or the class name
};

// Serves fields and methods alike. A field leaves the code parts at their defaults, and so does a
// method without a "Code:" block, which hasCode tells apart.
struct Member {
    std::string declaration;  // the Java-like first line, such as "public static void main(java.lang.String[]);"
    std::string descriptor;
    uint16_t flags = 0;
    bool hasCode = false;
    uint32_t maxStack = 0, maxLocals = 0;
    std::vector<Instruction> code;
    std::vector<HandlerRow> handlers;
    std::string signature;      // the text after "//" of a "Signature:" line
    std::string constantValue;  // "int 42", "String text", ...
};

// Operands stay as javap writes them, for example "#13.#14" for a Fieldref, so a caller has to
// resolve the indices through Class::pool.
struct PoolEntry {
    std::string kind;   // "Utf8", "Class", "Methodref", ...
    std::string value;  // the rest of the line before any "//" comment (for Utf8, all of it)
};

struct BootstrapEntry {
    uint16_t handle = 0;
    std::vector<uint16_t> arguments;
};

// The three counts come from javap's "interfaces: ..., fields: ..., methods: ..." line and not
// from the lists, so the two can be checked against each other. pool is a map because the indices
// start at 1 and have gaps: a Long or Double entry takes two.
struct Class {
    std::string file;         // the path after "Classfile "
    std::string declaration;  // "public class jvmtest.Point extends java.lang.Record implements ..."
    uint16_t flags = 0;
    uint16_t thisIndex = 0, superIndex = 0;
    uint32_t interfaceCount = 0, fieldCount = 0, methodCount = 0;
    std::map<uint32_t, PoolEntry> pool;
    std::vector<Member> fields;
    std::vector<Member> methods;
    std::string signature;
    std::vector<BootstrapEntry> bootstrapMethods;
    std::vector<std::string> recordComponents;
};

inline bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Counts blanks only, not tabs. parseAll depends on the exact result: among the members, 2 is a
// declaration, 4 an attribute and 6 a heading inside "Code:".
inline size_t indentOf(std::string_view line) {
    size_t n = 0;
    while (n < line.size() && line[n] == ' ') ++n;
    return n;
}

inline std::string trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && s[a] == ' ') ++a;
    while (b > a && s[b - 1] == ' ') --b;
    return std::string(s.substr(a, b - a));
}

// The text after "// " of a line, or empty.
inline std::string commentOf(std::string_view line) {
    size_t at = line.find("// ");
    return at == std::string_view::npos ? std::string() : trim(line.substr(at + 3));
}

// "(0x0021) ACC_PUBLIC, ACC_SUPER" -> 0x21.
inline uint16_t flagsOf(std::string_view line) {
    size_t at = line.find("(0x");
    return at == std::string_view::npos ? 0 : static_cast<uint16_t>(std::stoul(std::string(line.substr(at + 3, 4)), nullptr, 16));
}

// Removes the generic arguments "<...>" (nested) of a declaration.
inline std::string withoutGenerics(std::string_view s) {
    std::string out;
    // A depth and not a flag, because arguments nest: in "Map<K, List<V>> m;" it goes 1, 2, 1, 0
    // and "Map m;" is left. Commas and "extends" inside the brackets vanish too, which the
    // searches in interfacesOf rely on.
    int depth = 0;
    for (char c : s) {
        if (c == '<') ++depth;
        else if (c == '>') --depth;
        else if (depth == 0) out += c;
    }
    return out;
}

// The declared name of a member: the identifier before '(' (methods) or before ';' (fields).
inline std::string memberName(std::string const& declaration, std::string const& thisClassDotted) {
    if (trim(declaration) == "static {};") return "<clinit>";
    std::string d = withoutGenerics(declaration);
    size_t end = d.find('(');
    if (end == std::string::npos) end = d.rfind(';');
    // Walks back from the end of the name to the blank before it. "public jvmtest.Point(int,
    // int);" gives "jvmtest.Point", which equals the dotted class name and so stands for a
    // constructor.
    size_t begin = end;
    while (begin > 0 && d[begin - 1] != ' ') --begin;
    std::string name = d.substr(begin, end - begin);
    return name == thisClassDotted ? "<init>" : name;
}

// The direct interfaces of the class, from its declaration, as internal names.
inline std::vector<std::string> interfacesOf(Class const& c) {
    std::string d = withoutGenerics(c.declaration);
    // 0x0200 is ACC_INTERFACE. An interface lists its parents after "extends", where a class names
    // its superclass, so the flag decides which word to look for; 9 and 12 below are the lengths
    // of the two search strings.
    bool isInterface = (c.flags & 0x0200) != 0;
    size_t at = d.find(isInterface ? " extends " : " implements ");
    std::vector<std::string> out;
    if (at == std::string::npos) return out;
    std::string list = d.substr(at + (isInterface ? 9 : 12));
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        std::string name = trim(item);
        for (char& ch : name)
            if (ch == '.') ch = '/';
        out.push_back(name);
    }
    return out;
}

// Parses the whole javap output of many classes.
inline std::vector<Class> parseAll(std::string const& text) {
    std::vector<Class> classes;
    std::istringstream in(text);
    std::string line;
    // A class moves through these in order: "Constant pool:", "{" and an unindented "}" are the
    // steps, and the next "Classfile " line starts over.
    enum class Section { header, pool, members, tail } section = Section::header;
    enum class Sub { none, code, handlers, bootstrap, record, skip } sub = Sub::none;
    Member* member = nullptr;
    std::vector<Member>* memberList = nullptr;
    std::string previousLine;
    while (std::getline(in, line)) {
        if (startsWith(line, "Classfile ")) {
            classes.emplace_back().file = line.substr(10);
            section = Section::header;
            sub = Sub::none;
            member = nullptr;
            continue;
        }
        if (classes.empty()) continue;
        // Taken again for each line, because adding to classes may move the records.
        Class& c = classes.back();
        std::string t = trim(line);
        switch (section) {
        case Section::header:
            // The declaration has no label of its own; it is recognised as the line just before
            // "minor version:".
            if (startsWith(t, "minor version:")) c.declaration = trim(previousLine);
            else if (startsWith(t, "flags:")) c.flags = flagsOf(t);
            else if (startsWith(t, "this_class:")) c.thisIndex = static_cast<uint16_t>(std::stoul(t.substr(t.find('#') + 1)));
            else if (startsWith(t, "super_class:")) c.superIndex = static_cast<uint16_t>(std::stoul(t.substr(t.find('#') + 1)));
            else if (startsWith(t, "interfaces:")) {
                std::sscanf(t.c_str(), "interfaces: %u, fields: %u, methods: %u", &c.interfaceCount, &c.fieldCount,
                            &c.methodCount);
            } else if (t == "Constant pool:") section = Section::pool;
            break;
        case Section::pool: {
            if (t == "{") {
                section = Section::members;
                break;
            }
            // "#12 = Fieldref           #13.#14       // A.items:Ljava/util/List;"
            size_t eq = t.find(" = ");
            if (t.empty() || t[0] != '#' || eq == std::string::npos) break;
            uint32_t index = static_cast<uint32_t>(std::stoul(t.substr(1, eq - 1)));
            std::string rest = t.substr(eq + 3);
            size_t space = rest.find(' ');
            PoolEntry entry;
            entry.kind = rest.substr(0, space);
            // The value starts after the kind's column of 18 characters and a blank; a Utf8 value is
            // the rest of the raw line, blanks included.
            size_t valueAt = line.find(entry.kind, line.find(" = ")) + 19;
            // substr throws when the start lies beyond the end of the line, as it can for an empty
            // Utf8 value, so min holds the start back to the end.
            std::string value = line.substr(std::min(valueAt, line.size()));
            // A Utf8 value may itself contain "//", so it is neither cut nor trimmed.
            if (entry.kind != "Utf8") {
                size_t comment = value.find("//");
                if (comment != std::string::npos) value = value.substr(0, comment);
                value = trim(value);
            }
            entry.value = value;
            c.pool[index] = entry;
            break;
        }
        case Section::members: {
            if (line == "}") {
                section = Section::tail;
                sub = Sub::none;
                break;
            }
            if (t.empty()) {
                // A blank line ends a member; until one comes, another line indented by 2 does not
                // open a new member.
                member = nullptr;
                break;
            }
            size_t indent = indentOf(line);
            if (indent == 2 && member == nullptr) {
                bool isMethod = line.find('(') != std::string::npos || t == "static {};";
                memberList = isMethod ? &c.methods : &c.fields;
                member = &memberList->emplace_back();
                member->declaration = t;
                sub = Sub::none;
                break;
            }
            if (member == nullptr) break;
            if (indent == 4) {
                // An attribute line closes whatever block was open before it, which is also how
                // Sub::skip ends within a member.
                sub = Sub::none;
                if (startsWith(t, "descriptor: ")) member->descriptor = t.substr(12);
                else if (startsWith(t, "flags:")) member->flags = flagsOf(t);
                else if (startsWith(t, "Signature:")) member->signature = commentOf(t);
                else if (startsWith(t, "ConstantValue: ")) member->constantValue = line.substr(line.find("ConstantValue: ") + 15);
                else if (t == "Code:") {
                    member->hasCode = true;
                    sub = Sub::code;
                } else sub = Sub::skip;
                break;
            }
            if (sub == Sub::code || sub == Sub::handlers) {
                if (startsWith(t, "stack=")) {
                    std::sscanf(t.c_str(), "stack=%u, locals=%u", &member->maxStack, &member->maxLocals);
                } else if (t == "Exception table:") {
                    // Tested before the general rule for headings, which would match this line too
                    // and skip the rows.
                    sub = Sub::handlers;
                } else if (indent == 6 && t.back() == ':') {
                    sub = Sub::skip;  // LineNumberTable:, StackMapTable:, ...
                } else if (sub == Sub::handlers) {
                    HandlerRow row;
                    char type[512] = {};
                    // Asking for four fields drops the column titles "from to target type", where
                    // the first %u fails. The width 511 leaves room for the terminator in type.
                    if (std::sscanf(t.c_str(), "%u %u %u %511[^\n]", &row.from, &row.to, &row.target, type) == 4) {
                        std::string ty = trim(type);
                        row.type = startsWith(ty, "Class ") ? ty.substr(6) : ty;
                        member->handlers.push_back(row);
                    }
                } else {
                    // "12: putfield      #12" but not the cases of a switch ("97: 48", "default: 59").
                    size_t colon = t.find(": ");
                    if (colon != std::string::npos && colon > 0 && t.find_first_not_of("0123456789") == colon &&
                        colon + 2 < t.size() && std::isalpha(static_cast<unsigned char>(t[colon + 2]))) {
                        Instruction insn;
                        insn.pc = static_cast<uint32_t>(std::stoul(t.substr(0, colon)));
                        std::string rest = t.substr(colon + 2);
                        insn.mnemonic = rest.substr(0, rest.find(' '));
                        member->code.push_back(insn);
                    }
                }
            }
            break;
        }
        case Section::tail: {
            if (t.empty()) break;
            size_t indent = indentOf(line);
            if (indent == 0) {
                sub = Sub::none;
                if (startsWith(t, "Signature:")) c.signature = commentOf(t);
                else if (t == "BootstrapMethods:") sub = Sub::bootstrap;
                else if (t == "Record:") sub = Sub::record;
                break;
            }
            if (sub == Sub::bootstrap) {
                // "  0: #111 REF_invokeStatic ..." then "      #118 ()V" per argument.
                if (indent == 2) {
                    // In "0: #111 REF_invokeStatic" the number after '#' is read and stoul stops
                    // at the blank, so handle becomes 111, a constant pool index.
                    size_t hash = t.find('#');
                    c.bootstrapMethods.emplace_back().handle = static_cast<uint16_t>(std::stoul(t.substr(hash + 1)));
                } else if (!c.bootstrapMethods.empty() && t[0] == '#') {
                    c.bootstrapMethods.back().arguments.push_back(static_cast<uint16_t>(std::stoul(t.substr(1))));
                }
            } else if (sub == Sub::record && indent == 2 && !t.empty()) {
                std::string d = withoutGenerics(t);
                size_t end = d.rfind(';');
                // "int x;" has its ';' at 5 and the last blank at 3, so begin is 4 and the name is
                // "x". The component's deeper lines, such as its descriptor, are kept out by the
                // test for an indent of 2.
                size_t begin = d.rfind(' ', end) + 1;
                c.recordComponents.push_back(d.substr(begin, end - begin));
            }
            break;
        }
        }
        previousLine = line;
    }
    return classes;
}

// Binary mode keeps the bytes as they are. A path that cannot be opened gives an empty string, not
// an error.
inline std::string readFile(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace drovik::jvm::javap
