# `cmake --install <build folder>` (prefix /usr/local unless given): the
# program's folder goes to <prefix>/lib/kovenal as the build fills it (the
# program finds its files beside itself), with a link <prefix>/bin/kovenal,
# a menu entry and the icon. Installed so, the folder is root's: each user
# works on a copy in the user's data folder (platform/ui/base/UserDataFolder.h).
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
install(FILES ${PROJECT_SOURCE_DIR}/app/kovenal.desktop DESTINATION share/applications)
install(FILES ${VOZ_PROGRAM_DIR}/Pic/kovenal.png DESTINATION share/icons/hicolor/128x128/apps)
