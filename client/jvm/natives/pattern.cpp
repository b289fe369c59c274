// The pattern engine: a parser of the ECMAScript pattern language into a small tree, a code
// generator into a backtracking program (counted repetitions expanded, each repetition's
// captures cleared at the start of every iteration, an iteration past the minimum that matches
// nothing refused), and the matcher, which keeps its choice points and the values they restore on
// one explicit stack.
#include "client/jvm/natives/pattern.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace drovik::jvm {

// File-local, named apart from the other sources of the library's unity batches.
namespace pattern_code {

// Instructions of the program that run() executes. One that succeeds goes on to the next
// instruction unless it names a target; one that fails sends run() back to the newest choice on
// its stack. Targets are indexes into the program, slots are indexes into the slot array.
enum Op : uint8_t {
    kChar,      // a: the byte
    kCharFold,  // a: the lower-case letter; the text's byte is lower-cased first
    kAny,       // any byte but a line break
    kSet,       // a: the set
    kBol,       // flag: multi-line
    kEol,       // flag: multi-line
    kWord,      // flag: negated (\B)
    kBackref,   // a: the group; flag: fold case
    kSplit,     // go to a, coming back to b on failure
    kJmp,       // a
    kSave,      // a: the slot, set to the position
    kReset,     // slots a up to b cleared
    kCheck,     // fails when slot a holds the position (an iteration that matched nothing)
    kLook,      // a: where to go on; flag: negative. The body follows and ends with kLookEnd.
    kLookEnd,
    kMatch,
};

enum NodeKind : uint8_t { nEmpty, nChar, nAny, nSet, nBol, nEol, nWord, nBackref, nGroup, nLook, nConcat, nAlt, nRepeat };

// Children are named by their index in PatternCompiler::nodes, not by pointer, so the vector may
// grow during parsing. A node is added after its children, so a child's index is lower than its
// parent's; findEmpty depends on that order.
struct Node {
    NodeKind kind = nEmpty;
    bool flag = false;     // nWord: negated; nLook: negative; nRepeat: greedy
    int32_t a = 0;         // nChar: byte; nSet: set; nBackref, nGroup: group (-1: not capturing); nRepeat: min
    int32_t b = 0;         // nRepeat: max, -1 for no bound
    int32_t firstGroup = 0;  // nRepeat: the groups inside, cleared at each iteration
    int32_t groupCount = 0;
    std::vector<int32_t> kids;
};

using Set = std::array<uint64_t, 4>;

// A set is 256 bits in four words, one bit for each byte value. For 'a', which is 97, the word is
// 97 >> 6 = 1 and the bit is 97 & 63 = 33.
bool inSet(Set const& s, uint8_t c) { return (s[c >> 6] >> (c & 63)) & 1; }
void addToSet(Set& s, int c) { s[c >> 6] |= uint64_t{1} << (c & 63); }
void addRange(Set& s, int lo, int hi) {
    for (int c = lo; c <= hi; ++c) addToSet(s, c);
}
bool isLineBreak(uint8_t c) { return c == '\n' || c == '\r'; }
bool isWordByte(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
uint8_t lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }
bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// \d \w \s and their complements.
Set classEscapeSet(char c) {
    Set s{};
    // Setting bit 0x20 turns 'D' into 'd', so both cases build the same base set and the
    // upper-case letter inverts it below. The complement spans all 256 byte values, so \D, \W and
    // \S also accept bytes from 0x80 up.
    switch (c | 0x20) {
    case 'd': addRange(s, '0', '9'); break;
    case 'w':
        addRange(s, 'a', 'z');
        addRange(s, 'A', 'Z');
        addRange(s, '0', '9');
        addToSet(s, '_');
        break;
    default: addRange(s, 9, 13); addToSet(s, ' '); break;
    }
    if (c >= 'A' && c <= 'Z')
        for (auto& word : s) word = ~word;
    return s;
}
// strchr also finds the terminating zero of its string, so a zero byte in the pattern has to be
// ruled out separately.
bool isClassEscape(char c) { return std::strchr("dDwWsS", c) != nullptr && c != 0; }

}  // namespace pattern_code

using namespace pattern_code;

// Turns the pattern text into nodes and the nodes into instructions in out. compile() runs the
// steps in a fixed order: countGroups, disjunction, findEmpty, then emit. After a failure nothing
// is rolled back, since compile() gives up the whole Pattern.
struct PatternCompiler {
    std::string_view src;
    size_t at = 0;
    bool ignoreCase = false;
    bool multiLine = false;
    bool failed = false;
    int32_t depth = 0;
    int32_t groups = 0;       // opened so far
    int32_t totalGroups = 0;  // in the whole pattern
    std::vector<Node> nodes;
    std::vector<bool> canBeEmpty;
    Pattern& out;

