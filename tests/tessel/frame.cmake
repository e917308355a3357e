# The frame's tests: tessel as a process (title, drive choice, media report, refusals, disk
# errors, the prompt under a pseudo-terminal), and in process the drive table, the disk layer
# of dos/ and the layout checks.
suite_test(frame_program_tests
  frame_harness.cpp frame_report_test.cpp frame_choice_test.cpp frame_prompt_pty_test.cpp)
target_include_directories(frame_program_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(frame_program_tests tessel)

suite_test(frame_unit_tests
  frame_harness.cpp frame_drives_test.cpp frame_disk_test.cpp frame_layout_test.cpp
  LIBS tessel_logic dos)
target_include_directories(frame_unit_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(frame_unit_tests tessel)
