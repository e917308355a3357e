// Whether an image file is already in use by the system, from sysfs and the mount table.
#include "dos/internal/disk_in_use.h"

#include "dos/internal/text_file.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <string>
#include <string_view>

namespace dos {
namespace {

bool same_file(const std::string& path, const struct stat& image)
{
    struct stat other{};
    return ::stat(path.c_str(), &other) == 0 && other.st_dev == image.st_dev &&
           other.st_ino == image.st_ino;
}

// mountinfo writes blanks and other special bytes of a path as \ooo.
std::string unescape_mount_path(std::string_view field)
{
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            int value = 0;
            bool octal = true;
            for (std::size_t k = 1; k <= 3; ++k) {
                char c = field[i + k];
                octal = octal && c >= '0' && c <= '7';
                value = value * 8 + (c - '0');
            }
            if (octal) {
                path.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        path.push_back(field[i]);
    }
    return path;
}

// The next field of a line, fields parted by white space; empty at its end.
std::string_view next_field(std::string_view& rest)
{
    constexpr std::string_view blanks = " \t\v\f\r";
    std::size_t start = rest.find_first_not_of(blanks);
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    std::size_t end = std::min(rest.find_first_of(blanks), rest.size());
    std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end);
    return field;
}

// A text the check reads: nothing where the file is absent; read_error set where it fails.
std::string checked_text(const std::string& path, int& read_error)
{
    TextFile file = read_text_file(path);
    if (!file.text && file.error != ENOENT)
        read_error = file.error;
    return file.text.value_or("");
}

// Whether a mount has the image itself as its source (a mount that reads the file directly).
bool image_is_mount_source(const struct stat& image, int& read_error)
{
    std::string table = checked_text("/proc/self/mountinfo", read_error);
    std::string_view lines(table);
    while (!lines.empty()) {
        std::size_t end = std::min(lines.find('\n'), lines.size());
        std::string_view line = lines.substr(0, end);
        lines.remove_prefix(std::min(end + 1, lines.size()));
        std::size_t separator = line.find(" - ");
        if (separator == std::string_view::npos)
            continue;
        std::string_view fields = line.substr(separator + 3);
        next_field(fields);  // the file system's type
        std::string_view source = next_field(fields);
        if (!source.empty() && source[0] == '/' && same_file(unescape_mount_path(source), image))
            return true;
    }
    return false;
}

// Whether a loop device is backed by the image (mounted through it, or set up to be).
bool image_backs_loop_device(const struct stat& image, int& read_error)
{
    DIR* block = ::opendir("/sys/block");
    if (block == nullptr)
        return false;
    bool found = false;
    while (dirent* entry = ::readdir(block)) {
        std::string name = entry->d_name;
        if (name.rfind("loop", 0) != 0)
            continue;
        std::string backing = checked_text("/sys/block/" + name + "/loop/backing_file", read_error);
        while (!backing.empty() && (backing.back() == '\n'))
            backing.pop_back();
        if (read_error != 0 || (!backing.empty() && same_file(backing, image))) {
            found = true;
            break;
        }
    }
    ::closedir(block);
    return found;
}

}  // namespace

bool image_in_use_elsewhere(const struct stat& image, int& read_error)
{
    read_error = 0;
    return image_backs_loop_device(image, read_error) || image_is_mount_source(image, read_error) ||
           read_error != 0;
}

}  // namespace dos