    explicit PatternCompiler(Pattern& p) : out(p) {}

    // Callers test failed and not the returned value, because -1 is also classAtom's normal answer
    // for a set.
    int32_t fail() {
        failed = true;
        return -1;
    }
    bool more() const { return at < src.size(); }
    char peek() const { return src[at]; }
    int32_t add(Node n) {
        nodes.push_back(std::move(n));
        return static_cast<int32_t>(nodes.size() - 1);
    }
    int32_t charNode(int c) {
        Node n;
        n.kind = nChar;
        n.a = c & 0xff;
        return add(std::move(n));
    }
    int32_t setNode(Set const& s) {
        out.sets_.push_back(s);
        Node n;
        n.kind = nSet;
        n.a = static_cast<int32_t>(out.sets_.size() - 1);
        return add(std::move(n));
    }

    // The capturing groups of the pattern, counted ahead so that a back-reference can name a
    // group that opens later.
    void countGroups() {
        // Follows the parser's own rules: a backslash hides the next character, a '(' inside a
        // class is a member, and "(?" opens no capturing group. The pattern "(a)(?:b)[(]\(c"
        // therefore counts 1.
        bool inClass = false;
        for (size_t i = 0; i < src.size(); ++i) {
            char c = src[i];
            if (c == '\\') {
                ++i;
            } else if (inClass) {
                if (c == ']') inClass = false;
            } else if (c == '[') {
                inClass = true;
                if (i + 1 < src.size() && src[i + 1] == ']') {
                    // "[]" is the empty class: its ']' closes it
                }
            } else if (c == '(' && (i + 1 >= src.size() || src[i + 1] != '?')) {
                ++totalGroups;
            }
        }
    }

    int32_t disjunction() {
        // The limit bounds the recursion from disjunction through alternative, term, atom and
        // group back to here. It bounds emit's recursion as well, because emit descends the tree
        // built this way.
        if (++depth > Pattern::kMaxNesting) return fail();
        std::vector<int32_t> alternatives{alternative()};
        while (!failed && more() && peek() == '|') {
            ++at;
            alternatives.push_back(alternative());
        }
        --depth;
        if (failed) return -1;
        if (alternatives.size() == 1) return alternatives[0];
        Node n;
        n.kind = nAlt;
        n.kids = std::move(alternatives);
        return add(std::move(n));
    }

    int32_t alternative() {
        std::vector<int32_t> terms;
        // The ')' is left in place for group() to consume. At the top level no group is open, so
        // it stays unread and compile() sees it through more().
        while (!failed && more() && peek() != '|' && peek() != ')') {
            int32_t t = term();
            if (failed) return -1;
            terms.push_back(t);
        }
        if (terms.size() == 1) return terms[0];
        Node n;
        // An alternative without terms, as after the bar in "a|", becomes nEmpty and matches at
        // the current position without consuming anything.
        n.kind = terms.empty() ? nEmpty : nConcat;
        n.kids = std::move(terms);
        return add(std::move(n));
    }

    static int32_t saturatingAppend(int32_t value, char digit) {
        // The product is formed in 64 bits and capped at 1073741823, so a long run of digits
        // cannot overflow the 32-bit count.
        int64_t v = int64_t{value} * 10 + (digit - '0');
        return static_cast<int32_t>(std::min<int64_t>(v, std::numeric_limits<int32_t>::max() / 2));
    }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // A quantifier at `at`: moves past it and gives true; else leaves `at` where it was.
    bool quantifier(int32_t& min, int32_t& max) {
        if (!more()) return false;
        char c = peek();
        if (c == '*' || c == '+' || c == '?') {
            ++at;
            min = c == '+' ? 1 : 0;
            max = c == '?' ? 1 : -1;
            return true;
        }
        if (c != '{') return false;
        // "{3}" gives 3 and 3, "{2,}" gives 2 and -1, "{2,5}" gives 2 and 5. "{,5}" and "{2" are
        // no quantifiers, and their brace is later read as a plain character. By then min may
        // already be overwritten, so neither output means anything after false.
        size_t i = at + 1;
        if (i >= src.size() || !isDigit(src[i])) return false;
        min = 0;
        while (i < src.size() && isDigit(src[i])) min = saturatingAppend(min, src[i++]);
        max = min;
        if (i < src.size() && src[i] == ',') {
            ++i;
            if (i < src.size() && isDigit(src[i])) {
                max = 0;
                while (i < src.size() && isDigit(src[i])) max = saturatingAppend(max, src[i++]);
            } else {
                max = -1;
            }
        }
        if (i >= src.size() || src[i] != '}') return false;
        at = i + 1;
        return true;
    }

