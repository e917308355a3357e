// Every way the check refuses an exFAT directory has a text of its own that names the directory.
#include "tessel/directory/exfat_refusals.h"

#include "tessel/texts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// Fills a format that takes exactly one string, the directory's path. A text longer than 511
// characters would be cut, since snprintf keeps the last byte for the terminator.
std::string formatted(const char* format, const char* path)
{
    char text[512];
    std::snprintf(text, sizeof text, format, path);
    return text;
}

// Each fault's text: "Directory <path> ..." then what to do, and the end of every refusal.
void expect_refusal(const char* format, std::set<std::string>& seen, const std::string& what)
{
    // ASSERT leaves only this helper, so a fault without a text is reported, no string is built
    // from null, and the caller's loop goes on to the next fault.
    ASSERT_NE(format, nullptr) << what;
    std::string text(format);
    // Equal positions mean at most one placeholder. A text with none passes here, both being npos,
    // and fails the next check, which wants the path in it.
    EXPECT_EQ(text.find("%s"), text.rfind("%s")) << what;
    // rfind with position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(formatted(format, "\\DCIM\\100").rfind("\n\n Directory \\DCIM\\100 ", 0), 0u) << what;
    EXPECT_TRUE(text.ends_with("\n     I cannot repack this drive ")) << what;
    // The caller passes one set for both loops, so a set fault and a chain fault may not share a
    // text either.
    EXPECT_TRUE(seen.insert(text).second) << what << " shares its text";
}

TEST(ExfatRefusals, EachFaultItsOwnText)
{
    using tessel::ExfatChainFault;
    using tessel::ExfatSetFault;
    std::set<std::string> seen;
    for (ExfatSetFault fault : {ExfatSetFault::past_directory, ExfatSetFault::secondary_not_in_use,
                                ExfatSetFault::secondary_out_of_order, ExfatSetFault::name_length,
                                ExfatSetFault::secondary_count, ExfatSetFault::checksum, ExfatSetFault::lone_secondary,
                                ExfatSetFault::unknown_critical})
        expect_refusal(tessel::exfat_set_fault_format(fault), seen, "set fault " + std::to_string(int(fault)));
    for (ExfatChainFault fault : {ExfatChainFault::outside_heap, ExfatChainFault::free_in_bitmap,
                                  ExfatChainFault::bad_cluster, ExfatChainFault::loop, ExfatChainFault::length_mismatch,
                                  ExfatChainFault::too_long})
        expect_refusal(tessel::exfat_chain_fault_format(fault), seen, "chain fault " + std::to_string(int(fault)));
    // No fault means no refusal, which the formats tell by null.
    EXPECT_EQ(tessel::exfat_set_fault_format(ExfatSetFault::none), nullptr);
    EXPECT_EQ(tessel::exfat_chain_fault_format(ExfatChainFault::none), nullptr);
}

TEST(ExfatRefusals, WholeTexts)
{
    EXPECT_EQ(formatted(tessel::exfat_set_fault_format(tessel::ExfatSetFault::checksum), "\\A"),
              "\n\n Directory \\A holds an entry set whose checksum does not match \n"
              "     Mend it with fsck.exfat \n     I cannot repack this drive ");
    EXPECT_EQ(formatted(tessel::exfat_chain_fault_format(tessel::ExfatChainFault::too_long), "\\"),
              "\n\n Directory \\ is larger than exFAT allows (256 MB, 8,388,608 entries) \n"
              "     Mend it with fsck.exfat \n     I cannot repack this drive ");
    char shared[256];
    // This format takes two strings, the directory first and then the holder of the clusters it
    // shares.
    std::snprintf(shared, sizeof shared, tessel::exfat_shared_clusters_format, "\\A", tessel::exfat_bitmap_holder);
    EXPECT_STREQ(shared, "\n\n Directory \\A shares clusters with the allocation bitmap \n"
                         "     Mend it with fsck.exfat \n     I cannot repack this drive ");
}

}  // namespace
