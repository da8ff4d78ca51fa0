# The restoration benchmark of scripts/bench, a program over the engine library korvindo_core
# (not a test). The project includes this file once it has made its library. To time another
# tree's engine, scripts/bench gives the file to that tree's project as its project include,
# read as the project starts: the program, named other_restore_bench there, is then made when
# the project's list has made the library.
if(TARGET korvindo_core)
  add_executable(restore_bench ${CMAKE_CURRENT_LIST_DIR}/restore_bench.cpp)
  target_link_libraries(restore_bench PRIVATE korvindo_core)
else()
  set(other_restore_bench_source ${CMAKE_CURRENT_LIST_DIR}/restore_bench.cpp)
  cmake_language(DEFER CALL add_executable other_restore_bench ${other_restore_bench_source})
  cmake_language(DEFER CALL target_link_libraries other_restore_bench PRIVATE korvindo_core)
endif()