    int32_t term() {
        // Groups are numbered in sequence, so those opened inside the atom form one run. For the
        // repeated atom of "(a)((b)c)*", groups goes from 1 to 3, which gives firstGroup 2 and
        // groupCount 2.
        int32_t groupsBefore = groups;
        bool quantifiable = true;
        int32_t atom = this->atom(quantifiable);
        if (failed) return -1;
        int32_t min = 0, max = 0;
        if (!quantifier(min, max)) return atom;
        // Refuses a reversed range such as "a{5,2}" and a repeated '^', '$', \b or \B. A lookahead
        // leaves quantifiable true, so it may be repeated.
        if (!quantifiable || (max >= 0 && max < min)) return fail();
        bool greedy = true;
        if (more() && peek() == '?') {
            ++at;
            greedy = false;
        }
        Node n;
        n.kind = nRepeat;
        n.flag = greedy;
        n.a = min;
        n.b = max;
        n.firstGroup = groupsBefore + 1;
        n.groupCount = groups - groupsBefore;
        n.kids = {atom};
        return add(std::move(n));
    }

    int32_t atom(bool& quantifiable) {
        char c = src[at];
        switch (c) {
        case '^':
        case '$': {
            ++at;
            quantifiable = false;
            Node n;
            n.kind = c == '^' ? nBol : nEol;
            return add(std::move(n));
        }
        case '.': {
            ++at;
            Node n;
            n.kind = nAny;
            return add(std::move(n));
        }
        case '(': return group();
        case '[': return characterClass();
        case '\\': return escape(quantifiable);
        case '*':
        case '+':
        case '?': return fail();
        case '{': {
            int32_t min, max;
            size_t was = at;
            if (quantifier(min, max)) return fail();  // nothing to repeat
            // A brace that starts no quantifier stands for itself, so "x{y" matches those three
            // characters.
            at = was + 1;
            return charNode('{');
        }
        default: ++at; return charNode(static_cast<uint8_t>(c));
        }
    }

    int32_t group() {
        ++at;
        Node n;
        n.kind = nGroup;
        n.a = -1;
        if (more() && peek() == '?') {
            if (at + 1 >= src.size()) return fail();
            char kind = src[at + 1];
            if (kind == '=' || kind == '!') {
                n.kind = nLook;
                n.flag = kind == '!';
            } else if (kind != ':') {
                // Other forms after "(?", such as named groups and lookbehind with '<', make the
                // pattern fail to compile.
                return fail();
            }
            at += 2;
        } else {
            // The number is taken before the body is parsed, so groups count by their opening
            // parenthesis: in "((a)b)" the outer group is 1 and the inner one 2.
            n.a = ++groups;
        }
        int32_t body = disjunction();
        if (failed) return -1;
        if (!more() || peek() != ')') return fail();
        ++at;
        n.kids = {body};
        return add(std::move(n));
    }

    // The character after a backslash that names one byte, or -1 (failed set) when it is not one.
    int escapedByte(bool inClass) {
        // Reads without a bounds check, so `at` must be on an existing character. Both callers
        // step past the backslash and test more() first.
        char c = src[at++];
        switch (c) {
        case 't': return 9;
        case 'n': return 10;
        case 'v': return 11;
        case 'f': return 12;
        case 'r': return 13;
        case 'b':
            if (inClass) return 8;
            break;
        case '0':
            // A digit after \0 is refused, so "\01" is neither an octal escape nor a zero byte
            // followed by '1'.
            if (more() && isDigit(peek())) return fail();
            return 0;
        case 'c':
            // Keeps the low five bits of the letter: \cJ is 74 & 31 = 10, and the lower-case
            // letter gives the same byte.
            if (more() && isLetter(peek())) return src[at++] & 31;
            return fail();
        case 'x': {
            if (at + 2 > src.size() || hexValue(src[at]) < 0 || hexValue(src[at + 1]) < 0) return fail();
            int v = hexValue(src[at]) * 16 + hexValue(src[at + 1]);
            at += 2;
            return v;
        }
        case 'u': {
            if (at + 4 > src.size()) return fail();
            int v = 0;
            for (int i = 0; i < 4; ++i) {
                int h = hexValue(src[at + i]);
                if (h < 0) return fail();
                v = v * 16 + h;
            }
            at += 4;
            return v;
        }
        default: break;
        }
        if (isDigit(c)) return fail();
        return static_cast<uint8_t>(c);  // an identity escape
    }

