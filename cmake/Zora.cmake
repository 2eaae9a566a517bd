# Build settings shared by every target, and the helpers that make the engine's libraries.

find_program(ZORA_CCACHE ccache)
if(ZORA_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${ZORA_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ZORA_CCACHE})
endif()

set(ZORA_IS_CLANG OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(ZORA_IS_CLANG ON)
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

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

# The layout folders under src/ (sdk holds the console libraries' host stand-ins).
set(ZORA_FOLDERS
  sdk util math script platform audio songdata gameplay render render_console ui track
  bandobjects character world frontend online app)

# The directory the build makes the data root in (the disc the program boots on).
set(ZORA_DATA_ROOT ${CMAKE_BINARY_DIR}/data)

# The engine's code throws no exceptions; tests and tools may use the standard library freely.
set(ZORA_ENGINE_FLAGS -fno-exceptions)

# zora_engine_library(<name> <dir>): one static library from every source under <dir>.
function(zora_engine_library name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX ".*/main\\.cpp$")
  list(FILTER srcs EXCLUDE REGEX ".*/GameNew\\.cpp$")
  if(NOT srcs)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${ZORA_ENGINE_FLAGS})
  if(ZORA_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
  set_property(GLOBAL APPEND PROPERTY ZORA_ENGINE_LIBS ${name})
endfunction()

# zora_test_dir(<folder>): one test program for tests/<folder>, run by CTest.
function(zora_test_dir folder)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(target test_${folder})
  add_executable(${target} ${srcs})
  # A folder whose tests must start the engine themselves has its own Main.cpp.
  if(EXISTS ${PROJECT_SOURCE_DIR}/tests/${folder}/Main.cpp)
    target_link_libraries(${target} PRIVATE zora_testenv GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${target} PRIVATE zora_testsupport GTest::gtest GTest::gmock)
  endif()
  add_test(NAME ${folder} COMMAND ${target} --gtest_brief=1)
  set_tests_properties(${folder} PROPERTIES
    ENVIRONMENT "ZORA_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;ZORA_DATA_ROOT=${ZORA_DATA_ROOT}")
endfunction()
