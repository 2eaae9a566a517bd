# Build settings shared by every target, and the helpers that make the engine's libraries.

find_program(ZORA_CCACHE ccache)
if(ZORA_CCACHE)
  # The precompiled headers below are hashed by their contents, so ccache may overlook the macros
  # they define and their time stamps. Paths are hashed relative to the checkout, so that a fresh
  # clone anywhere finds what another checkout compiled.
  set(launcher ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
      CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${ZORA_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# lld links the many test programs far faster than the default linker.
find_program(ZORA_LLD ld.lld)
if(ZORA_LLD)
  add_link_options(-fuse-ld=lld)
endif()

set(ZORA_IS_CLANG OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(ZORA_IS_CLANG ON)
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

# Unity builds (CMAKE_UNITY_BUILD, on in the presets) compile each folder's sources in batches of
# CMAKE_UNITY_BUILD_BATCH_SIZE, which is why file-local names must be unique within a folder. A
# file that cannot share a batch is named in zora_build_alone(). Batches of 32 cost GCC a sixth
# less than batches of 16 (the headers parsed half as often), clang a tenth.
set(CMAKE_UNITY_BUILD_BATCH_SIZE 32 CACHE STRING "Sources per batch of a unity build")
if(CMAKE_UNITY_BUILD AND NOT ZORA_IS_CLANG)
  # GCC takes a batched file's anonymous-namespace fixtures for a header's, which they are not.
  add_compile_options(-Wno-subobject-linkage)
endif()

# zora_build_alone(<file>...): the files (absolute, or relative to the calling CMakeLists.txt)
# compile on their own even in a unity build.
function(zora_build_alone)
  set_property(GLOBAL APPEND PROPERTY ZORA_BUILD_ALONE ${ARGN})
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# zora_unity_batches(<target>): the target's sources batched folder by folder, in order.
function(zora_unity_batches target)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  get_property(alone GLOBAL PROPERTY ZORA_BUILD_ALONE)
  list(TRANSFORM alone PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  foreach(src ${srcs})
    if(src IN_LIST alone OR NOT src MATCHES "\\.(cpp|c)$")
      continue()
    endif()
    get_filename_component(dir ${src} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${dir}" key)
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
      set(batch_${key} 0)
    endif()
    if(count_${key} EQUAL CMAKE_UNITY_BUILD_BATCH_SIZE)
      set(count_${key} 0)
      math(EXPR batch_${key} "${batch_${key}} + 1")
    endif()
    math(EXPR count_${key} "${count_${key}} + 1")
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
    string(MAKE_C_IDENTIFIER "${rel}" name)
    set_property(SOURCE ${src} PROPERTY UNITY_GROUP ${name}_${batch_${key}})
  endforeach()
endfunction()

if(ZORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # The heap manager hands every block to the host allocator so that the sanitizers see it.
  add_compile_definitions(ZORA_SANITIZED=1)
endif()

if(ZORA_FUZZ_INSTRUMENT)
  if(NOT ZORA_IS_CLANG)
    message(FATAL_ERROR "ZORA_FUZZ_INSTRUMENT needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Precompiled headers for the code compiled unoptimised (tests and fuzz targets), whose cost is
# mostly in parsing: the standard library's, GoogleTest's and the core's widest headers. The engine
# itself gains nothing from them (its optimised code generation dominates).
set(ZORA_PCH_STD <algorithm> <cmath> <cstdint> <cstring> <functional> <map> <memory> <string> <vector>)
set(ZORA_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)
set(ZORA_PCH_CORE <platform/Debug.h> <platform/System.h> <script/DataArray.h> <script/Dir.h>
    <script/Object.h> <util/BinStream.h> <util/MakeString.h> <util/MemStream.h>)

# zora_precompile(<target> <header>...): the target compiles with the headers precompiled.
# GCC gains nothing from them: it reads the whole precompiled file for every source, and the system
# time that costs eats the parsing saved.
function(zora_precompile target)
  if(NOT ZORA_IS_CLANG)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${ARGN})
  if(ZORA_IS_CLANG)
    # Without its time stamps a header restored from the cache still matches its sources.
    target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
endfunction()

# The directory the build makes the data root in (the disc the program boots on).
set(ZORA_DATA_ROOT ${CMAKE_BINARY_DIR}/data)

# The engine's code throws no exceptions; tests and tools may use the standard library freely.
set(ZORA_ENGINE_FLAGS -fno-exceptions)

# zora_layer(<folder>... [NAME <name>] [LINKS <item>...] [TOP]): the next layer up. Each folder
# named becomes the static library zora_<folder> of every source under src/<folder>/; it links
# the layer below and the items after LINKS (sdk or host libraries), nothing else. Several
# folders make one layer, zora_<name>, whose libraries link as a group (the core, whose folders
# call one another). Calls are made lowest first; tests/<folder> links its folder's layer.
function(zora_layer)
  cmake_parse_arguments(PARSE_ARGV 0 arg "TOP" "NAME" "LINKS")
  set(folders ${arg_UNPARSED_ARGUMENTS})
  get_property(below GLOBAL PROPERTY ZORA_TOP_LAYER)
  set(libs)
  foreach(folder ${folders})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.c)
    # The program's entry and its global operators belong to the game program alone.
    list(FILTER srcs EXCLUDE REGEX ".*/main\\.cpp$")
    list(FILTER srcs EXCLUDE REGEX ".*/GameNew\\.cpp$")
    if(srcs)
      add_library(zora_${folder} STATIC ${srcs})
      zora_unity_batches(zora_${folder})
      target_include_directories(zora_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
      target_compile_options(zora_${folder} PRIVATE ${ZORA_ENGINE_FLAGS})
      target_link_libraries(zora_${folder} PUBLIC ${below} ${arg_LINKS})
      list(APPEND libs zora_${folder})
    else()
      # A folder still empty holds its place in the order all the same.
      add_library(zora_${folder} INTERFACE)
      target_link_libraries(zora_${folder} INTERFACE ${below} ${arg_LINKS})
    endif()
  endforeach()
  if(arg_NAME)
    set(layer zora_${arg_NAME})
    add_library(${layer} INTERFACE)
    target_link_libraries(${layer} INTERFACE "$<LINK_GROUP:RESCAN,${libs}>" ${below} ${arg_LINKS})
  else()
    list(LENGTH folders count)
    if(NOT count EQUAL 1)
      message(FATAL_ERROR "zora_layer(${folders}): a layer of several folders needs a NAME")
    endif()
    set(layer zora_${folders})
  endif()
  # Every object of the layer linked against the layers below: a reference upward fails here,
  # even from code that no test or program pulls in. The top has nothing above it.
  if(libs AND NOT arg_TOP)
    list(GET folders 0 first)
    set(check layercheck_${first})
    if(arg_NAME)
      set(check layercheck_${arg_NAME})
    endif()
    add_executable(${check} ${PROJECT_SOURCE_DIR}/cmake/LayerCheck.cpp)
    target_link_libraries(${check} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${libs}>")
  endif()
  foreach(folder ${folders})
    set_property(GLOBAL APPEND PROPERTY ZORA_FOLDERS ${folder})
    set_property(GLOBAL PROPERTY ZORA_LAYER_OF_${folder} ${layer})
  endforeach()
  set_property(GLOBAL PROPERTY ZORA_TOP_LAYER ${layer})
endfunction()

# zora_test_headers(<target>): the test program compiles with the precompiled headers that every
# test program above the sdk shares, made once by zora_testpch with the same flags.
function(zora_test_headers target)
  if(NOT ZORA_IS_CLANG)
    return()
  endif()
  if(NOT TARGET zora_testpch)
    set(empty ${CMAKE_BINARY_DIR}/zora_testpch.cpp)
    file(CONFIGURE OUTPUT ${empty} CONTENT "// The precompiled headers of the test programs.\n")
    add_library(zora_testpch STATIC ${empty})
    target_compile_options(zora_testpch PRIVATE -O0)
    target_link_libraries(zora_testpch PRIVATE zora_testenv GTest::gtest GTest::gmock)
    zora_precompile(zora_testpch ${ZORA_PCH_STD} ${ZORA_PCH_GTEST} ${ZORA_PCH_CORE})
  endif()
  target_precompile_headers(${target} REUSE_FROM zora_testpch)
  if(ZORA_IS_CLANG)
    target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
endfunction()

# zora_test_dir(<folder> <layer>): one test program for tests/<folder>, run by CTest. It links the
# layer and what lies below it, so that a reference upward fails its link.
function(zora_test_dir folder layer)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(target test_${folder})
  add_executable(${target} ${srcs})
  zora_unity_batches(${target})
  # The tests' own code needs no optimising: the engine they drive keeps its flags (optimised in
  # `check`), and the sanitizers see every access in either. Optimised by GCC, the tests' code
  # cost four times the engine's to compile.
  target_compile_options(${target} PRIVATE -O0)
  target_link_libraries(${target} PRIVATE ${layer} GTest::gtest GTest::gmock)
  if(layer STREQUAL "zora_sdk")
    # The test environment starts the core, which lies above the sdk: the stand-ins' tests have
    # helpers of their own.
    target_link_libraries(${target} PRIVATE zora_testsupport_sdk GTest::gtest_main)
    zora_precompile(${target} ${ZORA_PCH_STD} ${ZORA_PCH_GTEST})
  else()
    if(EXISTS ${PROJECT_SOURCE_DIR}/tests/${folder}/Main.cpp)
      # A folder whose tests must start the engine themselves has its own Main.cpp.
      target_link_libraries(${target} PRIVATE zora_testenv)
    else()
      target_link_libraries(${target} PRIVATE zora_testsupport)
    endif()
    zora_test_headers(${target})
  endif()
  set(env "ZORA_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;ZORA_DATA_ROOT=${ZORA_DATA_ROOT}")
  # The slowest programs (ZORA_SLOW_TESTS, slowest first) start first, so that the others run
  # beside them rather than after them; one of ZORA_TEST_SHARDS_<folder> shards runs as a test
  # of its own, <folder>_<n>, a share of the program's suites (tests/support/SuiteShards.h).
  list(FIND ZORA_SLOW_TESTS ${folder} slow)
  set(cost 0)
  if(slow GREATER_EQUAL 0)
    list(LENGTH ZORA_SLOW_TESTS count)
    math(EXPR cost "100 * (${count} - ${slow})")
  endif()
  set(shards 1)
  if(DEFINED ZORA_TEST_SHARDS_${folder})
    set(shards ${ZORA_TEST_SHARDS_${folder}})
  endif()
  if(shards EQUAL 1)
    add_test(NAME ${folder} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${folder} PROPERTIES ENVIRONMENT "${env}" COST ${cost})
    return()
  endif()
  string(REPLACE ";" ":" slow_suites "${ZORA_SLOW_SUITES_${folder}}")
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${folder}_${shard} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${folder}_${shard} PROPERTIES COST ${cost}
      ENVIRONMENT "${env};ZORA_SUITE_SHARDS=${shards};ZORA_SUITE_SHARD=${shard};ZORA_SLOW_SUITES=${slow_suites}")
  endforeach()
endfunction()
