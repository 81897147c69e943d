# voz_unity_library(<target> [APART <files>...])
# With VOZ_UNITY on (make test's clean build), the sources of each
# sub-folder of the library's folder are compiled as one: the headers and
# the inline code they share are compiled once per sub-folder instead of
# once per file. The files named by APART (relative to the folder) define
# a helper under the same name as a neighbour in an unnamed namespace and
# are compiled one by one. Off, every file is compiled alone, which keeps
# the rebuild after a change small.
function(voz_unity_library target)
  if(NOT VOZ_UNITY)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "APART" ${ARGN})
  get_target_property(sources ${target} SOURCES)
  foreach(src ${sources})
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${src})
    if(rel IN_LIST ARG_APART)
      set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    get_filename_component(folder ${rel} DIRECTORY)
    string(REPLACE "/" "_" folder "lib_${folder}")
    set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${folder}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# voz_library(<target> [DEPS <libs>...] [APART <files>...])
# One static library per folder, built from every source file in it and in
# its sub-folders (a large layer groups its floors in sub-folders). APART:
# see voz_unity_library.
function(voz_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;APART" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  # A folder whose first sources have not arrived yet builds nothing.
  if(NOT sources)
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  voz_unity_library(${target} APART ${ARG_APART})
endfunction()

# voz_test_executable(<target>)
# A test executable is linked at a fixed address. Position-independent,
# a sanitizer build's half a million pointers inside the executable are
# relocated by the loader at every start: 40 % of the CPU time of a start
# that runs no test, and ctest starts the executables hundreds of times.
function(voz_test_executable target)
  target_link_options(${target} PRIVATE -no-pie)
endfunction()

# voz_window_test(<target>)
# The executables of window tests under Xvfb (a test of their own each,
# add_test): built as voz_test builds its executables (test bodies at -O0
# with AddressSanitizer only, at a fixed address), and with VOZ_UNITY on
# compiled as one file: their files share the same heavy window headers.
function(voz_window_test target)
  if(VOZ_SANITIZE)
    target_compile_options(${target} PRIVATE -O0 -fno-sanitize=undefined)
  endif()
  if(VOZ_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  voz_test_executable(${target})
endfunction()

# voz_reaches_qt(<result> <libs>...)
# Whether any of the libraries, or the libraries they link, is one of the
# window toolkit's (Qt6::...).
function(voz_reaches_qt result)
  set(found OFF)
  set(pending ${ARGN})
  set(seen "")
  while(pending AND NOT found)
    list(POP_FRONT pending lib)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    if(lib MATCHES "^Qt6?::")
      set(found ON)
    elseif(TARGET ${lib})
      get_target_property(links ${lib} INTERFACE_LINK_LIBRARIES)
      if(links)
        list(APPEND pending ${links})
      endif()
    endif()
  endwhile()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# voz_test(<target> [UNITY [TOGETHER]] [APART <sub-folders>...] [DEPS <libs>...] [EXCLUDE <sub-folders>...]
#          [HEADERS <headers>...])
# One GoogleTest executable per library; each of its test suites is one
# ctest test (cmake/VozTestSuites.cmake).
# EXCLUDE leaves out sub-folders that build executables of their own.
# UNITY compiles the test files of each sub-folder as one: every test file repeats the framework's templates and the fixtures'
# inline code, which costs more than its own tests (nine files of
# tests/platform/db: 110 CPU-seconds apart, 25 together). The files of a
# UNITY executable share their helpers' names space: two files of one
# sub-folder must not define the same name in an unnamed namespace. The
# files of the sub-folders named by APART ("." for the folder itself) are
# compiled one by one. TOGETHER compiles the files of all sub-folders as one
# (for a folder of many small sub-folders); then no two files of the whole
# executable may share such a name.
function(voz_test target)
  cmake_parse_arguments(ARG "UNITY;TOGETHER" "" "DEPS;EXCLUDE;APART;HEADERS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(folder ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  if(ARG_UNITY)
    foreach(src ${sources})
      get_filename_component(folder ${src} DIRECTORY)
      file(RELATIVE_PATH folder ${CMAKE_CURRENT_SOURCE_DIR} ${folder})
      if(folder STREQUAL "")
        set(folder ".")
      endif()
      if(folder IN_LIST ARG_APART)
        continue()
      endif()
      string(REPLACE "/" "_" folder "${folder}")
      if(ARG_TOGETHER)
        set(folder "all")
      endif()
      set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "dir_${folder}")
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    # A fixture in a file's unnamed namespace becomes, once the file is
    # included by the combined one, a "header's" type that the tests derived
    # from it warn about; the combination alone causes it.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${target} PRIVATE VOZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Test bodies are macro-heavy and do little work themselves: optimising them
  # under the sanitizers triples their compile time and buys nothing, while the
  # libraries they drive keep their own level. They keep AddressSanitizer; the
  # undefined-behaviour checks, a third of a test file's compile time, stay on
  # the libraries, where the code under test lives.
  # The same holds for the optimised build: what ships, and what its tests
  # test, is the libraries, built as make run builds them; a test body at
  # -O3 only costs a 2-core run minutes, and inlines the standard library's
  # string and vector code into it for the compiler's flow warnings to
  # misread.
  if(VOZ_SANITIZE)
    target_compile_options(${target} PRIVATE -O0 -fno-sanitize=undefined)
  else()
    target_compile_options(${target} PRIVATE -O0)
  endif()
  voz_test_executable(${target})
  # Every test source starts with the test framework's header: parse it once.
  # The executables whose tests need nothing more (HEADERS adds a heavy
  # header of an executable's own, the window toolkit's) share one
  # precompiled header, built once per build: each of its builds costs a
  # test file's compile. They are compiled with the same options, which the
  # compiler checks at every use (-Winvalid-pch).
  if(ARG_HEADERS)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <string> <vector> <memory> <functional>
                              ${ARG_HEADERS})
  else()
    # The window toolkit's libraries make their users' code position-
    # independent, which a precompiled header must share.
    voz_reaches_qt(qt ${ARG_DEPS})
    set(key VOZ_TEST_PCH_OF_${ARG_UNITY}_${qt})
    get_property(owner GLOBAL PROPERTY ${key})
    if(owner)
      target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
      set_property(GLOBAL PROPERTY ${key} ${target})
      target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <string> <vector> <memory> <functional>)
    endif()
  endif()
  # One ctest test per test suite, listed when ctest starts (after the
  # build): cmake/VozTestSuites.cmake says why. Each runs with the
  # sanitizers' options (VOZ_TEST_ENVIRONMENT).
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  # Listed once, whichever of this script and a lock's file (voz_test_lock)
  # ctest reads first.
  file(CONFIGURE OUTPUT ${script} @ONLY CONTENT [==[
if(VOZ_SUITES_LISTED_@target@)
  return()
endif()
set(VOZ_SUITES_LISTED_@target@ ON)
set(VOZ_SUITES_CMAKE [=[@CMAKE_COMMAND@]=])
set(VOZ_SUITES_TARGET @target@)
set(VOZ_SUITES_EXE [=[@CMAKE_CURRENT_BINARY_DIR@/@target@]=])
set(VOZ_SUITES_DIR [=[@CMAKE_CURRENT_BINARY_DIR@]=])
set(VOZ_SUITES_ENV [=[@VOZ_TEST_ENVIRONMENT@]=])
set(VOZ_SUITES_TIMEOUT 900)
set(VOZ_SUITES_SCHEDULE "")
include([=[@CMAKE_CURRENT_BINARY_DIR@/@target@_schedule.cmake]=] OPTIONAL)
include([=[@PROJECT_SOURCE_DIR@/cmake/VozTestSuites.cmake]=])
]==])
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# The environment of every test, however ctest is started (make test, a
# plain ctest in build/asan, an editor): the same sanitizer options as make
# test gives. intercept_tls_get_addr=0: gcc 12's sanitizer runtime records
# each thread-local block of a library loaded with dlopen (Qt's image and
# platform plugins) from its own hook on __tls_get_addr, and on some
# machines records a nonsense range that LeakSanitizer's tracer then reads
# and crashes on at exit. Off, the runtime keeps no such list; those blocks
# are ordinary heap blocks of the C library's malloc, reached from each
# thread's own block, so every leak is still found. The locale and the
# time zone are the same on every machine; a test about another one sets
# it itself. Tests with a command of their own (add_test) take it with
# voz_test_environment.
set(VOZ_TEST_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LC_ALL=C.UTF-8"
    "TZ=UTC")
