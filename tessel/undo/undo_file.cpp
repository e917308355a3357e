// The undo file's bytes: a header, one record per sector and a closing mark that repeats the
// record count, every part with a CRC-32 of its own, all numbers little-endian. A file cut short
// lacks the closing mark.
#include "tessel/undo/undo_file.h"

#include "tessel/directory/dir_entry.h"
#include "tessel/limits.h"
#include "tessel/undo/checksum.h"

#include <algorithm>
#include <string_view>

namespace tessel {
namespace {

// Version 1 keeps the volume's path length in two bytes, version 2 in four. Versions 3 and 4 are
// 1 and 2 with sector numbers (and a record's count of checksums) in four bytes instead of two.
// A file is written in the first version that holds it, so files made before a version and
// after it read alike, and a file has one encoding.
constexpr std::string_view file_magic_v1{"TSLUNDO\x01", 8};
constexpr std::size_t version_at = 7;
constexpr std::uint8_t long_path_version_step = 1;
constexpr std::uint8_t wide_version_step = 2;
constexpr std::size_t longest_v1_path = 0xFFFF;
constexpr std::uint32_t largest_narrow_sector = 0xFFFF;
constexpr std::string_view end_magic{"TSLUNEND", 8};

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
    return size >= smallest_sector_size && size <= largest_sector_size && (size & (size - 1)) == 0;
}

// A run writes each sector at most once: in the narrow form, sector numbers are 16 bits.
constexpr std::uint64_t most_records = 65536;
// A directory is written before each subdirectory it holds is entered and once at its end. In
// the narrow form it fits the default run's limit; in the wide one, a count of four bytes.
constexpr std::uint64_t most_writes_of_a_sector = dir_buffer_size / dir_entry_size + 1;
constexpr std::uint64_t most_wide_writes_of_a_sector = std::uint64_t{most_directory_entries} + 1;

// The widths of the numbers a version holds.
struct Form {
    bool long_path = false;
    bool wide = false;
    int path_length_bytes() const { return long_path ? 4 : 2; }
    int sector_bytes() const { return wide ? 4 : 2; }
    // The header's part before the volume's path, which ends with the path's length.
    std::size_t path_length_at() const { return 28 + static_cast<std::size_t>(sector_bytes()); }
    std::size_t header_start() const { return path_length_at() + static_cast<std::size_t>(path_length_bytes()); }
    std::uint64_t most_writes() const { return wide ? most_wide_writes_of_a_sector : most_writes_of_a_sector; }
};

// The form of the file that begins with bytes; nothing when they are no undo file's start.
std::optional<Form> form_of(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < file_magic_v1.size() ||
        !std::equal(file_magic_v1.begin(), file_magic_v1.begin() + version_at, bytes.begin()))
        return std::nullopt;
    int step = bytes[version_at] - file_magic_v1[version_at];
    if (step < 0 || step > long_path_version_step + wide_version_step)
        return std::nullopt;
    return Form{(step & long_path_version_step) != 0, (step & wide_version_step) != 0};
}

// The form an undo file is written in: the first that holds it.
Form form_for(const UndoFile& undo)
{
    Form form;
    form.long_path = undo.volume.file.size() > longest_v1_path;
    form.wide = undo_volume_needs_wide(undo.volume) || std::ranges::any_of(undo.records, undo_record_needs_wide);
    return form;
}
// A path may be longer than PATH_MAX, but a header is read whole before its checksum tells
// whether it is sound, so its length is bounded far past any path a volume is found by.
constexpr std::uint64_t longest_path = 1 << 20;
constexpr std::uint64_t header_seal_size = 4;
constexpr std::uint64_t closing_size = 8 + 4 + 4;