    int32_t escape(bool& quantifiable) {
        ++at;
        if (!more()) return fail();
        char c = peek();
        if (c == 'b' || c == 'B') {
            ++at;
            quantifiable = false;
            Node n;
            n.kind = nWord;
            n.flag = c == 'B';
            return add(std::move(n));
        }
        // The whole run of digits is one number, so "\12" means group 12 and fails when the
        // pattern has fewer groups. It is not read as group 1 followed by a '2'.
        if (c >= '1' && c <= '9') {
            int32_t group = 0;
            while (more() && isDigit(peek())) group = saturatingAppend(group, src[at++]);
            if (group > totalGroups) return fail();
            Node n;
            n.kind = nBackref;
            n.a = group;
            return add(std::move(n));
        }
        if (isClassEscape(c)) {
            ++at;
            return setNode(classEscapeSet(c));
        }
        int v = escapedByte(false);
        if (failed) return -1;
        if (v < 0x80) return charNode(v);
        // A code point past ASCII stands for its UTF-8 bytes, in sequence.
        char bytes[3];
        size_t count = v < 0x800 ? 2 : 3;
        if (count == 2) {
            bytes[0] = static_cast<char>(0xc0 | (v >> 6));
            bytes[1] = static_cast<char>(0x80 | (v & 0x3f));
        } else {
            bytes[0] = static_cast<char>(0xe0 | (v >> 12));
            bytes[1] = static_cast<char>(0x80 | ((v >> 6) & 0x3f));
            bytes[2] = static_cast<char>(0x80 | (v & 0x3f));
        }
        // The bytes are wrapped into one node, so a quantifier that follows repeats the whole
        // sequence and not just its last byte.
        Node n;
        n.kind = nGroup;
        n.a = -1;
        Node seq;
        seq.kind = nConcat;
        for (size_t i = 0; i < count; ++i) seq.kids.push_back(charNode(static_cast<uint8_t>(bytes[i])));
        n.kids = {add(std::move(seq))};
        return add(std::move(n));
    }

    // One member of a class: a byte (>= 0), or a set (-1, `set` filled).
    int classAtom(Set& set) {
        if (!more()) return fail();
        char c = src[at];
        if (c != '\\') {
            ++at;
            return static_cast<uint8_t>(c);
        }
        ++at;
        if (!more()) return fail();
        if (isClassEscape(peek())) {
            set = classEscapeSet(src[at++]);
            return -1;
        }
        int v = escapedByte(true);
        if (failed) return -2;
        // A class is tested against one byte of the text, so a value above 0xff cannot be a member
        // and the pattern is refused.
        if (v > 0xff) return fail();
        return v;
    }

    int32_t characterClass() {
        ++at;
        bool negated = false;
        if (more() && peek() == '^') {
            ++at;
            negated = true;
        }
        Set s{};
        auto addSet = [&](Set const& other) {
            for (size_t i = 0; i < 4; ++i) s[i] |= other[i];
        };
        for (;;) {
            if (!more()) return fail();
            // "[]" ends here at once with an empty set, which matches no byte. "[^]" ends the same
            // way and is then inverted, so it matches any byte, line breaks included.
            if (peek() == ']') {
                ++at;
                break;
            }
            Set loSet{};
            int lo = classAtom(loSet);
            if (failed) return -1;
            // A '-' directly before the closing bracket is an ordinary member, as in "[a-]", which
            // holds 'a' and '-'.
            if (more() && peek() == '-' && at + 1 < src.size() && src[at + 1] != ']') {
                ++at;
                Set hiSet{};
                int hi = classAtom(hiSet);
                if (failed) return -1;
                if (lo < 0 || hi < 0) {
                    // A range with a class escape at either end is its members and the '-'.
                    if (lo < 0) addSet(loSet); else addToSet(s, lo);
                    if (hi < 0) addSet(hiSet); else addToSet(s, hi);
                    addToSet(s, '-');
                } else if (hi < lo) {
                    return fail();
                } else {
                    addRange(s, lo, hi);
                }
            } else if (lo < 0) {
                addSet(loSet);
            } else {
                addToSet(s, lo);
            }
        }
        // Both cases are added here so that kSet needs no folding when it runs. This must come
        // before the negation: "[^a]" first becomes the set of 'a' and 'A' and then excludes both.
        // Done afterwards, the 'A' still in the inverted set would bring 'a' back.
        if (ignoreCase)
            for (int c = 'a'; c <= 'z'; ++c)
                if (inSet(s, static_cast<uint8_t>(c)) || inSet(s, static_cast<uint8_t>(c - 32))) {
                    addToSet(s, c);
                    addToSet(s, c - 32);
                }
        if (negated)
            for (auto& word : s) word = ~word;
        return setNode(s);
    }

