# tessel's command line as a process: image paths, the options, the dry run and the undo file.
suite_test(options_program_tests
  frame_harness.cpp options_process_test.cpp undo_process_test.cpp)
target_include_directories(options_program_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR})
add_dependencies(options_program_tests tessel)