std::optional<UndoRecord> take_record(UndoScan& scan, Reader& in, std::uint32_t sector_size)
{
    Form form{false, scan.wide};
    std::size_t from = in.at;
    UndoRecord record;
    record.sector = static_cast<std::uint32_t>(in.take(form.sector_bytes()));
    auto new_count = static_cast<std::uint32_t>(in.take(form.sector_bytes()));
    if (new_count > form.most_writes())
        return std::nullopt;
    for (std::uint32_t i = 0; i < new_count && !in.failed; ++i)
        record.new_checksums.push_back(static_cast<std::uint32_t>(in.take(4)));
    scan.wide_needed = scan.wide_needed || record.sector > largest_narrow_sector || new_count > most_writes_of_a_sector;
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

bool take_header(UndoScan& scan, Reader& in)
{
    UndoVolume& volume = scan.undo.volume;
    std::optional<Form> form = form_of(in.bytes);
    if (!form)
        return false;
    in.take_bytes(file_magic_v1.size());
    volume.sector_size = static_cast<std::uint32_t>(in.take(4));
    volume.offset = in.take(8);
    volume.identity_sectors = static_cast<std::uint32_t>(in.take(form->sector_bytes()));
    volume.identity_checksum = static_cast<std::uint32_t>(in.take(4));
    scan.record_count = static_cast<std::uint32_t>(in.take(4));
    auto path_length = static_cast<std::size_t>(in.take(form->path_length_bytes()));
    if (form->long_path && path_length <= longest_v1_path)
        return false;  // never written so: a file is the one encoding of what it holds
    auto path = in.take_bytes(path_length);
    volume.file.assign(path.begin(), path.end());
    scan.header_taken = true;
    scan.wide = form->wide;
    scan.wide_needed = volume.identity_sectors > largest_narrow_sector;
    return in.take_seal(0) && sector_size_is_sound(volume.sector_size) &&
           (form->wide || scan.record_count <= most_records);
}

bool take_closing(UndoScan& scan, Reader& in)
{
    // A wide file that the narrow form would hold is never written so.
    scan.complete = in.take_magic(end_magic) && in.take(4) == scan.record_count && in.take_seal(0) &&
                    scan.wide == scan.wide_needed;
    return scan.complete;
}

// The length of the part that begins `rest`, as far as its first bytes tell it; more bytes may
// tell more, so the length is asked again once that many are there.
std::size_t part_length(const UndoScan& scan, std::span<const std::uint8_t> rest)
{
    auto field = [&](std::size_t at, int count) { return Reader{rest, at}.take(count); };
    if (!scan.header_taken) {
        // Before the version is known, its bytes are asked for; an unknown one is damage.
        if (rest.size() < file_magic_v1.size())
            return file_magic_v1.size();
        Form form = form_of(rest).value_or(Form{});
        std::size_t start = form.header_start();
        // A path too long for any volume leaves the header's start alone, which cannot hold it.
        std::uint64_t path_length = rest.size() < start ? 0 : field(form.path_length_at(), form.path_length_bytes());
        if (rest.size() < start || path_length > longest_path)
            return start;
        return start + path_length + header_seal_size;
    }
    if (scan.undo.records.size() == scan.record_count)
        return closing_size;
    Form form{false, scan.wide};
    auto number = static_cast<std::size_t>(form.sector_bytes());
    if (rest.size() < 2 * number)
        return 2 * number;
    std::uint64_t checksums = field(number, form.sector_bytes());
    // A count past the most a sector is written is damage, known from the count alone.
    if (checksums > form.most_writes())
        return 2 * number;
    std::size_t mark = 2 * number + 4 * static_cast<std::size_t>(checksums);
    if (rest.size() <= mark)
        return mark + 1;
    return mark + 1 + (rest[mark] == 1 ? scan.undo.volume.sector_size : 0) + 4;
}

}  // namespace

std::optional<std::size_t> undo_scan_wanted(UndoScan& scan, std::span<const std::uint8_t> bytes)
{
    while (!scan.complete) {
        std::span<const std::uint8_t> rest = bytes.subspan(scan.taken);
        std::size_t length = part_length(scan, rest);
        if (length > rest.size())
            return length - rest.size();
        Reader in{rest.first(length)};
        if (!scan.header_taken) {
            if (!take_header(scan, in))
                return std::nullopt;
        } else if (scan.undo.records.size() < scan.record_count) {
            std::optional<UndoRecord> record = take_record(scan, in, scan.undo.volume.sector_size);
            if (!record)
                return std::nullopt;
            scan.undo.records.push_back(std::move(*record));
        } else if (!take_closing(scan, in)) {
            return std::nullopt;
        }
        scan.taken += length;
    }
    return 0;
}

