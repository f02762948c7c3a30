# Release packages. The Windows build packs its programs, the README and
# the operator's pages of docs/, the manual pages (as text) and the license into satbeep-<version>-win64.zip;
# the Linux build makes the Debian package satbeep_<version>_amd64.deb with
# the programs, the manual pages and the libraries they need declared.
set(CPACK_PACKAGE_NAME satbeep)
set(CPACK_PACKAGE_VENDOR "The SATBEEP project")
set(CPACK_PACKAGE_CONTACT "The SATBEEP project <satbeep@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "decoder for the Korvelin 3 (KV-52) temperature beacon")
set(CPACK_PACKAGE_DESCRIPTION
"SATBEEP reads a mono WAV recording of a receiver's FM-demodulated audio,
finds the beacon's beeps with a windowed real FFT and writes a text report
of the temperatures their pitch encodes, byte for byte the same on every
machine. With it come a synthesiser of beacon passes and tools for the
threshold, tables, pictures and live decoding.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME satbeep-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  find_program(SATBEEP_GROFF NAMES groff)
  set(windows_texts)
  set(text_dir ${CMAKE_BINARY_DIR}/text)
  # The README's pages for an operator, beside it.
  set(operator_pages docs/windows.md docs/recordings.md docs/live.md docs/telemetry.md docs/history.md
      docs/decoder.md docs/tools.md docs/fine-temperature.md)
  foreach(source IN ITEMS README.md ${operator_pages} LICENSE ${SATBEEP_MANUAL_PAGES})
    get_filename_component(stem ${source} NAME_WE)
    get_filename_component(extension ${source} EXT)
    set(groff)
    if(extension STREQUAL ".1")
      if(NOT SATBEEP_GROFF)
        message(STATUS "groff not found: the zip's manual pages stay in their source form")
        set(output ${text_dir}/${stem}.1.txt)
      else()
        set(groff -DGROFF=${SATBEEP_GROFF})
        set(output ${text_dir}/${stem}.txt)
      endif()
    else()
      set(output ${text_dir}/${stem}.txt)
    endif()
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${source} -DOUTPUT=${output} ${groff}
              -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
      VERBATIM)
    list(APPEND windows_texts ${output})
  endforeach()
  add_custom_target(windows-texts ALL DEPENDS ${windows_texts})
  install(FILES ${windows_texts} DESTINATION .)
  # The copyright notices of the libraries linked in (cmake/windows_programs.cmake).
  foreach(entry IN LISTS SATBEEP_WINDOWS_LICENSES)
    string(REPLACE "=" ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 file)
    install(FILES ${file} DESTINATION licenses RENAME ${name}.txt)
  endforeach()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_FILE_NAME satbeep_${PROJECT_VERSION}_amd64)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries the programs link (libc, libstdc++, libgcc, libpng),
  # found by dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
  # The station's services, the examples of their options, and the user
  # they run as, made when the package is installed.
  install(FILES "tools/service/satbeep-live@.service" tools/service/satbeep-watch.service
          DESTINATION lib/systemd/system)
  install(FILES tools/service/live-example.conf tools/service/watch.conf DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/postinst)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
include(CPack)