    // --- Code --------------------------------------------------------------------------------------
    int32_t push(Op op, int32_t a = 0, int32_t b = 0, bool flag = false) {
        // Caps the program, which expanded repetitions can make far longer than the pattern. The 0
        // returned here is not the index of a new instruction, so code that patches a target must
        // test failed first.
        if (out.program_.size() >= Pattern::kMaxInstructions) {
            failed = true;
            return 0;
        }
        out.program_.push_back({op, static_cast<uint8_t>(flag), a, b});
        return static_cast<int32_t>(out.program_.size() - 1);
    }
    int32_t here() const { return static_cast<int32_t>(out.program_.size()); }

    void findEmpty() {
        canBeEmpty.assign(nodes.size(), false);
        for (size_t i = 0; i < nodes.size(); ++i) {  // children come before their parents
            Node const& n = nodes[i];
            bool empty = false;
            switch (n.kind) {
            case nChar:
            case nAny:
            case nSet: empty = false; break;
            case nGroup: empty = canBeEmpty[n.kids[0]]; break;
            case nConcat:
                empty = std::all_of(n.kids.begin(), n.kids.end(), [&](int32_t k) { return canBeEmpty[k]; });
                break;
            case nAlt:
                empty = std::any_of(n.kids.begin(), n.kids.end(), [&](int32_t k) { return canBeEmpty[k]; });
                break;
            case nRepeat: empty = n.a == 0 || canBeEmpty[n.kids[0]]; break;
            // Assertions, lookaheads, empty nodes and back-references all count as possibly empty;
            // a back-reference to an unset group consumes nothing. A needless true costs an
            // iteration one slot and two instructions, while a wrong false could leave a loop
            // running in place until the step budget is gone.
            default: empty = true; break;
            }
            canBeEmpty[i] = empty;
        }
    }

    void emit(int32_t index) {
        if (failed) return;
        // The reference stays valid through the recursion because emitting adds instructions and
        // no nodes.
        Node const& n = nodes[index];
        switch (n.kind) {
        case nEmpty: break;
        case nChar:
            if (ignoreCase && isLetter(n.a)) push(kCharFold, lower(static_cast<uint8_t>(n.a)));
            else push(kChar, n.a);
            break;
        case nAny: push(kAny); break;
        case nSet: push(kSet, n.a); break;
        case nBol: push(kBol, 0, 0, multiLine); break;
        case nEol: push(kEol, 0, 0, multiLine); break;
        case nWord: push(kWord, 0, 0, n.flag); break;
        case nBackref: push(kBackref, n.a, 0, ignoreCase); break;
        case nGroup:
            if (n.a >= 0) push(kSave, 2 * n.a);
            emit(n.kids[0]);
            if (n.a >= 0) push(kSave, 2 * n.a + 1);
            break;
        case nLook: {
            // The address after the body is not known yet, so the target is filled in once
            // kLookEnd has been written.
            int32_t look = push(kLook, 0, 0, n.flag);
            emit(n.kids[0]);
            push(kLookEnd);
            if (!failed) out.program_[look].a = here();
            break;
        }
        case nConcat:
            for (int32_t k : n.kids) emit(k);
            break;
        case nAlt: {
            std::vector<int32_t> jumps;
            // Each alternative but the last gets a split before it and a jump after it. "a|b|c"
            // becomes split, a, jump, split, b, jump, c: a split tries its own alternative first
            // and falls back to the next one, and the jumps all lead past c.
            for (size_t i = 0; i + 1 < n.kids.size() && !failed; ++i) {
                int32_t split = push(kSplit);
                if (failed) return;
                out.program_[split].a = here();
                emit(n.kids[i]);
                jumps.push_back(push(kJmp));
                if (failed) return;
                out.program_[split].b = here();
            }
            emit(n.kids.back());
            if (failed) return;
            for (int32_t j : jumps) out.program_[j].a = here();
            break;
        }
        case nRepeat: emitRepeat(n); break;
        }
    }

