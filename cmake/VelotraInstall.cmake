# The installed program. Its application folder is <prefix>/lib/velotra:
#   bin/velotra, bin/help/UsersManual.pdf, bin/translations/*.qm
#   lib/         the project's shared libraries, found through the run path
#                $ORIGIN/../lib of the program and of each library
# and beside it, in the prefix:
#   bin/velotra                          a link to the program
#   share/applications/velotra.desktop   the desktop's menu entry
#   share/icons/hicolor/*/apps/velotra.png
#   share/velotra/demo, share/velotra/procedures
# The program finds its help, its catalogues and the Common folder from its
# own folder, which the link resolves to, as in the build tree.
set(VELOTRA_INSTALL_APPDIR lib/velotra)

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

# velotra_install_program(<target> MANUAL <pdf> CATALOGUES <qm...> ICONS <size>=<png>...)
function(velotra_install_program target)
  cmake_parse_arguments(I "" "MANUAL" "CATALOGUES;ICONS" ${ARGN})
  set(app ${VELOTRA_INSTALL_APPDIR})
  velotra_shared_dependencies(${target} libraries)
  install(TARGETS ${target} RUNTIME DESTINATION ${app}/bin)
  install(TARGETS ${libraries} LIBRARY DESTINATION ${app}/lib)
  install(FILES ${I_MANUAL} DESTINATION ${app}/bin/help)
  install(FILES ${I_CATALOGUES} DESTINATION ${app}/bin/translations)
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(REMOVE \"\${bin}/velotra\")
    file(CREATE_LINK ../${app}/bin/velotra \"\${bin}/velotra\" SYMBOLIC)")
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
