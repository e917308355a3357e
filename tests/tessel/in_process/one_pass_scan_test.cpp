// The scan of --any-fat closes gaps in one pass: at every subdirectory it stops at, and at its
// end, it leaves the image the slot-by-slot closing leaves, with long-name slots that belong to
// no entry closed over as deleted ones.
#include "tessel/directory/dir_entry.h"
#include "tessel/directory/scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A layout is one character a slot:
//   F a file, D a subdirectory the scan enters, H a hidden directory it does not enter,
//   - a deleted slot, 0 a never-used slot with bytes of its own past its first,
//   L a long-name slot flagged last, l one that is not: numbered back from the end of its run,
//   a run being an L and the l after it, or l after a slot of no long name.
// A run is a set when it begins with L and a file or directory follows it; any other long-name
// slot belongs to no entry. Every slot carries its own number in its last four bytes, so that a
// slot can be told wherever it moves.
bool is_long(char c)
{
    return c == 'L' || c == 'l';
}

bool is_short_entry(char c)
{
    return c == 'F' || c == 'D' || c == 'H';
}

// Per slot: true for a long-name slot in no set.
std::vector<bool> orphans_of(const std::string& layout)
{
    std::vector<bool> orphan(layout.size(), false);
    std::size_t i = 0;
    while (i < layout.size()) {
        if (!is_long(layout[i])) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < layout.size() && layout[end] == 'l')
            ++end;
        bool in_set = layout[i] == 'L' && end < layout.size() && is_short_entry(layout[end]);
        for (std::size_t k = i; k < end; ++k)
            orphan[k] = !in_set;
        i = end;
    }
    return orphan;
}

std::vector<std::uint8_t> image_of(const std::string& layout)
{
    std::vector<std::uint8_t> image(layout.size() * tessel::dir_entry_size, 0);
    for (std::size_t i = 0; i < layout.size(); ++i) {
        std::uint8_t* slot = image.data() + i * tessel::dir_entry_size;
        char c = layout[i];
        std::string name = std::string(1, c) + std::to_string(i) + "          ";
        std::copy_n(name.begin(), tessel::entry_name_length, slot);
        slot[tessel::entry_attr] = c == 'D' ? 0x10 : c == 'H' ? 0x12 : 0x20;
        if (c == '-')
            slot[0] = tessel::slot_deleted;
        if (c == '0') {
            std::fill(slot, slot + tessel::dir_entry_size, std::uint8_t{0xAB});
            slot[0] = tessel::slot_never_used;
        }
        if (is_long(c)) {
            std::size_t end = i + 1;
            while (end < layout.size() && layout[end] == 'l')
                ++end;
            slot[0] = static_cast<std::uint8_t>((end - i) | (c == 'L' ? tessel::last_long_slot : 0));
            slot[tessel::entry_attr] = tessel::attr_long_name;
            slot[tessel::entry_long_checksum] = 0x5A;
        }
        std::uint32_t number = static_cast<std::uint32_t>(i + 1);
        for (std::size_t b = 0; b < 4; ++b)
            slot[28 + b] = static_cast<std::uint8_t>(number >> (8 * b));
    }
    return image;
}

std::uint32_t number_of(const std::vector<std::uint8_t>& image, std::size_t slot)
{
    std::uint32_t number = 0;
    for (std::size_t b = 0; b < 4; ++b)
        number |= std::uint32_t{image[slot * tessel::dir_entry_size + 28 + b]} << (8 * b);
    return number;
}

// The images the scan leaves where it stops: at each subdirectory it enters, then at its end.
struct Stops {
    std::vector<std::vector<std::uint8_t>> images;
    std::vector<std::uint32_t> cursors;
    std::uint32_t gaps_closed = 0;
    // Stretches of the scan that changed the image where gap_before_next_stop said none would.
    std::uint32_t unforeseen_changes = 0;
};

