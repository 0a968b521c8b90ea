# The code that a start and its ticks run, laid out together at the head of
# the program's code: the kernel maps the pages around each page a process
# touches (up to 64 KiB of them) when they are in the page cache, so code that
# never runs (dialogs, profile writes, exceptions, most of the C++ runtime)
# costs memory wherever it shares such a window with code that does. The list
# (one input section a line, written by tools/code-order from a run) goes into
# the linker's own default script, at the head of its .text, and the link
# takes that script instead of its built-in one; one .text stays, so
# debuggers and valgrind name every function as before. A name the link no
# longer has matches nothing, so a stale list costs memory only. Without
# GNU ld's script (another linker) the code keeps the default order.
function(ZorvikCodeOrder target list)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  # A line is a function's section (.text.NAME) or an object's whole code
  # (FILE(.text) or ARCHIVE:MEMBER(.text)); anything else is passed over.
  file(STRINGS ${list} sections
    REGEX "^(\\.text\\.[A-Za-z0-9_.]+|[A-Za-z0-9_.+-]+(:[A-Za-z0-9_.+-]+)?\\(\\.text[A-Za-z0-9_.]*\\))$")
  list(TRANSFORM sections REPLACE "^(\\.text.*)$" "(\\1)")
  list(TRANSFORM sections PREPEND "    *")
  list(JOIN sections "\n" sections)

  # The script this compiler's link of the program would use, as it prints it.
  set(probe ${CMAKE_CURRENT_BINARY_DIR}/code_order_probe.cpp)
  file(WRITE ${probe} "int main() { return 0; }\n")
  get_directory_property(link_options LINK_OPTIONS)
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} ${link_options} -Wl,--verbose ${probe} -o ${probe}.out
    OUTPUT_VARIABLE verbose ERROR_QUIET RESULT_VARIABLE failed)
  file(REMOVE ${probe} ${probe}.out)
  string(REGEX MATCH "\n=+\n(.*)\n=+\n" script "${verbose}")
  set(script "${CMAKE_MATCH_1}")
  set(text_head "\n  \\.text[ ]+:\n  {\n")
  if(failed OR NOT script MATCHES "${text_head}")
    message(STATUS "The linker printed no script with a .text to lay out: the code keeps its default order")
    return()
  endif()
  string(REGEX REPLACE "(${text_head})"
    "\\1    /* Made from app/code.order: the code a start and its ticks run. */\n${sections}\n"
    script "${script}")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.ld)
  file(CONFIGURE OUTPUT ${out} CONTENT "${script}\n" @ONLY)
  target_link_options(${target} PRIVATE -Wl,-T,${out} -Wl,-Map,$<TARGET_FILE:${target}>.map)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${out})
endfunction()
