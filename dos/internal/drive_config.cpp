// The drive table, parsed from mtools configuration text. Only what locates a volume is kept
// (file, offset, partition); the geometry and open-mode words mtools knows are accepted and
// ignored. A drive's description that cannot be parsed leaves its letter broken.
#include "dos/internal/drive_config.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <vector>

namespace dos {
namespace {

constexpr std::uint64_t largest_number = 0xFFFFFFFFu;  // mtools refuses anything larger

// A bad token is a string whose closing quote never comes.
enum class TokenKind { word, string, equals, colon, bad };

// Line breaks yield no tokens of their own; they survive only as starts_line and line, which the
// old-syntax test and the missing-value test rely on. A string that spans lines carries the line
// of its opening quote.
struct Token {
    TokenKind kind;
    std::string text;
    bool starts_line = false;
    int line = 1;
};

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A plus sign does not end a word, so "drive+" and "+drive" each arrive as one token for
// section_keyword.
bool ends_word(char c)
{
    return is_space(c) || c == '=' || c == ':' || c == '"' || c == '#';
}

std::vector<Token> tokenize(std::string_view text)
{
    std::vector<Token> tokens;
    bool line_start = true;
    int line = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\n') {
            line_start = true;
            ++line;
            ++i;
            continue;
        }
        if (is_space(c)) {
            ++i;
            continue;
        }
        if (c == '#') {
            // Stops short of the line break, so the main loop still counts the line and marks the
            // next token as starting one.
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        Token token{TokenKind::word, {}, line_start, line};
        line_start = false;
        if (c == '=' || c == ':') {
            token.kind = c == '=' ? TokenKind::equals : TokenKind::colon;
            ++i;
        } else if (c == '"') {
            std::size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos) {
                token.kind = TokenKind::bad;
                // An unclosed quote swallows the rest of the text, so the bad token is the last
                // one.
                i = text.size();
            } else {
                token.kind = TokenKind::string;
                token.text = std::string(text.substr(i + 1, close - i - 1));
                // Breaks inside the string are counted here because the main loop never sees them;
                // without this, later tokens would carry too low a line.
                line += static_cast<int>(std::count(token.text.begin(), token.text.end(), '\n'));
                i = close + 1;
            }
        } else {
            std::size_t start = i;
            // Takes at least one character, since everything that ends a word was dealt with
            // above; the outer loop therefore always advances.
            while (i < text.size() && !ends_word(text[i]))
                ++i;
            token.text = std::string(text.substr(start, i - start));
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// A number as mtools writes them: decimal, 0x hexadecimal or 0 octal, the whole word.
std::optional<std::uint64_t> parse_number(const std::string& word)
{
    // A digit must come first, so a sign is refused: "-1" is no number.
    if (word.empty() || !std::isdigit(static_cast<unsigned char>(word[0])))
        return std::nullopt;
    int base = 10;
    std::size_t i = 0;
    if (word.size() > 1 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (word[0] == '0') {
        // The leading zero stays in the loop as a digit, so a plain "0" gives 0, "010" gives 8 and
        // "08" is refused.
        base = 8;
    }
    if (i == word.size())
        return std::nullopt;
    std::uint64_t value = 0;
    for (; i < word.size(); ++i) {
        int c = std::tolower(static_cast<unsigned char>(word[i]));
        // 99 exceeds each base, so a stray letter fails the test below: "63k" is refused whole,
        // not read as 63.
        int digit = std::isdigit(c) ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99);
        if (digit >= base)
            return std::nullopt;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        // Tested after each digit, which keeps the 64-bit value from wrapping however long the
        // word is: at most 0xFFFFFFFF goes into the next multiplication by 16.
        if (value > largest_number)
            return std::nullopt;
    }
    return value;
}

// The comparison is exact, so callers pass the name already in lower case.
bool is_one_of(const std::string& word, std::initializer_list<std::string_view> words)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool is_flag(const std::string& word)
{
    return is_one_of(word, {"sync", "nodelay", "exclusive", "nolock", "scsi", "privileged", "vold",
                            "swap", "use_xdf", "mformat_only", "filter", "remote", "1.44m", "1.2m",
                            "720k", "360k"});
}

// Only offset and partition are stored, but the others must still be given a valid number or the
// section breaks.
bool is_numeric_variable(const std::string& word)
{
    return is_one_of(word, {"offset", "partition", "cylinders", "tracks", "heads", "sectors",
                            "hidden", "fat_bits", "codepage", "blocksize", "mode"});
}

bool is_string_variable(const std::string& word)
{
    return is_one_of(word, {"file", "precmd", "data_map"});
}

bool is_global_variable(const std::string& word)
{
    return word.rfind("mtools_", 0) == 0 || word == "default_codepage";
}

// The three differ only when the letter already has an entry: append yields to it, prepend
// overrides it, and replace overrides it unless the same source set it.
enum class SectionKind { replace, append, prepend };

struct Section {
    SectionKind kind = SectionKind::replace;
    int letter = -1;  // 0 for A:; -1 for a drive name that is not a letter
    // Once set it stays set; parsing goes on regardless, so that the parser ends up at the next
    // section.
    bool broken = false;
    bool has_file = false;
    DriveDefinition definition;
};

// Holds the tokens by reference, so they must outlive it. peek() needs a token to be left;
// peek_is() checks that itself.
struct Parser {
    const std::vector<Token>& tokens;
    std::size_t next = 0;
    std::optional<DriveTableFault> fault;

    bool at_end() const { return next >= tokens.size(); }
    const Token& peek() const { return tokens[next]; }
    bool peek_is(TokenKind kind) const { return !at_end() && peek().kind == kind; }
};

std::optional<SectionKind> section_keyword(const Token& token)
{
    if (token.kind != TokenKind::word)
        return std::nullopt;
    std::string word = lower(token.text);
    if (word == "drive")
        return SectionKind::replace;
    if (word == "drive+")
        return SectionKind::append;
    if (word == "+drive")
        return SectionKind::prepend;
    return std::nullopt;
}

// One item of a drive section: a flag, or a variable with its value.
void parse_item(Parser& parser, Section& section)
{
    // One token is consumed whatever it is, which guarantees that the loop in parse_section ends.
    const Token& token = parser.tokens[parser.next++];
    if (token.kind != TokenKind::word) {
        section.broken = true;
        return;
    }
    std::string name = lower(token.text);
    if (!parser.peek_is(TokenKind::equals)) {
        if (!is_flag(name))
            section.broken = true;
        return;
    }
    const Token& equals = parser.tokens[parser.next++];
    // mtools would take the next line's first word for the value.
    if (parser.at_end() || parser.peek().line != equals.line) {
        // The next line's token is left unread, so it is parsed as an item of its own. The fault
        // keeps the option as it was written, not in lower case, and only the first one is
        // recorded.
        section.broken = true;
        if (!parser.fault)
            parser.fault = DriveTableFault{"", equals.line, token.text};
        return;
    }
    if (is_global_variable(name)) {
        ++parser.next;  // a global setting may stand inside a drive's section
        return;
    }
    const Token& value = parser.tokens[parser.next++];
    if (is_string_variable(name)) {
        if (value.kind != TokenKind::string) {
            section.broken = true;
        } else if (name == "file") {
            section.definition.file = value.text;
            section.has_file = true;
        }
        return;
    }
    std::optional<std::uint64_t> number;
    // A quoted number is not accepted: offset="0" leaves number empty and breaks the section.
    if (value.kind == TokenKind::word)
        number = parse_number(value.text);
    if (!is_numeric_variable(name) || !number) {
        section.broken = true;
        return;
    }
    if (name == "offset")
        section.definition.offset = *number;
    else if (name == "partition")
        section.definition.partition = static_cast<int>(*number);
}

// "drive X :" and the items that follow, up to the next section or the end.
Section parse_section(Parser& parser, SectionKind kind)
{
    Section section;
    section.kind = kind;
    ++parser.next;  // the keyword
    // A digit is accepted as a name but gets letter -1, so its section is read through and then
    // dropped by apply_section. "drive c:" gives 2.
    if (parser.peek_is(TokenKind::word) && parser.peek().text.size() == 1 &&
        std::isalnum(static_cast<unsigned char>(parser.peek().text[0]))) {
        char name = static_cast<char>(std::toupper(static_cast<unsigned char>(parser.peek().text[0])));
        section.letter = (name >= 'A' && name <= 'Z') ? name - 'A' : -1;
        ++parser.next;
        if (parser.peek_is(TokenKind::colon))
            ++parser.next;
        else
            section.broken = true;
    } else {
        section.broken = true;
    }
    while (!parser.at_end() && !section_keyword(parser.peek()))
        parse_item(parser, section);
    if (!section.has_file)
        section.broken = true;
    // Checked once all items are read, so only the last partition given counts; 0 to 4 pass.
    int partition = section.definition.partition;
    if (partition < 0 || partition > 4)
        section.broken = true;
    return section;
}

void apply_section(DriveTable& table, Section& section, int source)
{
    if (section.letter < 0)
        return;
    DriveDefinition& current = table.drives[static_cast<std::size_t>(section.letter)];
    // Comes before the look at the kind, so even a broken "drive+" section takes its letter out.
    // The reset leaves nothing of an earlier definition behind.
    if (section.broken) {
        current = DriveDefinition{};
        current.state = DriveDefinition::State::broken;
        current.source = source;
        return;
    }
    bool keep_current = false;
    // A broken entry counts as present too, so "drive+" does not revive a letter that an earlier
    // section broke.
    if (section.kind == SectionKind::append)
        keep_current = current.state != DriveDefinition::State::undefined;
    else if (section.kind == SectionKind::replace)
        keep_current = current.source == source;  // a second description in one file is a fallback
    if (keep_current)
        return;
    current = section.definition;
    // Parsing fills in neither state nor source, so both are set after the copy, which would
    // otherwise overwrite them.
    current.state = DriveDefinition::State::defined;
    current.source = source;
}

// A line in mtools' old syntax starts with a lone drive letter; it is not read here, and the
// letter it names is not there.
void skip_old_style_line(Parser& parser, DriveTable& table, int source)
{
    // The caller has checked with is_old_style_line that this is a one-character word, so
    // first.text[0] exists.
    const Token& first = parser.tokens[parser.next++];
    char name = static_cast<char>(std::toupper(static_cast<unsigned char>(first.text[0])));
    if (name >= 'A' && name <= 'Z') {
        DriveDefinition& current = table.drives[static_cast<std::size_t>(name - 'A')];
        current = DriveDefinition{};
        current.state = DriveDefinition::State::broken;
        current.source = source;
    }
    // Skips the rest of the line, where a word such as "drive" would otherwise open a section.
    while (!parser.at_end() && !parser.peek().starts_line)
        ++parser.next;
}

bool is_old_style_line(const Token& token)
{
    return token.kind == TokenKind::word && token.starts_line && token.text.size() == 1 &&
           std::isalpha(static_cast<unsigned char>(token.text[0]));
}

}  // namespace

void parse_drive_config(DriveTable& table, std::string_view text, int source)
{
    std::vector<Token> tokens = tokenize(text);
    Parser parser{tokens, 0, std::nullopt};
    while (!parser.at_end()) {
        // parse_section runs on to the next keyword or the end, so the two branches below only see
        // tokens that come before the first section.
        if (std::optional<SectionKind> kind = section_keyword(parser.peek())) {
            Section section = parse_section(parser, *kind);
            apply_section(table, section, source);
        } else if (is_old_style_line(parser.peek())) {
            skip_old_style_line(parser, table, source);
        } else {
            ++parser.next;  // global settings do not concern the drive table
        }
    }
    // With several files applied in turn, the fault of the earliest one stays.
    if (parser.fault && !table.fault)
        table.fault = parser.fault;
}

}  // namespace dos