std::uint64_t longest_undo_file(const UndoScan& scan)
{
    // A sector's number, its count of checksums, the checksums, the mark for old contents, the
    // old contents and the record's own checksum.
    std::size_t path_length = scan.undo.volume.file.size();
    Form form{path_length > longest_v1_path, scan.wide};
    std::uint64_t number = static_cast<std::uint64_t>(form.sector_bytes());
    std::uint64_t longest_record = 2 * number + 4 * form.most_writes() + 1 + scan.undo.volume.sector_size + 4;
    std::uint64_t header = form.header_start() + path_length + header_seal_size;
    return header + std::uint64_t{scan.record_count} * longest_record + closing_size;
}

std::vector<std::uint8_t> encode_undo_header(const UndoVolume& volume, std::uint32_t record_count, bool wide)
{
    std::vector<std::uint8_t> out;
    Form form{volume.file.size() > longest_v1_path, wide};
    put_text(out, file_magic_v1.substr(0, version_at));
    out.push_back(static_cast<std::uint8_t>(file_magic_v1[version_at] + (form.long_path ? long_path_version_step : 0) +
                                            (form.wide ? wide_version_step : 0)));
    put(out, volume.sector_size, 4);
    put(out, volume.offset, 8);
    put(out, volume.identity_sectors, form.sector_bytes());
    put(out, volume.identity_checksum, 4);
    put(out, record_count, 4);
    put(out, volume.file.size(), form.path_length_bytes());  // a path may be longer than PATH_MAX
    put_text(out, volume.file);
    seal(out, 0);
    return out;
}

std::vector<std::uint8_t> encode_undo_record(const UndoRecord& record, bool wide)
{
    std::vector<std::uint8_t> out;
    Form form{false, wide};
    put(out, record.sector, form.sector_bytes());
    put(out, record.new_checksums.size(), form.sector_bytes());
    for (std::uint32_t checksum : record.new_checksums)
        put(out, checksum, 4);
    put(out, record.old_contents.empty() ? 0 : 1, 1);
    out.insert(out.end(), record.old_contents.begin(), record.old_contents.end());
    seal(out, 0);
    return out;
}

std::vector<std::uint8_t> encode_undo_closing(std::uint32_t record_count)
{
    std::vector<std::uint8_t> out;
    put_text(out, end_magic);
    put(out, record_count, 4);
    seal(out, 0);
    return out;
}

bool undo_volume_needs_wide(const UndoVolume& volume)
{
    return volume.identity_sectors > largest_narrow_sector;
}

bool undo_record_needs_wide(const UndoRecord& record)
{
    return record.sector > largest_narrow_sector || record.new_checksums.size() > most_writes_of_a_sector;
}

std::vector<std::uint8_t> encode_undo_file(const UndoFile& undo)
{
    bool wide = form_for(undo).wide;
    std::vector<std::uint8_t> out = encode_undo_header(undo.volume, static_cast<std::uint32_t>(undo.records.size()), wide);
    for (const UndoRecord& record : undo.records) {
        std::vector<std::uint8_t> part = encode_undo_record(record, wide);
        out.insert(out.end(), part.begin(), part.end());
    }
    std::vector<std::uint8_t> closing = encode_undo_closing(static_cast<std::uint32_t>(undo.records.size()));
    out.insert(out.end(), closing.begin(), closing.end());
    return out;
}

std::optional<UndoFile> decode_undo_file(std::span<const std::uint8_t> bytes)
{
    UndoScan scan;
    if (undo_scan_wanted(scan, bytes) != 0 || scan.taken != bytes.size())
        return std::nullopt;
    return std::move(scan.undo);
}

}  // namespace tessel
