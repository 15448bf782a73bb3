# Installs the application's desktop files alone into a fresh prefix and checks them with the
# desktop's own tools: the desktop entry with desktop-file-validate (no errors, no warnings), the
# MIME type with update-mime-database, and that the entry's icon and MIME type are the ones
# installed beside it.
# cmake -DBUILD_DIR=<build folder> -DPREFIX=<scratch folder> -P DesktopFiles.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --component desktop
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing the desktop files failed")
endif()

set(entry ${PREFIX}/share/applications/ostraline.desktop)
execute_process(COMMAND desktop-file-validate ${entry} RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0 OR NOT said STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate: ${said}")
endif()

# (Run with the prefix on the data path, where it would be looked up, so that it notes nothing.)
execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_DATA_DIRS=${PREFIX}/share
    update-mime-database ${PREFIX}/share/mime RESULT_VARIABLE status
  OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0 OR NOT said STREQUAL "")
  message(FATAL_ERROR "update-mime-database: ${said}")
endif()
file(READ ${PREFIX}/share/mime/globs2 globs)
if(NOT globs MATCHES ":application/x-ostraline-project:Document.json:cs")
  message(FATAL_ERROR "the project manifest's glob is not in the MIME database:\n${globs}")
endif()
if(NOT EXISTS ${PREFIX}/share/mime/application/x-ostraline-project.xml)
  message(FATAL_ERROR "the MIME type application/x-ostraline-project was not made")
endif()

file(STRINGS ${entry} icon REGEX "^Icon=")
string(REPLACE "Icon=" "" icon "${icon}")
if(NOT EXISTS ${PREFIX}/share/icons/hicolor/scalable/apps/${icon}.svg)
  message(FATAL_ERROR "the entry's icon ${icon} is not installed")
endif()
file(READ ${entry} text)
if(NOT text MATCHES "\nMimeType=application/x-ostraline-project;\n")
  message(FATAL_ERROR "the entry does not open projects:\n${text}")
endif()
if(NOT EXISTS ${PREFIX}/share/ostraline/help/permissions.html)
  message(FATAL_ERROR "the permissions help page is not installed")
endif()