Stops scan(std::vector<std::uint8_t> image, std::uint32_t first_slot, bool one_pass)
{
    tessel::DirectoryPlace place;
    place.slot_count = static_cast<std::uint32_t>(image.size() / tessel::dir_entry_size);
    place.first_slot = first_slot;
    place.any_fat = one_pass;
    Stops stops;
    tessel::ScanState state;
    if (tessel::start_scan(image, place, state)) {
        bool more = true;
        while (more) {
            bool foreseen = !one_pass || tessel::gap_before_next_stop(image, state);
            std::vector<std::uint8_t> before = image;
            bool stopped = tessel::scan_to_subdirectory(image, place.slot_count, state);
            stops.unforeseen_changes += !foreseen && image != before;
            if (!stopped)
                break;
            stops.images.push_back(image);
            stops.cursors.push_back(state.cursor);
            more = tessel::scan_past_subdirectory(image, place.slot_count, state);
        }
        stops.gaps_closed = state.gaps_closed;
    }
    stops.images.push_back(image);
    return stops;
}

// The slot-by-slot closing with the orphaned slots taken as deleted, their first bytes put back
// wherever they went.
Stops slot_by_slot(const std::string& layout, std::uint32_t first_slot)
{
    std::vector<std::uint8_t> image = image_of(layout);
    std::vector<bool> orphan = orphans_of(layout);
    std::vector<std::uint8_t> marked = image;
    for (std::size_t i = first_slot - 1; i < layout.size(); ++i) {
        if (orphan[i])
            marked[i * tessel::dir_entry_size] = tessel::slot_deleted;
    }
    Stops stops = scan(marked, first_slot, false);
    for (std::vector<std::uint8_t>& stop : stops.images) {
        for (std::size_t k = 0; k < layout.size(); ++k) {
            std::uint32_t number = number_of(stop, k);
            if (number != 0 && stop[k * tessel::dir_entry_size] == tessel::slot_deleted && orphan[number - 1] &&
                number >= first_slot)
                stop[k * tessel::dir_entry_size] = image[(number - 1) * tessel::dir_entry_size];
        }
    }
    return stops;
}

// The layout's slots after a scan, as layout characters: what each slot came from.
std::string slots_text(const std::string& layout, const std::vector<std::uint8_t>& image)
{
    std::string text;
    for (std::size_t k = 0; k < layout.size(); ++k) {
        std::uint32_t number = number_of(image, k);
        text += number == 0 ? '_' : layout[number - 1];
    }
    return text;
}

void expect_same_scan(const std::string& layout, std::uint32_t first_slot)
{
    Stops expected = slot_by_slot(layout, first_slot);
    Stops swept = scan(image_of(layout), first_slot, true);
    ASSERT_EQ(swept.cursors, expected.cursors) << layout;
    EXPECT_EQ(swept.gaps_closed, expected.gaps_closed) << layout;
    EXPECT_EQ(swept.unforeseen_changes, 0u) << layout;
    for (std::size_t s = 0; s < expected.images.size(); ++s) {
        ASSERT_EQ(swept.images[s], expected.images[s])
            << layout << " stop " << s << ": " << slots_text(layout, swept.images[s]) << " against "
            << slots_text(layout, expected.images[s]);
    }
}

struct LayoutCase {
    const char* name;
    std::string layout;
    std::uint32_t first_slot;
};

class OnePassScan : public testing::TestWithParam<LayoutCase> {};

TEST_P(OnePassScan, LeavesTheImagesOfTheSlotBySlotClosing)
{
    expect_same_scan(GetParam().layout, GetParam().first_slot);
}