    void emitRepeat(Node const& n) {
        int32_t child = n.kids[0];
        bool mayBeEmpty = canBeEmpty[child];
        auto iteration = [&](bool checked) {
            // Clears both slots of each group inside the repetition. For "(?:(a)|b)*" on "ab", the
            // iteration that matches 'b' clears group 1, so the group is unset in the result.
            if (n.groupCount > 0) push(kReset, 2 * n.firstGroup, 2 * (n.firstGroup + n.groupCount));
            int32_t mark = -1;
            if (checked && mayBeEmpty) {
                // Marks are numbered after the capture slots, so slots_ must hold the capture
                // count before emit runs. Each expanded copy takes a slot of its own.
                mark = static_cast<int32_t>(out.slots_++);
                push(kSave, mark);
            }
            emit(child);
            if (mark >= 0) push(kCheck, mark);
        };
        // Required iterations carry no check, because they may match nothing: "(?:a*){2}" has to
        // match an empty text. The loop ends early once push has reached the program limit.
        for (int32_t i = 0; i < n.a && !failed; ++i) iteration(false);
        // Fills in a split when the exit is known. A greedy repetition tries the body first and
        // keeps the exit as its fallback; a lazy one does the reverse.
        auto patch = [&](int32_t split, int32_t body, int32_t exit) {
            out.program_[split].a = n.flag ? body : exit;
            out.program_[split].b = n.flag ? exit : body;
        };
        if (n.b < 0) {
            // For a greedy "a*" this gives a split at loop, the char at loop + 1, a jump back to
            // loop, and the exit after it. The body begins directly behind the split, hence loop +
            // 1.
            int32_t loop = push(kSplit);
            iteration(true);
            push(kJmp, loop);
            if (!failed) patch(loop, loop + 1, here());
            return;
        }
        std::vector<int32_t> splits;
        // Each optional iteration has its own split, and all of them leave to the same exit.
        // "a{2,4}" becomes a, a, split, a, split, a.
        for (int32_t i = n.a; i < n.b && !failed; ++i) {
            splits.push_back(push(kSplit));
            iteration(true);
        }
        if (failed) return;
        for (int32_t s : splits) patch(s, s + 1, here());
    }
};

std::unique_ptr<Pattern> Pattern::compile(std::string_view pattern, int32_t flags) {
    if (pattern.size() > kMaxPatternBytes) return nullptr;
    auto p = std::make_unique<Pattern>();
    PatternCompiler c(*p);
    c.src = pattern;
    c.ignoreCase = (flags & kIgnoreCase) != 0;
    c.multiLine = (flags & kMultiLine) != 0;
    c.countGroups();
    int32_t root = c.disjunction();
    if (c.failed || c.more()) return nullptr;  // a ')' left over
    c.findEmpty();
    p->groups_ = static_cast<size_t>(c.groups);
    // Slots 0 and 1 hold the whole match, and group g holds 2g and 2g + 1. With two groups that
    // makes 6 slots, so the first mark added by emitRepeat is slot 6.
    p->slots_ = 2 * (p->groups_ + 1);
    c.push(kSave, 0);
    c.emit(root);
    c.push(kSave, 1);
    c.push(kMatch);
    if (c.failed) return nullptr;
    // Instruction 0 saves the start, so instruction 1 is the first that looks at the text. If it
    // is a plain kChar, a match can begin nowhere but at that byte, and find() may skip ahead to
    // it. A pattern such as "a|b" starts with a split and gets no such shortcut.
    if (p->program_.size() > 1 && p->program_[1].op == kChar) p->firstByte_ = p->program_[1].a;
    return p;
}

namespace pattern_code {

// The order matters: kLookEnd finds an open lookahead by comparing tags with kLookPositive, so
// both lookahead tags must stay above the other two.
enum Tag : uint32_t { kChoice = 0, kUndo = 1, kLookPositive = 2, kLookNegative = 3 };

// Packs the tag into the top 2 bits, what into the next 30 and value into the low 32. A choice
// holds an instruction and a position, an undo a slot and its old value, a lookahead the
// instruction after it and the position where it began. An old value of -1 survives the casts both
// ways.
inline uint64_t entry(Tag tag, uint32_t what, uint32_t value) {
    return (uint64_t{(static_cast<uint32_t>(tag) << 30) | what} << 32) | value;
}
inline Tag tagOf(uint64_t e) { return static_cast<Tag>(e >> 62); }
inline uint32_t whatOf(uint64_t e) { return static_cast<uint32_t>(e >> 32) & 0x3fffffffu; }
inline uint32_t valueOf(uint64_t e) { return static_cast<uint32_t>(e); }

}  // namespace pattern_code

