# `cmake --install <build folder>` (prefix /usr/local unless given): the
# program's folder goes to <prefix>/lib/kovenal as the build fills it (the
# program finds its files beside itself), with a link <prefix>/bin/kovenal,
# a menu entry and the icon. Installed so, the folder is root's: each user
# works on a copy in the user's data folder (platform/ui/base/UserDataFolder.h),
# which the marker file kovenal.installed beside the executable asks for
# whoever starts the program, root included.
#
# The menu entry names the program and the icon by their full installed
# paths, so an entry of a prefix outside the desktop's search paths (PATH,
# the icon themes' folders) still starts the program and shows its icon.
if(NOT TARGET kovenal OR NOT TARGET program_database OR NOT TARGET program_files)
  return()
endif()
set(VOZ_INSTALL_DIR lib/kovenal)
install(TARGETS kovenal RUNTIME DESTINATION ${VOZ_INSTALL_DIR})
# Only the shipped database: a journal or lock file left by a run in the
# build folder is no part of the program.
install(FILES ${VOZ_PROGRAM_DIR}/Database/LumbraxDB.VOZ DESTINATION ${VOZ_INSTALL_DIR}/Database)
install(DIRECTORY ${VOZ_PROGRAM_DIR}/Files ${VOZ_PROGRAM_DIR}/Pic DESTINATION ${VOZ_INSTALL_DIR}
        PATTERN "*.part" EXCLUDE)
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(MAKE_DIRECTORY \"\${bin}\")
  file(REMOVE \"\${bin}/kovenal\")
  file(CREATE_LINK ../${VOZ_INSTALL_DIR}/kovenal \"\${bin}/kovenal\" SYMBOLIC)
  message(STATUS \"Installing: \${bin}/kovenal -> ../${VOZ_INSTALL_DIR}/kovenal\")")
install(CODE "
  file(WRITE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VOZ_INSTALL_DIR}/kovenal.installed\"
       \"This program was installed: each user's data lives in the user's data folder.\\n\")")
install(CODE "set(VOZ_DESKTOP_TEMPLATE \"${PROJECT_SOURCE_DIR}/app/kovenal.desktop\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallDesktopEntry.cmake)
install(FILES ${VOZ_PROGRAM_DIR}/Pic/kovenal.png DESTINATION share/icons/hicolor/128x128/apps)