std::string repeated(const std::string& part, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += part;
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, OnePassScan,
    testing::Values(LayoutCase{"GapsAtTheStart", "---FFF0FF", 1},
                    LayoutCase{"GapsAtTheEnd", "FFF---", 1},
                    LayoutCase{"GapsAtTheEndBeforeANeverUsedSlot", "FF-F--00", 1},
                    LayoutCase{"OneGapInAFullDirectory", "FF-FFFF", 1},
                    LayoutCase{"GapsAroundEnteredSubdirectories", "F--D-F--DD-F0-F", 1},
                    LayoutCase{"SubdirectoryInTheLastSlot", "F---D", 1},
                    LayoutCase{"SubdirectoryAfterTheDotEntries", "FFD--DF-0", 3},
                    LayoutCase{"GapAfterTheDotEntries", "FF-F--H-D", 3},
                    LayoutCase{"LiveEntryPastANeverUsedSlot", "F--0F", 1},
                    LayoutCase{"LiveEntryPastTheWindow", "F---0-F", 1},
                    LayoutCase{"NeverUsedFirstSlot", "0-F-D", 1},
                    LayoutCase{"AllButTheLastDeleted", repeated("-", 299) + "F", 1},
                    LayoutCase{"EveryOtherDeleted", repeated("-F", 150), 1},
                    LayoutCase{"EveryOtherDeletedWithSubdirectories", repeated("-F-D", 40) + "0", 3},
                    LayoutCase{"OrphanedSetBeforeAnEntry", "FLl-F0", 1},
                    LayoutCase{"OrphanedSetBeforeASubdirectory", "Ll-D-LF", 1},
                    LayoutCase{"OrphanedSetAfterTheLastEntry", "F-Ll-0", 1},
                    LayoutCase{"OrphanBeforeAnotherSet", "-LLlF-D", 1},
                    LayoutCase{"SetWithoutItsLastSlot", "-lF--LF", 1},
                    LayoutCase{"SetsMovedWhole", "FF-LlF--LF-LllD0", 3},
                    LayoutCase{"OrphanPastANeverUsedSlot", "F-0Ll-", 1}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// Before each stretch of the scan, whether it can change the image: the repack copies what the
// disk holds of a directory only then.
struct GapAheadCase {
    const char* layout;
    std::uint32_t first_slot;
    bool gap_ahead;
};

TEST(OnePassScan, KnowsWhetherAGapLiesBeforeItsNextStop)
{
    for (const GapAheadCase& c : {GapAheadCase{"FFDF-F", 1, false}, GapAheadCase{"F-FDF", 1, true},
                                  GapAheadCase{"F-FD", 3, false}, GapAheadCase{"FFF0-F", 1, false},
                                  GapAheadCase{"FLlDF", 1, false}, GapAheadCase{"FlF", 1, true},
                                  GapAheadCase{"FF--", 1, true}}) {
        std::vector<std::uint8_t> image = image_of(c.layout);
        tessel::DirectoryPlace place;
        place.slot_count = static_cast<std::uint32_t>(image.size() / tessel::dir_entry_size);
        place.first_slot = c.first_slot;
        place.any_fat = true;
        tessel::ScanState state;
        ASSERT_TRUE(tessel::start_scan(image, place, state)) << c.layout;
        EXPECT_EQ(tessel::gap_before_next_stop(image, state), c.gap_ahead) << c.layout;
    }
}

// Every layout of up to seven slots of the codes above, from the first slot and after two slots
// that stand for "." and "..".
TEST(OnePassScan, LeavesTheImagesOfTheSlotBySlotClosingForEverySmallLayout)
{
    const std::string codes = "FD-0Ll";
    for (std::uint32_t first_slot : {1u, 3u}) {
        std::string prefix = first_slot == 1 ? "" : "FF";
        for (std::size_t length = 1; length <= 7; ++length) {
            std::vector<std::size_t> digit(length, 0);
            while (true) {
                std::string layout = prefix;
                for (std::size_t d : digit)
                    layout += codes[d];
                expect_same_scan(layout, first_slot);
                if (testing::Test::HasFatalFailure())
                    return;
                std::size_t at = 0;
                while (at < length && ++digit[at] == codes.size())
                    digit[at++] = 0;
                if (at == length)
                    break;
            }
        }
    }
}

}  // namespace
