# Compiles resource scripts with llvm-rc and embeds the .res files in the target's executable.
#
# Every .res of a target is concatenated into one ELF section, "qrsrc", so that the running
# program finds its resources through the linker's __start_qrsrc/__stop_qrsrc symbols and other
# programs (LoadLibrary, tools/rescat) find them by section name.

set(_quorvel_llvm_hints)
find_program(QUORVEL_LLVM_CONFIG NAMES llvm-config llvm-config-16 llvm-config-15 llvm-config-14 llvm-config-13)
if(QUORVEL_LLVM_CONFIG)
  execute_process(COMMAND ${QUORVEL_LLVM_CONFIG} --bindir
                  OUTPUT_VARIABLE _quorvel_llvm_bindir OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _quorvel_llvm_config_rc ERROR_QUIET)
  if(_quorvel_llvm_config_rc EQUAL 0 AND _quorvel_llvm_bindir)
    list(APPEND _quorvel_llvm_hints ${_quorvel_llvm_bindir})
  endif()
endif()

find_program(QUORVEL_LLVM_RC
  NAMES llvm-rc llvm-rc-18 llvm-rc-17 llvm-rc-16 llvm-rc-15 llvm-rc-14 llvm-rc-13
  HINTS ${_quorvel_llvm_hints})
if(NOT QUORVEL_LLVM_RC)
  message(FATAL_ERROR
    "llvm-rc was not found: it compiles the resource scripts (.rc). Install LLVM (on Debian: "
    "apt-get install llvm) or pass -DQUORVEL_LLVM_RC=<path to llvm-rc>.")
endif()

# llvm-rc preprocesses through clang; the same clang lists the headers a script includes, so that
# editing one of them rebuilds the .res.
find_program(QUORVEL_RC_CLANG NAMES clang clang-18 clang-17 clang-16 clang-15 clang-14 clang-13
  HINTS ${_quorvel_llvm_hints})
if(NOT QUORVEL_RC_CLANG)
  message(FATAL_ERROR
    "clang was not found: llvm-rc needs it to preprocess resource scripts. Install clang "
    "(on Debian: apt-get install clang) or pass -DQUORVEL_RC_CLANG=<path to clang>.")
endif()

set(QUORVEL_RC_INCLUDE_DIRS
  ${CMAKE_CURRENT_LIST_DIR}/../platform/win32/include
  ${CMAKE_CURRENT_LIST_DIR}/../platform/afx/include)
# Scripts are read as UTF-8, the text encoding of the whole platform; resources without a
# LANGUAGE statement are English (United States).
set(QUORVEL_RC_FLAGS /C 65001 /L 0x409)

function(quorvel_embed_resources target)
  if(NOT ARGN)
    message(FATAL_ERROR "quorvel_embed_resources(${target}) needs at least one .rc file")
  endif()
  # A target may be given resources by several calls (its own script, then the framework's).
  get_target_property(call ${target} QUORVEL_RESOURCE_CALLS)
  if(NOT call)
    set(call 0)
  endif()
  math(EXPR next "${call} + 1")
  set_target_properties(${target} PROPERTIES QUORVEL_RESOURCE_CALLS ${next})
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/${target}.resources)
  file(MAKE_DIRECTORY ${outdir})
  set(res_files)
  set(asm "# Generated: the compiled resources of ${target}.\n")
  string(APPEND asm "\t.section qrsrc,\"a\",@progbits\n")
  set(index 0)
  foreach(rc ${ARGN})
    get_filename_component(rc ${rc} ABSOLUTE)
    get_filename_component(rc_dir ${rc} DIRECTORY)
    get_filename_component(rc_name ${rc} NAME_WE)
    get_filename_component(rc_file ${rc} NAME)
    set(res ${outdir}/${call}_${index}_${rc_name}.res)
    set(dep ${outdir}/${call}_${index}_${rc_name}.d)
    set(includes /I ${rc_dir})
    set(clang_includes -I${rc_dir})
    foreach(dir ${QUORVEL_RC_INCLUDE_DIRS})
      get_filename_component(dir ${dir} ABSOLUTE)
      list(APPEND includes /I ${dir})
      list(APPEND clang_includes -I${dir})
    endforeach()
    # Files that a script pulls in by name (icons, bitmaps, cursors) sit beside it.
    file(GLOB_RECURSE binaries CONFIGURE_DEPENDS
      ${rc_dir}/*.ico ${rc_dir}/*.cur ${rc_dir}/*.bmp ${rc_dir}/*.manifest)
    add_custom_command(
      OUTPUT ${res}
      COMMAND ${QUORVEL_RC_CLANG} --driver-mode=gcc -target x86_64-pc-windows-msvc-coff -E -xc
              -DRC_INVOKED ${clang_includes} -M -MT ${res} -MF ${dep} ${rc}
      # llvm-rc takes any argument that starts with a slash for an option, so an absolute path
      # such as /data/... or /usr/... would be read as /D or /U: the script is named relative to
      # its own folder instead. Option values (/I, /FO) are separate arguments and safe.
      COMMAND ${QUORVEL_LLVM_RC} ${QUORVEL_RC_FLAGS} ${includes} /FO ${res} ./${rc_file}
      WORKING_DIRECTORY ${rc_dir}
      DEPENDS ${rc} ${binaries}
      DEPFILE ${dep}
      COMMENT "Compiling resources ${rc_name}.rc"
      VERBATIM)
    list(APPEND res_files ${res})
    string(APPEND asm "\t.balign 4\n\t.incbin \"${res}\"\n")
    math(EXPR index "${index} + 1")
  endforeach()
  string(APPEND asm "\t.section .note.GNU-stack,\"\",@progbits\n")
  set(asm_file ${outdir}/embed_${call}.S)
  file(GENERATE OUTPUT ${asm_file} CONTENT "${asm}")
  set_source_files_properties(${asm_file} PROPERTIES GENERATED TRUE OBJECT_DEPENDS "${res_files}")
  target_sources(${target} PRIVATE ${asm_file})
endfunction()

# The framework's own resources (standard strings and the like) go into every framework program.
function(quorvel_embed_afx_resources target)
  set(afx_rc ${CMAKE_SOURCE_DIR}/platform/afx/resources/afx.rc)
  if(EXISTS ${afx_rc})
    quorvel_embed_resources(${target} ${afx_rc} ${ARGN})
  elseif(ARGN)
    quorvel_embed_resources(${target} ${ARGN})
  endif()
endfunction()
