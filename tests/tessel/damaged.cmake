# tessel as a process on volumes made by mkfs.fat and mtools and then damaged on purpose.
suite_test(damaged_volume_tests damaged_volume_test.cpp)
add_dependencies(damaged_volume_tests tessel)