function(voz_test_environment)
  set_tests_properties(${ARGN} PROPERTIES ENVIRONMENT "${VOZ_TEST_ENVIRONMENT}")
endfunction()

# voz_test_lock(<target> <regex> <resource>)
# The tests of <target> whose names match <regex> hold the ctest resource
# lock <resource>: ctest runs no two tests holding one lock at once, and
# the others beside them. For tests that start a program of the machine
# that must not run twice at once (LibreOffice). Like the environment, set
# after discovery, which the lock's file starts itself where ctest reads it
# first: the call may come before or after the target's voz_test.
function(voz_test_lock target regex resource)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_lock_${resource}.cmake)
  set(suites ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  file(CONFIGURE OUTPUT ${file} @ONLY CONTENT
"include([==[${suites}]==])
foreach(t IN LISTS ${target}_TESTS)
  foreach(m IN LISTS ${target}_MEMBERS_\${t})
    if(m MATCHES [==[${regex}]==])
      set_tests_properties(\${t} PROPERTIES RESOURCE_LOCK ${resource})
      break()
    endif()
  endforeach()
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# voz_test_cost(<target> <suite-regex> <seconds> [SHARDS <n>])
# What a long suite of <target> costs: ctest starts the costliest tests
# first. A fresh clone has no timings of an earlier run, and ctest would
# start the tests in the order they are listed: a long suite listed last
# then runs on one core while the others have nothing left to do. <seconds>
# is about the seconds the suite takes in a sanitizer run: a rank, not a
# limit.
# SHARDS runs the suite as <n> ctest tests, each a share of its tests
# (the framework's GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX), so that a
# suite longer than a core's share of the run spreads over the cores; its
# tests are the same, split between processes. The first suite whose
# name matches takes the line. The call may come before or after the
# target's voz_test.
function(voz_test_cost target regex seconds)
  cmake_parse_arguments(ARG "" "SHARDS" "" ${ARGN})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_schedule.cmake)
  # Written afresh at each configure: the first call of this run starts
  # the file.
  get_property(started GLOBAL PROPERTY VOZ_SCHEDULE_STARTED_${target})
  if(NOT started)
    set_property(GLOBAL PROPERTY VOZ_SCHEDULE_STARTED_${target} ON)
    file(WRITE ${file} "")
  endif()
  file(APPEND ${file} "list(APPEND VOZ_SUITES_SCHEDULE [==[${regex}]==] ${seconds} ${ARG_SHARDS})\n")
endfunction()
