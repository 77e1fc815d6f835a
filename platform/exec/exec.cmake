# Program start's DOS parts, assembled with nasm: the loader that DOSBox
# runs (its bytes built into the platform library) and, for the tests, a
# small DOS program that reports what it was given.
find_program(NASM nasm REQUIRED)
set(_exec ${CMAKE_CURRENT_SOURCE_DIR}/exec)
set(_gen ${CMAKE_CURRENT_BINARY_DIR}/exec)
file(MAKE_DIRECTORY ${_gen})

add_custom_command(
  OUTPUT ${_gen}/kovload.com
  COMMAND ${NASM} -f bin -o ${_gen}/kovload.com ${_exec}/dos/kovload.asm
  DEPENDS ${_exec}/dos/kovload.asm
  COMMENT "Assembling the DOS loader")
add_custom_command(
  OUTPUT ${_gen}/loader_image.cpp
  COMMAND ${CMAKE_COMMAND} -DINPUT=${_gen}/kovload.com -DOUTPUT=${_gen}/loader_image.cpp
          -DFUNCTION=platform::dosbox::LoaderImage -P ${_exec}/dos/embed.cmake
  DEPENDS ${_gen}/kovload.com ${_exec}/dos/embed.cmake)
target_sources(platform PRIVATE ${_gen}/loader_image.cpp)

# The library preloaded into DOSBox for its modem's calls: built plainly
# with the C compiler (DOSBox is no program of ours, so none of our
# sanitizers may come along) and kept in the platform library as its bytes.
set(_dial_werror)
if(KOV_WERROR)
  set(_dial_werror -Werror)
endif()
add_custom_command(
  OUTPUT ${_gen}/kovdial.so
  COMMAND ${CMAKE_C_COMPILER} -shared -fPIC -O2 -Wall -Wextra ${_dial_werror} -s
          -o ${_gen}/kovdial.so ${_exec}/dial/kovdial.c -ldl
  DEPENDS ${_exec}/dial/kovdial.c
  COMMENT "Building the library that bounds DOSBox's calls")
add_custom_command(
  OUTPUT ${_gen}/dial_image.cpp
  COMMAND ${CMAKE_COMMAND} -DINPUT=${_gen}/kovdial.so -DOUTPUT=${_gen}/dial_image.cpp
          -DFUNCTION=platform::dosbox::DialBoundImage -P ${_exec}/dos/embed.cmake
  DEPENDS ${_gen}/kovdial.so ${_exec}/dos/embed.cmake)
target_sources(platform PRIVATE ${_gen}/dial_image.cpp)

if(KOV_TESTS)
  # The same program as a .COM and, with an "MZ" header, as an .EXE; the
  # small multiplayer driver of the link tests.
  set(_dostest ${CMAKE_CURRENT_SOURCE_DIR}/testing/dostest.asm)
  set(_linktest ${CMAKE_CURRENT_SOURCE_DIR}/testing/linktest.asm)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/bin/dostest.com ${CMAKE_BINARY_DIR}/bin/dostest.exe
    COMMAND ${NASM} -f bin -o ${CMAKE_BINARY_DIR}/bin/dostest.com ${_dostest}
    COMMAND ${NASM} -f bin -DEXE -o ${CMAKE_BINARY_DIR}/bin/dostest.exe ${_dostest}
    DEPENDS ${_dostest}
    COMMENT "Assembling the DOS test program")
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/bin/linktest.exe
    COMMAND ${NASM} -f bin -o ${CMAKE_BINARY_DIR}/bin/linktest.exe ${_linktest}
    DEPENDS ${_linktest}
    COMMENT "Assembling the DOS link test program")
  # And the probe that reports how DOSBox set the DOS machine up.
  set(_dosprobe ${CMAKE_CURRENT_SOURCE_DIR}/testing/dosprobe.asm)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/bin/dosprobe.com
    COMMAND ${NASM} -f bin -o ${CMAKE_BINARY_DIR}/bin/dosprobe.com ${_dosprobe}
    DEPENDS ${_dosprobe}
    COMMENT "Assembling the DOS machine's probe")
  add_custom_target(dostest ALL
    DEPENDS ${CMAKE_BINARY_DIR}/bin/dostest.com ${CMAKE_BINARY_DIR}/bin/dostest.exe
            ${CMAKE_BINARY_DIR}/bin/linktest.exe ${CMAKE_BINARY_DIR}/bin/dosprobe.com)
  if(TARGET platform_tests)
    add_dependencies(platform_tests dostest)
  endif()

  add_executable(dosbox_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/exec/dosbox_bench.cpp)
  target_link_libraries(dosbox_bench PRIVATE platform)
  add_dependencies(dosbox_bench dostest)

  add_executable(link_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/exec/link_bench.cpp)
  target_link_libraries(link_bench PRIVATE platform)
  add_dependencies(link_bench dostest kov-relay)
endif()

# A program that starts the DOS prompt, for the end-to-end test of the shell.
if(KOV_TESTS)
  add_executable(shell_probe ${CMAKE_CURRENT_SOURCE_DIR}/testing/shell_probe.cpp)
  target_link_libraries(shell_probe PRIVATE platform)
  if(TARGET platform_tests)
    add_dependencies(platform_tests shell_probe)
  endif()
endif()
