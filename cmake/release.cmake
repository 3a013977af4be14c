# What a sysop installs: the door and its wall tool, their manual pages, the
# README, the licence and an example configuration beside them, where
# `skrivel --help` says they are; and the Debian package of the same, with
# the copyright file and changelog Debian's policy asks for.  The files made
# here are written to generated/ in the build tree.
include(GNUInstallDirs)

set(SKRIVEL_DOC_DIR ${CMAKE_INSTALL_FULL_DOCDIR} CACHE STRING
    "Where --help and --version say the README and the licence are")
set(SKRIVEL_PACKAGE_CONTACT "Skrivel developers <skrivel@skrivel.localhost>" CACHE STRING
    "The Maintainer field of the Debian package: a name and an address in <>")

set(generated ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/release.h.in ${generated}/release.h @ONLY)

# The sources whose contents go into the files below: a change to one of
# them configures the build again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/man/skrivel.1 ${CMAKE_SOURCE_DIR}/man/skrivel-wall.1
    ${CMAKE_SOURCE_DIR}/man/skrivel-files.5
    ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/LICENSE)

# The manual pages name the version in their title line.
foreach(page skrivel.1 skrivel-wall.1 skrivel-files.5)
  file(READ ${CMAKE_SOURCE_DIR}/man/${page} text)
  string(REPLACE "@PROJECT_VERSION@" "${PROJECT_VERSION}" text "${text}")
  file(WRITE ${generated}/man/${page}.new "${text}")
  file(COPY_FILE ${generated}/man/${page}.new ${generated}/man/${page} ONLY_IF_DIFFERENT)
  file(REMOVE ${generated}/man/${page}.new)
endforeach()

# The copyright file in Debian's machine-readable form (DEP-5): the licence's
# text after its copyright line, each line indented, blank lines as " .".
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE licence_lines)
set(licence_text "")
set(after_copyright FALSE)
foreach(line IN LISTS licence_lines)
  if(line MATCHES "^Copyright ")
    set(after_copyright TRUE)
  elseif(after_copyright)
    if(line STREQUAL "")
      string(APPEND licence_text "\n .")
    else()
      string(APPEND licence_text "\n ${line}")
    endif()
  endif()
endforeach()
string(REGEX REPLACE "^\n \\.\n" "\n" licence_text "${licence_text}")
file(WRITE ${generated}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: skrivel
Upstream-Contact: ${SKRIVEL_PACKAGE_CONTACT}

Files: *
Copyright: 2026-2027 The Skrivel developers
License: Expat${licence_text}
")

# The Debian changelog from CHANGELOG.md: a heading "## VERSION (YYYY-MM-DD)"
# starts an entry, "- " an item, an indented line goes on with the item
# above it, any other line is a line of the entry.
file(STRINGS ${CMAKE_SOURCE_DIR}/CHANGELOG.md changelog_lines)
set(debian_changelog "")
set(entry_end "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^## ([^ ]+) \\(([0-9-]+)\\)$")
    set(version ${CMAKE_MATCH_1})
    execute_process(COMMAND date -u -R -d ${CMAKE_MATCH_2} OUTPUT_VARIABLE day
        OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(APPEND debian_changelog "${entry_end}skrivel (${version}) unstable; urgency=medium\n")
    set(entry_end "\n\n -- ${SKRIVEL_PACKAGE_CONTACT}  ${day}\n\n")
  elseif(entry_end STREQUAL "" OR line STREQUAL "")
    continue()
  elseif(line MATCHES "^- (.*)")
    string(APPEND debian_changelog "\n  * ${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  +(.*)")
    string(APPEND debian_changelog "\n    ${CMAKE_MATCH_1}")
  else()
    string(APPEND debian_changelog "\n  ${line}")
  endif()
endforeach()
if(NOT debian_changelog MATCHES "^skrivel \\(${PROJECT_VERSION}\\)")
  message(FATAL_ERROR "CHANGELOG.md's newest entry is not version ${PROJECT_VERSION}")
endif()
string(REGEX REPLACE "\n\n$" "\n" entry_end "${entry_end}")
file(WRITE ${generated}/changelog "${debian_changelog}${entry_end}")

# Compressed as Debian's policy has them: at the highest level, without a
# name or a time inside, so that two builds of one tree give the same bytes.
set(compressed ${generated}/man/skrivel.1.gz ${generated}/man/skrivel-wall.1.gz
    ${generated}/man/skrivel-files.5.gz ${generated}/changelog.gz)
foreach(file IN LISTS compressed)
  string(REGEX REPLACE "\\.gz$" "" source ${file})
  add_custom_command(OUTPUT ${file} COMMAND gzip -9n -c ${source} > ${file} DEPENDS ${source})
endforeach()
# Made with the door, so that building it alone is enough to install.
add_custom_target(skrivel_compressed DEPENDS ${compressed})
add_dependencies(skrivel skrivel_compressed)

install(TARGETS skrivel skrivel-wall RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${generated}/man/skrivel.1.gz ${generated}/man/skrivel-wall.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${generated}/man/skrivel-files.5.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(FILES README.md LICENSE examples/skrivel.cfg ${generated}/copyright ${generated}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

# `cpack` in the build directory makes the Debian package of the same; the
# programs' libraries come into Depends from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skrivel)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "wall of OneLiners, a BBS door for one caller")
set(CPACK_PACKAGE_DESCRIPTION "A door that a bulletin-board system starts for one caller: the nine
latest OneLiners in their authors' colours, a line editor to write a new one,
a preview and a log.  It reads the drop files of seven BBS families and
DOOR32.SYS, and talks to the caller on a serial line, on standard input and
output, or on a telnet socket.  Free software under the MIT licence.")
set(CPACK_PACKAGE_CONTACT ${SKRIVEL_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
