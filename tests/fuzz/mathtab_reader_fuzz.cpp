// mathtab's number reader on any input: taken a character at a time it must agree with the read
// of the whole text, and the number it gives must be the C library's correctly rounded value of
// the longest decimal prefix after the leading white space.
#include "mathtab/number_reader.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

bool same(const mathtab::NumberRead& a, const mathtab::NumberRead& b)
{
    return a.status == b.status &&
           (a.status != mathtab::ReadStatus::ok || std::memcmp(&a.value, &b.value, sizeof a.value) == 0);
}

// strtod on the text after its leading white space, cut before the first character that cannot
// belong to a decimal number, so that it sees no hexadecimal form, infinity or NaN.
mathtab::NumberRead by_strtod(std::string_view input)
{
    std::size_t start = input.find_first_not_of(" \t\n\v\f\r");
    std::string text(input.substr(start == std::string_view::npos ? input.size() : start));
    text.erase(std::min(text.find_first_not_of("0123456789+-.eE"), text.size()));
    mathtab::NumberRead read;
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str())
        return read;
    if (errno == ERANGE && std::isinf(value)) {
        read.status = mathtab::ReadStatus::too_large;
        return read;
    }
    read.status = mathtab::ReadStatus::ok;
    read.value = value;
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);

    mathtab::NumberReader reader;
    bool over = false;
    for (std::size_t i = 0; i < input.size() && !over; ++i)
        over = mathtab::reader_take(reader, static_cast<unsigned char>(input[i]));
    if (!over && !mathtab::reader_take(reader, -1))
        broken("the read is not over at the end of the input");
    mathtab::NumberRead by_characters = mathtab::reader_result(reader);
    // Once over, further characters change nothing.
    if (!mathtab::reader_take(reader, '7') || !same(mathtab::reader_result(reader), by_characters))
        broken("a character taken after the read was over");

    if (!same(by_characters, mathtab::read_number(input)))
        broken("characters one at a time and the whole text read differently");
    if (!same(by_characters, by_strtod(input)))
        broken("the value differs from the C library's");
    return 0;
}
