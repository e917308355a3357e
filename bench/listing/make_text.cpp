// Writes a reproducible text file of one of the benchmark kinds, of about the given number of
// megabytes, to standard output. LF line ends; words of 1 to 9 lower-case letters.
//   tab-dense     lines of 4 to 10 words, each followed by a tab
//   tab-free      lines of 40 to 120 characters, words separated by blanks
//   long-lines    lines of 2,000 to 20,000 characters: blanks, a tab after every sixth word or
//                 so, a markup before every tenth or so
//   markup-dense  lines of about 70 characters with a markup before every third word
//   markup-packed lines of about 75 characters with a markup every eight bytes or so: each
//                 markup and a blank, most followed by a word and a blank
// Usage: make_text kind megabytes
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::uint64_t state = 0x2545F4914F6CDD1Dull;

std::uint64_t next(std::uint64_t range)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state % range;
}

void add_word(std::string& line)
{
    std::size_t letters = 1 + next(9);
    for (std::size_t i = 0; i < letters; ++i)
        line.push_back(static_cast<char>('a' + next(26)));
}

void add_markup(std::string& line)
{
    static const char letters[] = "rgbpongq";
    line.push_back('\\');
    line.push_back(letters[next(sizeof letters - 1)]);
}

void tab_dense(std::string& line)
{
    std::size_t words = 4 + next(7);
    for (std::size_t i = 0; i < words; ++i) {
        add_word(line);
        line.push_back('\t');
    }
}

void tab_free(std::string& line)
{
    std::size_t length = 40 + next(81);
    while (line.size() < length) {
        add_word(line);
        line.push_back(' ');
    }
}

void long_line(std::string& line)
{
    std::size_t length = 2000 + next(18001);
    while (line.size() < length) {
        if (next(10) == 0)
            add_markup(line);
        add_word(line);
        line.push_back(next(6) == 0 ? '\t' : ' ');
    }
}

void markup_dense(std::string& line)
{
    for (int word = 0; word < 12; ++word) {
        if (word % 3 == 1)
            add_markup(line);
        add_word(line);
        line.push_back(' ');
    }
}

void markup_packed(std::string& line)
{
    for (int markup = 0; markup < 10; ++markup) {
        add_markup(line);
        line.push_back(' ');
        if (next(4) != 0) {
            add_word(line);
            line.push_back(' ');
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_text tab-dense|tab-free|long-lines|markup-dense|markup-packed megabytes\n");
        return 2;
    }
    void (*make_line)(std::string&) = nullptr;
    if (std::strcmp(argv[1], "tab-dense") == 0)
        make_line = tab_dense;
    else if (std::strcmp(argv[1], "tab-free") == 0)
        make_line = tab_free;
    else if (std::strcmp(argv[1], "long-lines") == 0)
        make_line = long_line;
    else if (std::strcmp(argv[1], "markup-dense") == 0)
        make_line = markup_dense;
    else if (std::strcmp(argv[1], "markup-packed") == 0)
        make_line = markup_packed;
    else {
        std::fprintf(stderr, "make_text: unknown kind %s\n", argv[1]);
        return 2;
    }
    std::uint64_t target = std::strtoull(argv[2], nullptr, 10) * 1000 * 1000;
    std::string line;
    for (std::uint64_t written = 0; written < target; written += line.size()) {
        line.clear();
        make_line(line);
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return 0;
}
