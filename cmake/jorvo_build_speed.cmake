# What keeps a build of this tree short on a small machine.
#
# Precompiled headers of the big third-party headers that most files of a target parse (JSON,
# spdlog, GoogleTest, Qt) are available but off by default: measured with GCC 12 on paired
# compiles of a sample of files, they saved nothing overall. Files heavy in those headers gained
# up to a fifth, light ones lost about a second each to loading the header, and the headers
# themselves take a compile per group. The standard headers or Boost.Beast/Asio (whose cost is
# instantiation, not parsing) made files slower. A precompiled header is valid only for files
# compiled with the same flags and at least its macros, so libraries and tests reuse a few.
#
# Linking: the test programs are large; lld links them several times faster than the default
# linker.

option(JORVO_PRECOMPILED_HEADERS "Precompile the big third-party headers" OFF)

include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" JORVO_HAVE_LLD)
if(JORVO_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# GCC 12 forgets that code from a precompiled header is system code when it warns after
# inlining, and then reports its known false -Warray-bounds and -Wstringop-* warnings on
# std::string concatenation in our files. Real out-of-bounds accesses are the sanitizer run's.
function(_jorvo_pch_warnings target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overread
                                              -Wno-stringop-overflow)
  endif()
endfunction()

# jorvo_precompile(<target> [LOG] [GTEST] [QT]): JSON plus the named libraries' main headers,
# which the target must link.
function(jorvo_precompile target)
  if(NOT JORVO_PRECOMPILED_HEADERS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "LOG;GTEST;QT" "" "")
  set(headers <nlohmann/json.hpp>)
  if(arg_LOG)
    list(APPEND headers <spdlog/logger.h>)
  endif()
  if(arg_GTEST)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  if(arg_QT)
    list(APPEND headers <QtWidgets/QtWidgets>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  _jorvo_pch_warnings(${target})
endfunction()

# jorvo_precompile_reuse(<target> <owner>): `target` uses `owner`'s precompiled header. Every
# macro and code-generation flag of `owner` must be set for `target` too; otherwise the compiler
# says so (-Winvalid-pch) and parses the headers as usual.
function(jorvo_precompile_reuse target owner)
  if(NOT JORVO_PRECOMPILED_HEADERS)
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
  _jorvo_pch_warnings(${target})
endfunction()

# Every GoogleTest program below `dir` without a precompiled header of its own reuses one of two
# shared ones (with or without Qt), so a new test group needs nothing for it.
function(jorvo_precompile_tests dir)
  if(NOT JORVO_PRECOMPILED_HEADERS)
    return()
  endif()
  _jorvo_collect_gtest_programs("${dir}" plain qt)
  find_package(nlohmann_json REQUIRED)
  if(plain)
    set(anchor "${CMAKE_CURRENT_BINARY_DIR}/jorvo_pch_anchor.cpp")
    file(WRITE "${anchor}" "// Only here to build the tests' shared precompiled header.\n")
    add_library(jorvo_pch_tests STATIC "${anchor}")
    target_link_libraries(jorvo_pch_tests PRIVATE GTest::gtest nlohmann_json::nlohmann_json
                                                  jorvo_warnings)
    jorvo_precompile(jorvo_pch_tests GTEST)
    foreach(target ${plain})
      jorvo_precompile_reuse(${target} jorvo_pch_tests)
    endforeach()
  endif()
  if(qt)
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
    set(anchor "${CMAKE_CURRENT_BINARY_DIR}/jorvo_pch_qt_anchor.cpp")
    file(WRITE "${anchor}" "// Only here to build the Qt tests' shared precompiled header.\n")
    add_library(jorvo_pch_qt_tests STATIC "${anchor}")
    target_link_libraries(jorvo_pch_qt_tests PRIVATE Qt6::Widgets GTest::gtest
                                                     nlohmann_json::nlohmann_json jorvo_warnings)
    jorvo_precompile(jorvo_pch_qt_tests GTEST QT)
    foreach(target ${qt})
      jorvo_precompile_reuse(${target} jorvo_pch_qt_tests)
    endforeach()
  endif()
endfunction()

function(_jorvo_collect_gtest_programs dir plain_var qt_var)
  set(plain ${${plain_var}})
  set(qt ${${qt_var}})
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(libs ${target} LINK_LIBRARIES)
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(NOT type STREQUAL "EXECUTABLE" OR NOT "GTest::gtest" IN_LIST libs OR own OR reused)
      continue()
    endif()
    if(libs MATCHES "Qt6::|jorvo_ui|jorvo_app")
      list(APPEND qt ${target})
    else()
      list(APPEND plain ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    _jorvo_collect_gtest_programs("${subdir}" plain qt)
  endforeach()
  set(${plain_var} ${plain} PARENT_SCOPE)
  set(${qt_var} ${qt} PARENT_SCOPE)
endfunction()
