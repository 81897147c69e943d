# Writes the menu entry into <prefix>/share/applications with the full
# installed paths of the program and its icon in Exec and Icon.
#
# Run by `cmake --install` (VOZ_DESKTOP_TEMPLATE names the entry to start
# from, CMAKE_INSTALL_PREFIX and DESTDIR as the install has them), or on its
# own with -P and the same variables plus VOZ_DESKTOP_OUTPUT.
#
# The entry's values are strings in which a backslash is written twice;
# Exec is moreover a command line, where a path holding a space or a
# reserved character goes in double quotes with its double quote, dollar,
# backquote and backslash escaped, and a percent sign is written twice
# (it starts a field code). A path with a line break cannot be written in
# an entry at all and stops the install.
cmake_minimum_required(VERSION 3.20)

set(exec "${CMAKE_INSTALL_PREFIX}/bin/kovenal")
set(icon "${CMAKE_INSTALL_PREFIX}/share/icons/hicolor/128x128/apps/kovenal.png")
if(exec MATCHES "[\n\r]")
  message(FATAL_ERROR "The install prefix holds a line break: no menu entry can name it")
endif()

string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "\\" "\\\\" icon "${icon}")

file(READ "${VOZ_DESKTOP_TEMPLATE}" entry)
# A regular expression's replacement reads a backslash as an escape.
string(REPLACE "\\" "\\\\" execReplacement "${exec}")
string(REPLACE "\\" "\\\\" iconReplacement "${icon}")
string(REGEX REPLACE "\nExec=[^\n]*" "\nExec=${execReplacement}" entry "${entry}")
string(REGEX REPLACE "\nIcon=[^\n]*" "\nIcon=${iconReplacement}" entry "${entry}")

if(NOT DEFINED VOZ_DESKTOP_OUTPUT)
  set(VOZ_DESKTOP_OUTPUT "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/kovenal.desktop")
endif()
file(WRITE "${VOZ_DESKTOP_OUTPUT}" "${entry}")
message(STATUS "Installing: ${VOZ_DESKTOP_OUTPUT} (Exec=${exec})")