// Tries a match at one start position. The stack and slots are members reused between calls, so
// one Pattern can serve just one search at a time. When the result is NoMatch the stack has been
// emptied and its undo entries have restored the slots, so find() can call again without resetting
// them.
Pattern::Result Pattern::run(std::string_view text, size_t from, bool whole, uint64_t& steps) const {
    auto const* t = reinterpret_cast<uint8_t const*>(text.data());
    size_t const n = text.size();
    std::vector<uint64_t>& stack = stack_;
    int32_t* slots = slotValues_.data();
    Instruction const* program = program_.data();
    stack.clear();
    uint32_t pc = 0;
    size_t pos = from;
    auto push = [&](uint64_t e) {
        if (stack.size() >= kMaxBacktrackEntries) return false;
        stack.push_back(e);
        return true;
    };
    // Slot writes go through here so that backtracking can restore the old value. Writing the
    // value already present needs no entry. A false result means the stack is full, which run()
    // reports as OutOfBudget and not as a failed match.
    auto set = [&](int32_t slot, int32_t value) {
        if (slots[slot] == value) return true;
        if (!push(entry(kUndo, static_cast<uint32_t>(slot), static_cast<uint32_t>(slots[slot])))) return false;
        slots[slot] = value;
        return true;
    };
    for (;;) {
        // steps runs on across the start positions of one find(), so the budget covers the whole
        // search and not a single attempt.
        if (++steps > kStepBudget) return Result::OutOfBudget;
        Instruction const& in = program[pc];
        switch (in.op) {
        case kChar:
            if (pos < n && t[pos] == static_cast<uint8_t>(in.a)) {
                ++pos;
                ++pc;
                continue;
            }
            break;
        case kCharFold:
            if (pos < n && lower(t[pos]) == static_cast<uint8_t>(in.a)) {
                ++pos;
                ++pc;
                continue;
            }
            break;
        case kAny:
            if (pos < n && !isLineBreak(t[pos])) {
                ++pos;
                ++pc;
                continue;
            }
            break;
        case kSet:
            if (pos < n && inSet(sets_[static_cast<size_t>(in.a)], t[pos])) {
                ++pos;
                ++pc;
                continue;
            }
            break;
        case kBol:
            if (pos == 0 || (in.flag && isLineBreak(t[pos - 1]))) {
                ++pc;
                continue;
            }
            break;
        case kEol:
            if (pos == n || (in.flag && isLineBreak(t[pos]))) {
                ++pc;
                continue;
            }
            break;
        case kWord: {
            bool before = pos > 0 && isWordByte(t[pos - 1]);
            bool after = pos < n && isWordByte(t[pos]);
            // A boundary lies where exactly one neighbour is a word byte, with the ends of the
            // text counting as non-word. The flag turns the test around for \B.
            if ((before != after) != (in.flag != 0)) {
                ++pc;
                continue;
            }
            break;
        }
        case kBackref: {
            int32_t s = slots[2 * in.a], e = slots[2 * in.a + 1];
            // A group that is unset or still open matches the empty string, so the back-reference
            // succeeds without moving.
            if (s < 0 || e < 0 || e < s) {
                ++pc;
                continue;
            }
            size_t length = static_cast<size_t>(e - s);
            // Comparing a long capture is charged beyond its single instruction, at one step for
            // each 64 bytes.
            steps += length / 64;
            if (n - pos >= length) {
                bool same = true;
                if (in.flag) {
                    for (size_t i = 0; i < length && same; ++i) same = lower(t[s + i]) == lower(t[pos + i]);
                } else {
                    same = std::memcmp(t + s, t + pos, length) == 0;
                }
                if (same) {
                    pos += length;
                    ++pc;
                    continue;
                }
            }
            break;
        }
        case kSplit:
            if (!push(entry(kChoice, static_cast<uint32_t>(in.b), static_cast<uint32_t>(pos)))) return Result::OutOfBudget;
            pc = static_cast<uint32_t>(in.a);
            continue;
        case kJmp: pc = static_cast<uint32_t>(in.a); continue;
        case kSave:
            if (!set(in.a, static_cast<int32_t>(pos))) return Result::OutOfBudget;
            ++pc;
            continue;
        case kReset:
            for (int32_t s = in.a; s < in.b; ++s)
                if (!set(s, -1)) return Result::OutOfBudget;
            ++pc;
            continue;
        case kCheck:
            // The position equals the mark, so this iteration consumed nothing and fails. For
            // "(a*)*" on "b" the first iteration is undone, its capture included, and the loop's
            // split takes the exit.
            if (slots[in.a] == static_cast<int32_t>(pos)) break;
            ++pc;
            continue;
        case kLook:
            if (!push(entry(in.flag ? kLookNegative : kLookPositive, static_cast<uint32_t>(in.a), static_cast<uint32_t>(pos))))
                return Result::OutOfBudget;
            ++pc;
            continue;
        case kLookEnd: {
            // The body matched: the innermost open lookahead is decided.
            size_t barrier = stack.size();
            while (barrier > 0 && tagOf(stack[barrier - 1]) < kLookPositive) --barrier;
            // The scan stops just above the lookahead's entry, so one more step down reaches it.
            // Lookaheads already decided have left the stack, which makes the newest such entry
            // the one that is open.
            --barrier;
            steps += (stack.size() - barrier) / 8;
            uint64_t look = stack[barrier];
            if (tagOf(look) == kLookPositive) {
                // Its choices are dropped (a lookahead is not re-entered), what it captured kept.
                size_t w = barrier;
                // Moves the undo entries down over the lookahead's own entry and keeps their
                // order. They must stay, so that a failure after the lookahead can still take back
                // what it captured.
                for (size_t r = barrier + 1; r < stack.size(); ++r)
                    if (tagOf(stack[r]) == kUndo) stack[w++] = stack[r];
                stack.resize(w);
                pc = whatOf(look);
                pos = valueOf(look);
                continue;
            }
            // Restores the slots set by the body, newest first, and then drops the lookahead's own
            // entry. If that entry stayed, the failure loop below would take it for a body that
            // had failed and carry on as if the lookahead held.
            while (stack.size() > barrier + 1) {
                uint64_t e = stack.back();
                stack.pop_back();
                if (tagOf(e) == kUndo) slots[whatOf(e)] = static_cast<int32_t>(valueOf(e));
            }
            stack.pop_back();
            break;  // a negative lookahead whose body matched fails
        }
        case kMatch:
            // Stopping short of the end counts as a failure here, so other choices are still
            // tried: "a|ab" on the whole of "ab" first matches 'a' and then succeeds with the
            // second alternative.
            if (whole && pos != n) break;
            return Result::Match;
        }
        // Failure: back to the latest choice, restoring what was set since.
        for (;;) {
            if (stack.empty()) return Result::NoMatch;
            uint64_t e = stack.back();
            stack.pop_back();
            Tag tag = tagOf(e);
            if (tag == kUndo) {
                slots[whatOf(e)] = static_cast<int32_t>(valueOf(e));
            } else if (tag == kChoice || tag == kLookNegative) {
                pc = whatOf(e);
                pos = valueOf(e);
                break;
            }
        }
    }
}

