# Read by ctest (not by cmake) before it runs anything: lists the tests of
# one GoogleTest executable and registers one ctest test per test suite,
# which runs that suite's tests in one process (--gtest_filter=Suite.*).
# A process per test started the executable 1,600 times, and under the
# sanitizers a start (relocations, the sanitizers' own set-up, the leak
# check at exit) costs a quarter to half a second: minutes of a 2-core run
# spent on nothing. A suite shares its fixture and its file, so one process
# per suite keeps the runs apart where they were written apart.
#
# Expects VOZ_SUITES_CMAKE (the cmake program), VOZ_SUITES_TARGET, VOZ_SUITES_EXE, VOZ_SUITES_DIR, VOZ_SUITES_ENV
# (the environment, a list), VOZ_SUITES_TIMEOUT and VOZ_SUITES_SCHEDULE. Leaves the registered
# names (<target>:<suite>) in <target>_TESTS and, for each name N, the suite's test names in
# <target>_MEMBERS_<N> (voz_test_lock matches them).
set(_voz_target ${VOZ_SUITES_TARGET})
set(${_voz_target}_TESTS "")
if(NOT EXISTS "${VOZ_SUITES_EXE}")
  add_test(${_voz_target}_NOT_BUILT ${VOZ_SUITES_CMAKE} -E echo "${VOZ_SUITES_EXE} was not built")
  set_tests_properties(${_voz_target}_NOT_BUILT PROPERTIES WILL_FAIL ON)
  return()
endif()
# The listing runs under the tests' own environment (the sanitizers'
# options above all), whatever ctest's caller set.
set(_voz_env_args "")
foreach(_voz_pair IN LISTS VOZ_SUITES_ENV)
  list(APPEND _voz_env_args "${_voz_pair}")
endforeach()
execute_process(COMMAND ${VOZ_SUITES_CMAKE} -E env ${_voz_env_args} "${VOZ_SUITES_EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${VOZ_SUITES_DIR}"
                OUTPUT_VARIABLE _voz_listing ERROR_VARIABLE _voz_errors
                RESULT_VARIABLE _voz_rc TIMEOUT 120)
if(NOT _voz_rc EQUAL 0)
  string(REPLACE ";" "," _voz_errors "${_voz_errors}")
  add_test(${_voz_target}_NOT_LISTED ${VOZ_SUITES_CMAKE} -E echo "${VOZ_SUITES_EXE} --gtest_list_tests failed (${_voz_rc}): ${_voz_errors}")
  set_tests_properties(${_voz_target}_NOT_LISTED PROPERTIES WILL_FAIL ON)
  return()
endif()
# The listing: a suite's name at the start of a line, ending in "."; its
# tests indented under it. Comments (a typed or value-parameterised test's
# parameter) follow a "#".
string(REPLACE ";" "\\;" _voz_listing "${_voz_listing}")
string(REPLACE "\n" ";" _voz_lines "${_voz_listing}")
set(_voz_suite "")
set(_voz_suites "")
foreach(_voz_line IN LISTS _voz_lines)
  string(REGEX REPLACE "#.*" "" _voz_line "${_voz_line}")
  string(STRIP "${_voz_line}" _voz_name)
  if(_voz_name STREQUAL "")
    continue()
  endif()
  if(_voz_line MATCHES "^[^ ]")
    # A suite; any other line at the start (the framework's greeting) is
    # not one.
    if(_voz_name MATCHES "^(.+)\\.$")
      set(_voz_suite "${CMAKE_MATCH_1}")
      list(APPEND _voz_suites "${_voz_suite}")
      set(${_voz_target}_MEMBERS_${_voz_target}:${_voz_suite} "")
    else()
      set(_voz_suite "")
    endif()
  elseif(NOT _voz_suite STREQUAL "")
    list(APPEND ${_voz_target}_MEMBERS_${_voz_target}:${_voz_suite} "${_voz_suite}.${_voz_name}")
  endif()
endforeach()
# A test is named <executable>:<suite>: two executables may have suites of
# one name.
# VOZ_SUITES_SCHEDULE (voz_test_cost): triples of a suite pattern, its
# cost in seconds and its number of shards; a sharded suite is registered
# as <target>:<suite>#<i>, one process for each share of its tests.
foreach(_voz_suite IN LISTS _voz_suites)
  set(_voz_cost 0)
  set(_voz_shards 1)
  set(_voz_rest ${VOZ_SUITES_SCHEDULE})
  while(_voz_rest)
    list(POP_FRONT _voz_rest _voz_regex _voz_seconds _voz_count)
    if(_voz_suite MATCHES "${_voz_regex}")
      set(_voz_cost ${_voz_seconds})
      set(_voz_shards ${_voz_count})
      break()
    endif()
  endwhile()
  set(_voz_key "${_voz_target}_MEMBERS_${_voz_target}:${_voz_suite}")
  set(_voz_members "${${_voz_key}}")
  list(LENGTH _voz_members _voz_size)
  if(_voz_shards GREATER _voz_size)
    set(_voz_shards ${_voz_size})
  endif()
  if(_voz_shards GREATER 1)
    math(EXPR _voz_last "${_voz_shards} - 1")
    math(EXPR _voz_cost "${_voz_cost} / ${_voz_shards}")
    foreach(_voz_index RANGE ${_voz_last})
      set(_voz_test "${_voz_target}:${_voz_suite}#${_voz_index}")
      list(APPEND ${_voz_target}_TESTS "${_voz_test}")
      # A shard's members are the suite's: a lock set by member names
      # holds for each shard.
      set(${_voz_target}_MEMBERS_${_voz_test} ${_voz_members})
      add_test("${_voz_test}" "${VOZ_SUITES_EXE}" "--gtest_filter=${_voz_suite}.*")
      set_tests_properties("${_voz_test}" PROPERTIES
                           WORKING_DIRECTORY "${VOZ_SUITES_DIR}"
                           TIMEOUT ${VOZ_SUITES_TIMEOUT}
                           COST ${_voz_cost}
                           ENVIRONMENT "${VOZ_SUITES_ENV};GTEST_TOTAL_SHARDS=${_voz_shards};GTEST_SHARD_INDEX=${_voz_index}")
    endforeach()
    continue()
  endif()
  set(_voz_test "${_voz_target}:${_voz_suite}")
  list(APPEND ${_voz_target}_TESTS "${_voz_test}")
  add_test("${_voz_test}" "${VOZ_SUITES_EXE}" "--gtest_filter=${_voz_suite}.*")
  set_tests_properties("${_voz_test}" PROPERTIES
                       WORKING_DIRECTORY "${VOZ_SUITES_DIR}"
                       TIMEOUT ${VOZ_SUITES_TIMEOUT}
                       COST ${_voz_cost}
                       ENVIRONMENT "${VOZ_SUITES_ENV}")
endforeach()
