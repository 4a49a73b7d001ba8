# The installed program. Its application folder is <prefix>/lib/velotra:
#   bin/velotra, bin/translations/*.qm
#   bin/help     a link to share/doc/velotra, where the user's manual is
#   lib/         the project's shared libraries, found through the run path
#                $ORIGIN/../lib of the program and of each library
# and beside it, in the prefix:
#   bin/velotra                          a link to the program
#   share/applications/velotra.desktop   the desktop's menu entry
#   share/icons/hicolor/*/apps/velotra.png
#   share/velotra/demo, share/velotra/procedures
#   share/doc/velotra                    UsersManual.pdf, copyright, changelog.gz
#   share/doc-base/velotra.velotra-manual the manual's entry for doc-base
#   share/man/man1/velotra.1.gz          the manual page
# The program finds its help, its catalogues and the Common folder from its
# own folder, which the link resolves to, as in the build tree.
#
# The package holds, besides, the machine's settings folder /etc/velotra,
# empty: cmake/VelotraPackageFolders.cmake makes it in the package alone, as
# an install into a prefix must not touch /etc. A file the package would put
# there must be named in a conffiles file (CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA),
# so that dpkg keeps the administrator's changes to it.
set(VELOTRA_INSTALL_APPDIR lib/velotra)
set(VELOTRA_INSTALL_DOCDIR share/doc/velotra)
# The package's maintainer: who signed the newest entry of debian/changelog.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/debian/changelog)
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog signed REGEX "^ -- .+>  " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- (.+>)  .*$" "\\1" VELOTRA_MAINTAINER "${signed}")
if(NOT VELOTRA_MAINTAINER MATCHES "^[^<]+ <[^>]+@[^>]+>$")
  message(FATAL_ERROR "debian/changelog's newest entry is signed by no maintainer with an address: '${signed}'")
endif()
find_program(VELOTRA_PYTHON python3 REQUIRED)
find_program(VELOTRA_GZIP gzip REQUIRED)

# The shared libraries of the project that <target> loads, directly or
# through another of them (imported ones, Qt's and the system's, are not
# ours to ship).
function(velotra_shared_dependencies target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue t)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libraries ${t} ${property})
      if(NOT libraries)
        continue()
      endif()
      foreach(l IN LISTS libraries)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
        if(NOT TARGET "${l}" OR "${l}" IN_LIST seen)
          continue()
        endif()
        get_target_property(imported ${l} IMPORTED)
        if(imported)
          continue()
        endif()
        list(APPEND seen ${l})
        list(APPEND queue ${l})
      endforeach()
    endforeach()
  endwhile()
  set(shared "")
  foreach(l IN LISTS seen)
    get_target_property(type ${l} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      list(APPEND shared ${l})
    endif()
  endforeach()
  set(${out} ${shared} PARENT_SCOPE)
endfunction()

# A symbolic link <name> (relative to the prefix) to <target>, made anew.
function(velotra_install_link target name)
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${name}\")
    get_filename_component(folder \"\${link}\" DIRECTORY)
    file(MAKE_DIRECTORY \"\${folder}\")
    if(IS_DIRECTORY \"\${link}\" AND NOT IS_SYMLINK \"\${link}\")
      file(REMOVE_RECURSE \"\${link}\")
    else()
      file(REMOVE \"\${link}\")
    endif()
    file(CREATE_LINK ${target} \"\${link}\" SYMBOLIC)")
endfunction()

# velotra_install_program(<target> MANUAL <pdf> CATALOGUES <qm...> ICONS <size>=<png>...)
function(velotra_install_program target)
  cmake_parse_arguments(I "" "MANUAL" "CATALOGUES;ICONS" ${ARGN})
  set(app ${VELOTRA_INSTALL_APPDIR})
  velotra_shared_dependencies(${target} libraries)
  install(TARGETS ${target} RUNTIME DESTINATION ${app}/bin)
  install(TARGETS ${libraries} LIBRARY DESTINATION ${app}/lib)
  install(FILES ${I_CATALOGUES} DESTINATION ${app}/bin/translations)
  # The manual lies with the package's other documents, and help/ beside the
  # program links there. Where documents are left out of an installation
  # (dpkg's path-exclude), Help > Help says that the manual is not installed.
  install(FILES ${I_MANUAL} DESTINATION ${VELOTRA_INSTALL_DOCDIR})
  file(RELATIVE_PATH help /prefix/${app}/bin /prefix/${VELOTRA_INSTALL_DOCDIR})
  velotra_install_link(${help} ${app}/bin/help)
  velotra_install_link(../${app}/bin/velotra bin/velotra)

  # The copyright, the changelog (gzipped at most and without a time stamp,
  # as Debian's tools do) and the manual page, which is made from the
  # program's --help and the README's table of exit codes.
  set(debian ${PROJECT_SOURCE_DIR}/debian)
  set(doc ${CMAKE_BINARY_DIR}/doc)
  add_custom_command(OUTPUT ${doc}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${doc}
    COMMAND ${CMAKE_COMMAND} -E copy ${debian}/changelog ${doc}/changelog
    COMMAND ${VELOTRA_GZIP} -9nf ${doc}/changelog
    DEPENDS ${debian}/changelog)
  set(home ${doc}/home)
  add_custom_command(OUTPUT ${doc}/velotra.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${home}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            HOME=${home} XDG_CONFIG_HOME=${home}/.config XDG_DATA_HOME=${home}/.local/share
            ${VELOTRA_PYTHON} ${debian}/make_manpage.py ${debian}/velotra.1.in ${PROJECT_SOURCE_DIR}/README.md
            ${debian}/changelog ${PROJECT_VERSION} ${doc}/velotra.1 -- $<TARGET_FILE:${target}>
    COMMAND ${VELOTRA_GZIP} -9nf ${doc}/velotra.1
    DEPENDS ${target} ${debian}/make_manpage.py ${debian}/velotra.1.in ${PROJECT_SOURCE_DIR}/README.md
            ${debian}/changelog
    COMMENT "Writing the manual page")
  add_custom_target(${target}_package_documents ALL DEPENDS ${doc}/changelog.gz ${doc}/velotra.1.gz)
  install(FILES ${debian}/copyright ${doc}/changelog.gz DESTINATION ${VELOTRA_INSTALL_DOCDIR})
  # The manual's entry in the system's catalogue of documents (doc-base).
  install(FILES ${debian}/velotra.doc-base DESTINATION share/doc-base RENAME velotra.velotra-manual)
  install(FILES ${doc}/velotra.1.gz DESTINATION share/man/man1)

  install(FILES ${PROJECT_SOURCE_DIR}/velotra/resources/velotra.desktop DESTINATION share/applications)
  foreach(icon IN LISTS I_ICONS)
    string(REPLACE "=" ";" icon ${icon})
    list(GET icon 0 size)
    list(GET icon 1 png)
    install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME velotra.png)
  endforeach()
  # The demo of the README's run command and the bundled procedures, with
  # the files each names beside itself.
  set(resources ${PROJECT_SOURCE_DIR}/velotra/resources)
  install(DIRECTORY ${resources}/demo/ DESTINATION share/velotra/demo
    FILES_MATCHING PATTERN "*.spe" PATTERN "*.g*")
  install(DIRECTORY ${resources}/procedures/ DESTINATION share/velotra/procedures
    FILES_MATCHING PATTERN "*.g*")
endfunction()
