set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

# strovan_library(<name> SOURCES <file>... [PUBLIC <dependency>...] [PRIVATE <dependency>...])
# A static library of the listed sources of the calling folder. Its headers are included
# by their path from the source root ("FrameworkLib/core/KSThread.h"), found through a
# staged include folder that holds nothing but a link to this folder: a library sees the
# headers of the libraries it links and no others, so a layering mistake fails to compile.
function(strovan_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(stage ${PROJECT_BINARY_DIR}/include/${name})
  get_filename_component(parent ${stage}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${stage}/${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${stage}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${name} PUBLIC ${stage})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  if(STROVAN_WERROR)
    target_compile_options(${name} PRIVATE -Werror)
  endif()
endfunction()

# strovan_test(<executable> SOURCES <file>... LINKS <library>...)
# One googletest executable; every test in it becomes its own ctest entry (so a failure
# or a hang names the test), and one more entry runs the whole executable in a random
# order, so that tests that depend on each other's leftovers are caught.
function(strovan_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} testsupport)
  if(STROVAN_WERROR)
    target_compile_options(${name} PRIVATE -Werror)
  endif()
  set(environment "QT_QPA_PLATFORM=offscreen;STROVAN_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 300)
  add_test(NAME ${name}.shuffled COMMAND ${name} --gtest_shuffle)
  set_tests_properties(${name}.shuffled PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 900)
endfunction()
