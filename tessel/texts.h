// Every fixed text tessel writes, as it goes out (the console writes each LF as CR LF). The
// program and its tests both take them from here. Texts with a number or a name in them are
// console_printf formats (%d, %u, %x, %c and %s as the console reads them).
#pragma once

#include <string_view>

namespace tessel {

// The title screen. The cursor position is row 5, column 20 as ANSI.SYS reads "2068".
inline constexpr std::string_view clear_screen = "\x1b[2J";
inline constexpr std::string_view title_position = "\x1b[5;2068H";
inline constexpr std::string_view banner_title = "\x1b[1m\x1b[5m    DIRECTORY REPACK \x1b[m\n";
inline constexpr std::string_view banner_body =
    "\n\n\n\n\n\n"
    "                      tessel, the directory repacker\n"
    "                      of the console suite project\n"
    "                      for FAT12 volumes and images\n"
    "                      usage: tessel [drive]\n"
    "                      help: man tessel\n"
    "\n\n\n\n\n"
    "            Public domain program, 1986, by the console suite project \n"
    "                        REV 1.0 1/23/86";

// The drive choice: the prompt, one "  X" per letter offered, then the answer line.
inline constexpr std::string_view drive_prompt =
    "Please select disk drive to repack directories \n          ";
inline constexpr char drive_letter_format[] = "  %c";
inline constexpr std::string_view drive_answer = "\n Drive = ";
inline constexpr std::string_view after_drive_key = "\n\n";
inline constexpr std::string_view drive_not_configured = " drive selected is not configured in system";
inline constexpr std::string_view usage_refusal = "Usage : tessel [drive],or drive not there";
// After it, on standard error, the option that made the line wrong (put in place of %s) and
// where to read more, in the words GNU tools use.
inline constexpr char unrecognized_option_format[] = "tessel: unrecognized option '%s'\n";
inline constexpr char invalid_option_format[] = "tessel: invalid option -- '%s'\n";
inline constexpr char option_needs_value_format[] = "tessel: option '%s' requires an argument\n";
inline constexpr char option_takes_no_value_format[] = "tessel: option '%s' doesn't allow an argument\n";
inline constexpr std::string_view try_help_text = "Try 'tessel --help' for more information.\n";
// A drive table that cannot be read as written: the file, the line and the option.
inline constexpr char drive_table_no_value_format[] = "\n Drive table %s line %d : %s= has no value \n";
// A drive table file that opened but failed to be read: the file, the system's error.
inline constexpr char drive_table_unreadable_format[] = "\n Drive table %s cannot be read : %s \n";

// A volume named by its path that cannot be used: the path, then one of the reasons below or
// the system's own.
inline constexpr char cannot_open_format[] = "\n Cannot open %s : %s \n";
inline constexpr std::string_view not_a_volume_reason = "not an image file or a block device";
inline constexpr std::string_view in_use_reason = "in use: mounted, or behind a loop device";
inline constexpr std::string_view locked_reason = "locked by another program";
inline constexpr std::string_view outside_reason = "the volume lies past the end of the file";
inline constexpr std::string_view no_such_drive_reason = "no such drive";

// The media report, after a clear screen; the capacity follows the last line's label, 13
// characters wide, with no line end.
inline constexpr std::string_view media_heading = "\n  Media description and capacity\n\n";
inline constexpr std::string_view boot_area_line = "Boot area starts at sector   0\n";
inline constexpr char fat_start_format[] = "FAT tables begin at sector %d\n";
inline constexpr char dir_start_format[] = "Directory begins at sector %d\n";
inline constexpr char data_start_format[] = "Data area begins at sector %d\n";
inline constexpr char total_sectors_format[] = "Total sectors on the disk is %u\n";
inline constexpr char sectors_per_track_format[] = "Number of sectors per track is %d\n";
inline constexpr char heads_format[] = "Number of heads used to read/write is %d\n";
inline constexpr char media_byte_format[] = "Media byte descriptor is %x\n";
inline constexpr char cluster_size_format[] = "Sectors per allocation unit is %d\n";
inline constexpr std::string_view capacity_label = "Total bytes of storage are ";
// With --any-fat, after the capacity: what the lines above cannot show.
inline constexpr char fat_type_format[] = "\nFAT type is FAT%u";
inline constexpr char cluster_count_format[] = "\nNumber of clusters is %u";
// A FAT32 volume by its boot sector with fewer clusters than the type is defined for.
inline constexpr char below_fat32_minimum_format[] = "\nThat is below the FAT32 minimum of %u clusters";
inline constexpr char sectors_per_fat_format[] = "\nSectors per FAT is %u";
inline constexpr char root_cluster_format[] = "\nRoot directory begins at cluster %u";
inline constexpr char active_fat_format[] = "\nFATs not mirrored, FAT in use is number %u";

// With --any-fat, an exFAT volume's report: the heading and boot line above, then its regions
// and sizes in the form of the lines above, the capacity, and after it exFAT's own lines. A size
// whose power of two the format does not allow is shown as 0; the refusal below names it.
inline constexpr char exfat_fat_start_format[] = "FAT tables begin at sector %u\n";
inline constexpr char exfat_heap_start_format[] = "Cluster heap begins at sector %u\n";
inline constexpr char exfat_total_sectors_format[] = "Total sectors on the disk is %s\n";
inline constexpr char exfat_sector_size_format[] = "Bytes per sector is %u\n";
inline constexpr char exfat_cluster_size_format[] = "Sectors per allocation unit is %u\n";
inline constexpr std::string_view exfat_type_line = "\nFile system is exFAT";
inline constexpr char exfat_cluster_bytes_format[] = "\nBytes per cluster is %u";
inline constexpr char exfat_fat_count_format[] = "\nNumber of FATs is %u";
inline constexpr char exfat_active_fat_format[] = "\nFAT and allocation bitmap in use are number %u";
inline constexpr std::string_view exfat_dirty_line = "\nVolume is marked dirty";
inline constexpr std::string_view exfat_media_failure_line = "\nVolume is marked as having a media failure";

// The refusals of an exFAT volume before anything past its boot region is read. A damaged boot
// sector: the format, then what is wrong with it.
inline constexpr char exfat_damaged_boot_format[] =
    "\n\n The exFAT boot sector is damaged: %s \n     I cannot repack this drive ";
inline constexpr std::string_view exfat_no_boot_signature = "it has no boot signature";
inline constexpr std::string_view exfat_bad_revision = "its file system revision is not 1";
inline constexpr std::string_view exfat_bad_sector_size = "its sectors are not of 512 to 4096 bytes";
inline constexpr std::string_view exfat_bad_cluster_size = "its clusters are larger than 32 MB";
inline constexpr std::string_view exfat_bad_fat_count = "it has neither one FAT nor two";
inline constexpr std::string_view exfat_short_volume = "its volume is shorter than 1 MB";
inline constexpr std::string_view exfat_fat_in_boot_regions = "its FAT begins inside the boot regions";
inline constexpr std::string_view exfat_short_fat = "its FAT is too short for its clusters";
inline constexpr std::string_view exfat_heap_over_fats = "its cluster heap begins before the end of its FATs";
inline constexpr std::string_view exfat_bad_cluster_count =
    "its cluster count is 0, too large, or takes the heap past the volume's end";
inline constexpr std::string_view exfat_root_outside_heap = "its root directory's cluster is not in the heap";
inline constexpr std::string_view exfat_too_many_sectors =
    "\n\n Volume is longer than 4294967295 sectors, the most tessel's 32-bit sector numbers reach \n"
    "     I cannot repack this drive ";
inline constexpr std::string_view exfat_boot_checksum_mismatch =
    "\n\n The main boot region does not match its checksum: check it with fsck.exfat first \n"
    "     I cannot repack this drive ";
inline constexpr std::string_view exfat_dirty_refusal =
    "\n\n Volume is marked dirty: check it with fsck.exfat first \n     I cannot repack this drive ";
inline constexpr std::string_view exfat_media_failure_refusal =
    "\n\n Volume is marked as having a media failure: check it with fsck.exfat first \n"
    "     I cannot repack this drive ";

// The refusals of an exFAT volume's tables before the first write (the root's own chain is
// refused as any directory's is). A damaged chain: whose (the holders below), at which cluster.
inline constexpr char exfat_table_outside_heap_format[] =
    "\n\n The cluster chain of %s reaches cluster %u, outside the cluster heap \n     Mend it with fsck.exfat \n"
    "     I cannot repack this drive ";
inline constexpr char exfat_table_free_cluster_format[] =
    "\n\n The cluster chain of %s holds cluster %u, which the allocation bitmap calls free \n"
    "     Mend it with fsck.exfat \n     I cannot repack this drive ";
inline constexpr char exfat_table_bad_cluster_format[] =
    "\n\n The cluster chain of %s links cluster %u to a cluster marked bad \n     Mend it with fsck.exfat \n"
    "     I cannot repack this drive ";
inline constexpr char exfat_table_loop_format[] =
    "\n\n The cluster chain of %s comes back to cluster %u \n     Mend it with fsck.exfat \n"
    "     I cannot repack this drive ";
inline constexpr char exfat_table_length_format[] =
    "\n\n The cluster chain of %s and its length differ at cluster %u \n     Mend it with fsck.exfat \n"
    "     I cannot repack this drive ";
inline constexpr std::string_view exfat_no_bitmap =
    "\n\n The root directory holds no allocation bitmap entry \n     I cannot repack this drive ";
inline constexpr std::string_view exfat_no_upcase =
    "\n\n The root directory holds no up-case table entry \n     I cannot repack this drive ";
inline constexpr std::string_view exfat_short_bitmap =
    "\n\n The allocation bitmap is shorter than the cluster heap \n     I cannot repack this drive ";
inline constexpr std::string_view exfat_upcase_checksum_mismatch =
    "\n\n The up-case table does not match its checksum: check it with fsck.exfat first \n"
    "     I cannot repack this drive ";
inline constexpr std::string_view exfat_upcase_not_a_table =
    "\n\n The up-case table is not a table of UTF-16 units \n     I cannot repack this drive ";
// The two drive checks after the report.
inline constexpr std::string_view unsupported_drive = "\nThis program supports IBM floppy,10mb,20mb drives only";
// After it, for a FAT16 or FAT32 volume that --any-fat takes.
inline constexpr char any_fat_takes_format[] = "\n tessel --any-fat takes this FAT%u volume ";
inline constexpr std::string_view not_a_fat_volume =
    "\n\n Boot sector does not describe a FAT volume \n     I cannot repack this drive ";
inline constexpr std::string_view media_disagree =
    " \n\n Boot sector and FAT sector media disagree \n     I cannot repack this drive ";

// A failed transfer: the heading, then the line for its DOS error code.
inline constexpr std::string_view disk_error_heading = "\n Error detected during disk read/write \n";
inline constexpr std::string_view write_protected_text = "\n\n Attempt to write to protected disk";
inline constexpr std::string_view unknown_unit_text = "\n\n Unknown unit ";
inline constexpr std::string_view drive_not_ready_text = "\n\n Drive not ready ";
inline constexpr char other_error_format[] = "\n\n Error type %d check DOS manual \n\n";

// The repack. A subdirectory's lines are indented, the name being its 11 stored characters.
inline constexpr std::string_view root_heading = "\n\nAanlyzing & packing ROOT directory \n";
inline constexpr std::string_view root_complete = "Root directory repack complete\n\n";
// Around the walk when a selection leaves the root as it is.
inline constexpr std::string_view unwritten_root_heading = "\n\n";
inline constexpr std::string_view unwritten_root_end = "\n";
inline constexpr char working_on_format[] = "Working on subdirectory %s\n";
inline constexpr char repacking_complete_format[] = "Repacking complete on %s\n";
inline constexpr std::string_view too_many_files = "\n\n To many files for anyone to control !! ";
// With --any-fat, for a directory past the FAT limit.
inline constexpr std::string_view too_many_entries =
    "\n\n Directory holds more than 65536 entries \n     I cannot repack this drive ";

// The check of the whole tree before the first write: each names the directory by its path.
inline constexpr char tree_damaged_chain_format[] =
    "\n\n Directory cluster chain is damaged in %s \n     I cannot repack this drive ";
inline constexpr char tree_directory_loop_format[] =
    "\n\n Directory %s is inside itself \n     I cannot repack this drive ";
inline constexpr char tree_shared_clusters_format[] =
    "\n\n Directory %s shares clusters with %s \n     I cannot repack this drive ";
inline constexpr char tree_past_the_end_format[] =
    "\n\n Directory %s lies past the end of the disk \n     I cannot repack this drive ";
inline constexpr char tree_no_dot_entries_format[] =
    "\n\n Directory %s does not begin with its . and .. entries \n     I cannot repack this drive ";
inline constexpr char tree_dot_dot_root_format[] =
    "\n\n Directory %s has a .. entry naming the root's cluster instead of 0 \n     Mend it with fsck.fat \n"
    "     I cannot repack this drive ";
inline constexpr char tree_name_twice_format[] =
    "\n\n Directory %s holds %s twice \n     Put an earlier run back with tessel --undo, or run fsck.fat \n"
    "     I cannot repack this drive ";
inline constexpr char tree_bad_name_format[] =
    "\n\n Directory %s holds a bad short name in slot %s \n     I cannot repack this drive ";
inline constexpr char tree_no_such_directory_format[] =
    "\n\n Directory %s does not exist \n     I cannot repack this drive ";
inline constexpr char tree_too_deep_format[] =
    "\n\n Directory %s lies more than 4096 levels deep \n     I cannot repack this drive ";
// Without --any-fat, which closes over them, for a directory where closing a gap would put
// long-name slots that belong to no entry in front of another entry.
inline constexpr char tree_orphaned_long_name_format[] =
    "\n\n Directory %s holds long-name slots that belong to no entry \n"
    "     Closing its gaps would give them to another: fsck.fat removes them, tessel --any-fat closes over them \n"
    "     I cannot repack this drive ";
// A DIR not found that could lie in or after the directory the walk stops at, too large to take.
inline constexpr char tree_not_found_past_format[] =
    "\n\n Directory %s cannot be found: the search stops at %s, too large to take \n"
    "     I cannot repack this drive ";
inline constexpr char tree_fats_differ_format[] =
    "\n\n The FATs differ on the clusters of directory %s \n"
    "     Other systems read the first FAT and would see another directory \n"
    "     I cannot repack this drive ";
inline constexpr char tree_file_size_format[] =
    "\n\n File %s and its cluster chain differ in length \n     I cannot repack this drive ";
// The repack reads each directory again: one that is not as the check found it was changed by
// another program meanwhile, and its plan no longer holds.
inline constexpr char directory_changed_format[] =
    "\n\n Directory %s changed since it was checked \n     I cannot repack this drive ";

// The check's refusals of an exFAT directory, each naming it by its path: what is wrong with
// one of its entry sets, then with its clusters.
inline constexpr char exfat_set_past_end_format[] =
    "\n\n Directory %s holds an entry set that runs past its end \n     Mend it with fsck.exfat \n"
    "     I cannot repack this drive ";
inline constexpr char exfat_secondary_not_in_use_format[] =
    "\n\n Directory %s holds an entry set with an entry not in use \n     Mend it with fsck.exfat \n"
    "     I cannot repack this drive ";
inline constexpr char exfat_secondary_out_of_order_format[] =
    "\n\n Directory %s holds an entry set whose entries are out of order \n     Mend it with fsck.exfat \n"
    "     I cannot repack this drive ";
inline constexpr char exfat_name_length_format[] =
    "\n\n Directory %s holds an entry set whose name entries do not hold its name \n"
    "     Mend it with fsck.exfat \n     I cannot repack this drive ";
inline constexpr char exfat_secondary_count_format[] =
    "\n\n Directory %s holds a file entry set of too few or too many entries \n     Mend it with fsck.exfat \n"
    "     I cannot repack this drive ";
inline constexpr char exfat_set_checksum_format[] =
    "\n\n Directory %s holds an entry set whose checksum does not match \n     Mend it with fsck.exfat \n"
    "     I cannot repack this drive ";
inline constexpr char exfat_lone_secondary_format[] =
    "\n\n Directory %s holds an entry that belongs to no entry set \n     Mend it with fsck.exfat \n"
    "     I cannot repack this drive ";
// A critical entry of a type this run does not know: no reader may pass over it, and moving it
// could lose what it means.
inline constexpr char exfat_unknown_critical_format[] =
    "\n\n Directory %s holds a critical entry of a type tessel does not know \n"
    "     I cannot repack this drive ";
inline constexpr char exfat_outside_heap_format[] =
    "\n\n Directory %s has a cluster outside the cluster heap \n     Mend it with fsck.exfat \n"
    "     I cannot repack this drive ";
inline constexpr char exfat_free_cluster_format[] =
    "\n\n Directory %s has a cluster the allocation bitmap calls free \n     Mend it with fsck.exfat \n"
    "     I cannot repack this drive ";
inline constexpr char exfat_bad_cluster_format[] =
    "\n\n Directory %s has a cluster marked bad in its chain \n     Mend it with fsck.exfat \n"
    "     I cannot repack this drive ";
inline constexpr char exfat_chain_loop_format[] =
    "\n\n Directory %s has a cluster chain that comes back on itself \n     Mend it with fsck.exfat \n"
    "     I cannot repack this drive ";
inline constexpr char exfat_chain_length_format[] =
    "\n\n Directory %s has a cluster chain whose length is not its entry's \n     Mend it with fsck.exfat \n"
    "     I cannot repack this drive ";
inline constexpr char exfat_too_large_format[] =
    "\n\n Directory %s is larger than exFAT allows (256 MB, 8,388,608 entries) \n"
    "     Mend it with fsck.exfat \n     I cannot repack this drive ";
// A directory's cluster that another chain holds too: the second %s names it by its path, or
// is one of the two tables' names below.
inline constexpr char exfat_shared_clusters_format[] =
    "\n\n Directory %s shares clusters with %s \n     Mend it with fsck.exfat \n"
    "     I cannot repack this drive ";
inline constexpr char exfat_bitmap_holder[] = "the allocation bitmap";
inline constexpr char exfat_upcase_holder[] = "the up-case table";

// The end of a run by a signal held while a directory was written.
inline constexpr std::string_view interrupted = "\n\n Repack interrupted \n     The disk is consistent ";

// After the disk error messages for a failed directory write: the sectors of it already written
// put back and flushed, or, when that failed too, what is left to do.
inline constexpr std::string_view write_undone =
    "\n The directory being written is as it was \n     The disk is consistent ";
inline constexpr std::string_view write_not_undone =
    "\n The directory being written could not be put back \n     Mend the disk with fsck.fat ";
inline constexpr char write_not_undone_format[] =
    "\n The directory being written could not be put back \n"
    "     Mend the disk with tessel --undo %s or with fsck.fat ";

// The dry run, below the media report.
inline constexpr std::string_view check_heading = "\n\nChecking directories, nothing is written \n";
inline constexpr char check_gaps_format[] = "%s : %u deleted slots before live entries\n";
inline constexpr char check_one_gap_format[] = "%s : %u deleted slot before live entries\n";
inline constexpr char check_long_name_format[] = "%s : long name checksum does not match %s\n";
inline constexpr char check_orphaned_long_name_format[] = "%s : long-name slots that belong to no entry: %u\n";
inline constexpr char check_too_large_format[] = "%s : To many files for anyone to control !! \n";
inline constexpr char check_too_many_entries_format[] = "%s : holds more than 65536 entries \n";
inline constexpr char check_compact_format[] = "All %u directories are compact\n";
inline constexpr char check_one_compact_format[] = "%u directory is compact\n";
inline constexpr std::string_view check_none_chosen = "No directory is chosen\n";
inline constexpr char check_would_repack_format[] = "%u of %u directories would be repacked\n";
inline constexpr char check_would_repack_one_format[] = "%u of %u directory would be repacked\n";

// The undo file: made before the first write, played back by --undo.
inline constexpr char undo_is_volume_format[] = "\n\n Undo file %s is the volume itself \n";
inline constexpr char undo_exists_format[] = "\n\n Undo file %s exists: it is not overwritten \n";
inline constexpr char undo_cannot_write_format[] = "\n\n Cannot write undo file %s : %s \n";
inline constexpr char undo_no_free_name_format[] = "\n\n Cannot write undo file in %s \n";
inline constexpr char undo_cannot_read_format[] = "\n\n Cannot read undo file %s \n";
inline constexpr char undo_damaged_format[] =
    "\n\n Undo file %s is damaged or incomplete \n     Nothing was written \n";
inline constexpr std::string_view undo_other_volume =
    "\n\n This is not the volume the undo file was made on \n     Nothing was written \n";
// The volume where the run found it, changed since: in its FATs or reserved sectors, or in a
// sector the run wrote.
inline constexpr std::string_view undo_volume_changed =
    "\n\n The volume has changed since the run \n     With --force the undo file is applied all the same \n"
    "     Nothing was written \n";
inline constexpr char undo_sector_changed_format[] =
    "\n\n Sector %u has changed since the run \n     With --force the undo file is applied all the same \n"
    "     Nothing was written \n";
inline constexpr char undo_complete_format[] = "\n Undo complete: %u sectors written back \n";
inline constexpr char undo_complete_one_format[] = "\n Undo complete: %u sector written back \n";

}  // namespace tessel
