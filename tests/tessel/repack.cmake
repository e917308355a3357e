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

# The README demo's sample floppy, and a view of a volume's directory slots.
add_executable(tessel_sample_image repack_sample_image.cpp ${CMAKE_CURRENT_SOURCE_DIR}/../support/fat_image.cpp)
target_include_directories(tessel_sample_image PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/..)
