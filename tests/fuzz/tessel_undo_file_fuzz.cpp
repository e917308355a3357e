// tessel's undo file on any input. Read as a file, the bytes either are refused or are the one
// encoding of what they decode to. Taken as the makings of a file (sector size, records, contents,
// a cut and a flipped bit), the encoding reads back as it was made, and the same bytes cut short
// or with one bit flipped anywhere are refused, so that no damaged file is ever applied.
#include "tessel/undo/undo_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

struct Input {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    unsigned take(unsigned bytes_wanted)
    {
        unsigned value = 0;
        for (unsigned i = 0; i < bytes_wanted && at < bytes.size(); ++i)
            value = value << 8 | bytes[at++];
        return value;
    }
};

bool same(const tessel::UndoFile& a, const tessel::UndoFile& b)
{
    const tessel::UndoVolume& x = a.volume;
    const tessel::UndoVolume& y = b.volume;
    if (x.file != y.file || x.offset != y.offset || x.sector_size != y.sector_size ||
        x.identity_sectors != y.identity_sectors || x.identity_checksum != y.identity_checksum ||
        a.records.size() != b.records.size())
        return false;
    for (std::size_t i = 0; i < a.records.size(); ++i) {
        const tessel::UndoRecord& r = a.records[i];
        const tessel::UndoRecord& s = b.records[i];
        if (r.sector != s.sector || r.old_contents != s.old_contents || r.new_checksums != s.new_checksums)
            return false;
    }
    return true;
}

tessel::UndoFile made_from(Input& in)
{
    tessel::UndoFile undo;
    undo.volume.sector_size = 128u << (in.take(1) % 6);
    undo.volume.offset = in.take(4);
    undo.volume.identity_sectors = static_cast<std::uint16_t>(in.take(2));
    undo.volume.identity_checksum = in.take(4);
    undo.volume.file.assign(in.take(1) % 40, 'v');
    unsigned records = in.take(1) % 8;
    for (unsigned i = 0; i < records; ++i) {
        tessel::UndoRecord record;
        record.sector = static_cast<std::uint16_t>(in.take(2));
        unsigned checksums = in.take(1) % 4;
        for (unsigned k = 0; k < checksums; ++k)
            record.new_checksums.push_back(in.take(4));
        // A sector kept as it was carries exactly one checksum and no contents.
        if (record.new_checksums.size() != 1 || in.take(1) % 2 == 0)
            record.old_contents.assign(undo.volume.sector_size, static_cast<std::uint8_t>(in.take(1)));
        undo.records.push_back(std::move(record));
    }
    return undo;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> bytes(data, size);
    if (std::optional<tessel::UndoFile> read = tessel::decode_undo_file(bytes)) {
        std::vector<std::uint8_t> again = tessel::encode_undo_file(*read);
        if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()))
            broken("a file read is not the encoding of what it holds");
    }

    Input in{bytes};
    tessel::UndoFile made = made_from(in);
    std::vector<std::uint8_t> file = tessel::encode_undo_file(made);
    std::optional<tessel::UndoFile> read_back = tessel::decode_undo_file(file);
    if (!read_back || !same(*read_back, made))
        broken("a file made does not read back as made");
    std::size_t cut = in.take(3) % file.size();
    if (tessel::decode_undo_file(std::span(file).first(cut)))
        broken("a file cut short is read");
    std::size_t flip = in.take(3) % (file.size() * 8);
    file[flip / 8] ^= static_cast<std::uint8_t>(1u << (flip % 8));
    if (tessel::decode_undo_file(file))
        broken("a file with a bit flipped is read");
    return 0;
}
