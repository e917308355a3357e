# The repack's tests: FAT access, the compaction scan and the subdirectory walk in process on
# built images through the recording sector stand-in; the program on images real tools made.
suite_test(repack_tests
  recording_sectors.cpp repack_harness.cpp
  repack_fat_test.cpp repack_root_test.cpp repack_subdirectory_test.cpp repack_refusal_test.cpp
  repack_fault_test.cpp tree_check_test.cpp undo_replay_test.cpp
  LIBS tessel_logic)
target_include_directories(repack_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

suite_test(repack_program_tests repack_process_test.cpp)
add_dependencies(repack_program_tests tessel)

# The demo's before/after view of the directory slots fits an 80-column terminal.
add_test(NAME tessel.demo_view_fits_80_columns
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/demo_view_test.sh $<TARGET_FILE:tessel_sample_image> $<TARGET_FILE:tessel>)