Pattern::Result Pattern::find(std::string_view text, size_t start, bool whole, std::vector<int32_t>& groups,
                              uint64_t& steps) const {
    groups.clear();
    steps = 0;
    // Positions are kept in 32-bit signed slots, where -1 means unset, so a longer text is
    // answered with NoMatch without being searched.
    if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() - 1)) return Result::NoMatch;
    slotValues_.assign(slots_, -1);
    Result result = Result::NoMatch;
    size_t const n = text.size();
    if (whole) {
        result = run(text, 0, true, steps);
    } else {
        // A start beyond the text is moved to its end. The end itself is tried too, since a
        // pattern such as "a*" can match nothing there.
        for (size_t s = std::min(start, n); s <= n; ++s) {
            // Jumps to the next place where the required first byte occurs and charges one step
            // for each 64 bytes passed over. At the end of the text no such byte can follow, so
            // the search stops.
            if (firstByte_ >= 0) {
                if (s == n) break;
                void const* hit = std::memchr(text.data() + s, firstByte_, n - s);
                if (!hit) break;
                size_t next = static_cast<size_t>(static_cast<char const*>(hit) - text.data());
                steps += (next - s) / 64;
                s = next;
            }
            result = run(text, s, false, steps);
            if (result != Result::NoMatch) break;
        }
    }
    // Hands out the capture slots and leaves off the marks behind them. For "(a)|b" on "b" the
    // result is 0, 1, -1, -1. Without a match groups stays empty.
    if (result == Result::Match)
        groups.assign(slotValues_.begin(), slotValues_.begin() + static_cast<std::ptrdiff_t>(2 * (groups_ + 1)));
    // clear() keeps a vector's memory, so a stack that grew past 65536 entries is swapped with an
    // empty one to release it. A smaller one is kept for the next search.
    if (stack_.capacity() > (size_t{1} << 16)) std::vector<uint64_t>().swap(stack_);
    return result;
}

}  // namespace drovik::jvm
