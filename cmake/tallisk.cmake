# Compiler flags shared by every target, and the one-line test registration.

add_compile_options(-Wall -Wextra -Wpedantic)
if(TALLISK_WERROR)
  add_compile_options(-Werror)
endif()

if(TALLISK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TALLISK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TALLISK_FUZZ needs clang++")
  endif()
  # Every library carries coverage; only the fuzz executables link the fuzzer main.
  # clang 14's function-type check cannot place its data for split coroutines ("Cannot represent
  # a difference across sections"); the rest of UBSan stays on.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# tallisk_test(NAME LIBS lib...): NAME.cpp beside the code it tests, one ctest entry.
function(tallisk_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  if(TALLISK_FUZZ)
    return()
  endif()
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
endfunction()

# tallisk_embed_texts(TARGET HEADER NAMESPACE TEXTS name=path...): a library whose generated
# header HEADER (include it as "generated/HEADER") declares each file as a std::string_view.
function(tallisk_embed_texts target)
  cmake_parse_arguments(E "" "HEADER;NAMESPACE" "TEXTS" ${ARGN})
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(header ${out_dir}/${E_HEADER})
  get_filename_component(stem ${E_HEADER} NAME_WE)
  set(source ${out_dir}/${stem}.cpp)
  set(paths)
  foreach(text ${E_TEXTS})
    string(REGEX REPLACE "^[^=]*=" "" path ${text})
    list(APPEND paths ${path})
  endforeach()
  add_custom_command(
    OUTPUT ${header} ${source}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND embed_texts ${header} ${source} ${E_NAMESPACE} ${E_TEXTS}
    DEPENDS embed_texts ${paths}
    COMMENT "Embedding ${E_HEADER}"
    VERBATIM)
  add_library(${target} ${source} ${header})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
