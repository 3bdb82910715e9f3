# With Ninja, moc reruns only when a file it saw last time changes: a source that a
# glob newly finds would never be mocced. When a target's source list changes, drop
# its moc stamp so that the next build scans again.
function(strovan_autogen_follows_sources target)
  set(list_file ${CMAKE_BINARY_DIR}/autogen-sources/${target}.txt)
  string(JOIN "\n" content ${ARGN})
  set(old "")
  if(EXISTS ${list_file})
    file(READ ${list_file} old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE ${list_file} "${content}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# strovan_library(<name> DIRS <folder>... [LINKS <target>...])
# One static library per area, made of every source below its folders, so that a
# new file needs no edit here. A folder's program entry (main.cpp) stays out.
function(strovan_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINKS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c
         ${CMAKE_SOURCE_DIR}/${dir}/*.h ${CMAKE_SOURCE_DIR}/${dir}/*.qrc)
    list(FILTER found EXCLUDE REGEX "/main\\.cpp$")
    list(APPEND sources ${found})
  endforeach()
  set(has_source FALSE)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.(cpp|c)$")
      set(has_source TRUE)
    endif()
  endforeach()
  if(has_source)
    add_library(${name} STATIC ${sources})
    strovan_autogen_follows_sources(${name} ${sources})
    set(scope PUBLIC)
  else()
    # An area with no sources yet is a header-only interface so that dependants link.
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} ${scope} ${ARG_LINKS} strovan_deps)
endfunction()

# The dependencies every library may use; linking is by need, so unused ones cost nothing.
add_library(strovan_deps INTERFACE)
target_link_libraries(strovan_deps INTERFACE
  Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Sql Qt5::Concurrent Qt5::Network Qt5::Xml Qt5::PrintSupport
  Threads::Threads Boost::headers ${OpenCV_LIBS}
  TIFF::TIFF JPEG::JPEG ZLIB::ZLIB EXPAT::EXPAT SQLite::SQLite3
  PkgConfig::LIBRAW PkgConfig::EXIV2 PkgConfig::LCMS2 PkgConfig::FFTW3)
target_include_directories(strovan_deps SYSTEM INTERFACE ${OpenCV_INCLUDE_DIRS})

# strovan_test(<library>): one test executable for a library, from tests/<library>/.
function(strovan_test lib)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${lib}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${lib}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(${lib}_tests ${sources})
  strovan_autogen_follows_sources(${lib}_tests ${sources})
  target_link_libraries(${lib}_tests PRIVATE ${lib} testsupport)
  add_test(NAME ${lib} COMMAND ${lib}_tests)
  set_tests_properties(${lib} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;STROVAN_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data"
    TIMEOUT 900)
endfunction()
