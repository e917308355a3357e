// The undo file's bytes: a header, one record per sector and a closing mark that repeats the
// record count, every part with a CRC-32 of its own, all numbers little-endian. A file cut short
// lacks the closing mark.
#include "tessel/undo_file.h"

#include "tessel/checksum.h"

#include <algorithm>
#include <string_view>

namespace tessel {
namespace {

// Version 1 keeps the volume's path length in two bytes, version 2 in four. A path that fits two
// is written as version 1, so files made before version 2 and after it read alike.
constexpr std::string_view file_magic_v1{"TSLUNDO\x01", 8};
constexpr std::string_view file_magic_v2{"TSLUNDO\x02", 8};
constexpr std::size_t longest_v1_path = 0xFFFF;
constexpr std::string_view end_magic{"TSLUNEND", 8};
constexpr std::uint32_t smallest_sector = 128;
constexpr std::uint32_t largest_sector = 4096;

void put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void put_text(std::vector<std::uint8_t>& out, std::string_view text)
{
    // A byte at a time: GCC 12 takes a range insert here for a write past the end when optimising.
    for (char c : text)
        out.push_back(static_cast<std::uint8_t>(c));
}

// The checksum of everything appended since `from`, appended.
void seal(std::vector<std::uint8_t>& out, std::size_t from)
{
    put(out, crc32(std::span(out).subspan(from)), 4);
}

// Reads forward through the bytes; any read past the end marks the whole read as failed.
struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    bool failed = false;

    std::uint64_t take(int count)
    {
        if (failed || bytes.size() - at < static_cast<std::size_t>(count)) {
            failed = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= std::uint64_t{bytes[at + static_cast<std::size_t>(i)]} << (8 * i);
        at += static_cast<std::size_t>(count);
        return value;
    }

    std::span<const std::uint8_t> take_bytes(std::size_t count)
    {
        if (failed || bytes.size() - at < count) {
            failed = true;
            return {};
        }
        auto part = bytes.subspan(at, count);
        at += count;
        return part;
    }

    bool take_magic(std::string_view magic)
    {
        auto part = take_bytes(magic.size());
        return !failed && std::equal(part.begin(), part.end(), magic.begin());
    }

    // The checksum that follows the bytes from `from` on must be theirs.
    bool take_seal(std::size_t from)
    {
        std::uint32_t expected = crc32(bytes.subspan(from, at - from));
        return static_cast<std::uint32_t>(take(4)) == expected && !failed;
    }
};

bool sector_size_is_sound(std::uint32_t size)
{
    return size >= smallest_sector && size <= largest_sector && (size & (size - 1)) == 0;
}

std::optional<UndoRecord> take_record(Reader& in, std::uint32_t sector_size)
{
    std::size_t from = in.at;
    UndoRecord record;
    record.sector = static_cast<std::uint16_t>(in.take(2));
    auto new_count = static_cast<std::uint16_t>(in.take(2));
    for (std::uint16_t i = 0; i < new_count && !in.failed; ++i)
        record.new_checksums.push_back(static_cast<std::uint32_t>(in.take(4)));
    auto has_old = in.take(1);
    if (has_old > 1)
        return std::nullopt;
    auto old = in.take_bytes(has_old == 1 ? sector_size : 0);
    record.old_contents.assign(old.begin(), old.end());
    // A sector kept as it was is known by the checksum of what it keeps.
    if (!in.take_seal(from) || (has_old == 0 && record.new_checksums.size() != 1))
        return std::nullopt;
    return record;
}

}  // namespace

std::vector<std::uint8_t> encode_undo_file(const UndoFile& undo)
{
    std::vector<std::uint8_t> out;
    const UndoVolume& volume = undo.volume;
    bool long_path = volume.file.size() > longest_v1_path;
    put_text(out, long_path ? file_magic_v2 : file_magic_v1);
    put(out, volume.sector_size, 4);
    put(out, volume.offset, 8);
    put(out, volume.identity_sectors, 2);
    put(out, volume.identity_checksum, 4);
    put(out, undo.records.size(), 4);
    put(out, volume.file.size(), long_path ? 4 : 2);  // a path may be longer than PATH_MAX
    put_text(out, volume.file);
    seal(out, 0);
    for (const UndoRecord& record : undo.records) {
        std::size_t from = out.size();
        put(out, record.sector, 2);
        put(out, record.new_checksums.size(), 2);
        for (std::uint32_t checksum : record.new_checksums)
            put(out, checksum, 4);
        put(out, record.old_contents.empty() ? 0 : 1, 1);
        out.insert(out.end(), record.old_contents.begin(), record.old_contents.end());
        seal(out, from);
    }
    std::size_t end = out.size();
    put_text(out, end_magic);
    put(out, undo.records.size(), 4);
    seal(out, end);
    return out;
}

std::optional<UndoFile> decode_undo_file(std::span<const std::uint8_t> bytes)
{
    Reader in{bytes};
    UndoFile undo;
    UndoVolume& volume = undo.volume;
    auto magic = in.take_bytes(file_magic_v1.size());
    auto is = [&](std::string_view version) { return std::equal(magic.begin(), magic.end(), version.begin()); };
    bool long_path = !in.failed && is(file_magic_v2);
    if (in.failed || !(long_path || is(file_magic_v1)))
        return std::nullopt;
    volume.sector_size = static_cast<std::uint32_t>(in.take(4));
    volume.offset = in.take(8);
    volume.identity_sectors = static_cast<std::uint16_t>(in.take(2));
    volume.identity_checksum = static_cast<std::uint32_t>(in.take(4));
    auto record_count = static_cast<std::uint32_t>(in.take(4));
    auto path_length = static_cast<std::size_t>(in.take(long_path ? 4 : 2));
    if (long_path && path_length <= longest_v1_path)
        return std::nullopt;  // never written so: a file is the one encoding of what it holds
    auto path = in.take_bytes(path_length);
    volume.file.assign(path.begin(), path.end());
    if (!in.take_seal(0) || !sector_size_is_sound(volume.sector_size))
        return std::nullopt;
    // A count the rest of the file cannot hold is damage.
    constexpr std::size_t smallest_record = 2 + 2 + 4 + 1 + 4;
    if (record_count > (bytes.size() - in.at) / smallest_record)
        return std::nullopt;
    for (std::uint32_t i = 0; i < record_count; ++i) {
        std::optional<UndoRecord> record = take_record(in, volume.sector_size);
        if (!record)
            return std::nullopt;
        undo.records.push_back(std::move(*record));
    }
    std::size_t end = in.at;
    bool closed = in.take_magic(end_magic) && in.take(4) == record_count && in.take_seal(end);
    if (!closed || in.at != bytes.size())
        return std::nullopt;
    return undo;
}

}  // namespace tessel
