// Writes a reproducible text file of about the given number of megabytes to standard output:
// lines of 40 to 120 characters, words separated by blanks and tabs, LF line ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    std::uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
    std::uint64_t target = megabytes * 1000 * 1000;
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    auto next = [&state](std::uint64_t range) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state % range;
    };
    std::string line;
    std::uint64_t written = 0;
    while (written < target) {
        line.clear();
        std::size_t length = 40 + next(81);
        while (line.size() < length) {
            std::size_t word = 1 + next(9);
            for (std::size_t i = 0; i < word && line.size() < length; ++i)
                line.push_back(static_cast<char>('a' + next(26)));
            if (line.size() < length)
                line.push_back(next(3) == 0 ? '\t' : ' ');
        }
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), stdout);
        written += line.size();
    }
    return 0;
}
