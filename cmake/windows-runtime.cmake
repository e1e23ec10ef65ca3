# The DLLs a Windows program of this project needs beside it: Qt (with its platform plugin),
# the mingw-w64 runtime of the posix thread model, zlib, libzip and libsodium.
get_target_property(TALVO_QT_CORE_DLL Qt5::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(TALVO_QT_BIN "${TALVO_QT_CORE_DLL}" DIRECTORY)
get_filename_component(TALVO_QT_ROOT "${TALVO_QT_BIN}" DIRECTORY)

set(TALVO_MINGW_RUNTIME_DIRS
  /usr/lib/gcc/x86_64-w64-mingw32/12-posix
  /usr/x86_64-w64-mingw32/lib
  /usr/x86_64-w64-mingw32/bin)
if(TALVO_WIN_PREFIX)
  list(APPEND TALVO_MINGW_RUNTIME_DIRS "${TALVO_WIN_PREFIX}/prefix/bin")
endif()

set(TALVO_RUNTIME_DLLS
  "${TALVO_QT_BIN}/Qt5Core.dll" "${TALVO_QT_BIN}/Qt5Gui.dll" "${TALVO_QT_BIN}/Qt5Widgets.dll")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll zlib1.dll libzip.dll libsodium-23.dll)
  find_file(TALVO_DLL_${dll} ${dll} PATHS ${TALVO_MINGW_RUNTIME_DIRS} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(TALVO_DLL_${dll})
    list(APPEND TALVO_RUNTIME_DLLS "${TALVO_DLL_${dll}}")
  elseif(NOT dll STREQUAL "libsodium-23.dll")
    message(FATAL_ERROR "${dll} not found in ${TALVO_MINGW_RUNTIME_DIRS}")
  endif()
endforeach()

# Folders of those DLLs, for running the test programs where they are built (cmake/wine-run.sh).
set(TALVO_RUNTIME_PATH "${TALVO_QT_BIN}")
foreach(dll ${TALVO_RUNTIME_DLLS})
  get_filename_component(folder "${dll}" DIRECTORY)
  list(APPEND TALVO_RUNTIME_PATH "${folder}")
endforeach()
list(REMOVE_DUPLICATES TALVO_RUNTIME_PATH)

# The Qt plugins a program needs beside it, as <folder>/<file> below Qt's plugins: the window
# platform and the Windows style (without it widgets take the classic style).
set(TALVO_QT_PLUGINS platforms/qwindows.dll styles/qwindowsvistastyle.dll)
foreach(plugin ${TALVO_QT_PLUGINS})
  if(NOT EXISTS "${TALVO_QT_ROOT}/plugins/${plugin}")
    message(FATAL_ERROR "The Qt of ${TALVO_QT_ROOT} has no plugins/${plugin}")
  endif()
endforeach()

# Copies the DLLs and the plugins beside target after each build of it: the folder then runs on
# a Windows machine as it is.
function(talvo_ship_windows_runtime target)
  set(commands)
  foreach(plugin ${TALVO_QT_PLUGINS})
    get_filename_component(folder "${plugin}" DIRECTORY)
    list(APPEND commands
      COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:${target}>/${folder}"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${TALVO_QT_ROOT}/plugins/${plugin}"
              "$<TARGET_FILE_DIR:${target}>/${folder}")
  endforeach()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TALVO_RUNTIME_DLLS} "$<TARGET_FILE_DIR:${target}>"
    ${commands}
    VERBATIM)
endfunction()

# The program that runs the test programs under Wine (CMAKE_CROSSCOMPILING_EMULATOR).
if(NOT TALVO_WINEPREFIX)
  set(TALVO_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
endif()
set(TALVO_WINEPATH "")
foreach(folder ${TALVO_RUNTIME_PATH})
  string(APPEND TALVO_WINEPATH "Z:${folder};")
endforeach()
string(REPLACE "/" "\\\\" TALVO_WINEPATH "${TALVO_WINEPATH}")
set(TALVO_QT_PLUGIN_PATH "Z:${TALVO_QT_ROOT}/plugins")
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)

# The folder to ship (scripts/ship-windows.sh installs it with "cmake --install --component
# ship"): the given programs, the DLLs of TALVO_RUNTIME_DLLS and the plugins of TALVO_QT_PLUGINS,
# all side by side as the programs run from it; nothing else of the build.
function(talvo_ship_folder)
  install(TARGETS ${ARGN} RUNTIME DESTINATION . COMPONENT ship)
  install(FILES ${TALVO_RUNTIME_DLLS} DESTINATION . COMPONENT ship)
  foreach(plugin ${TALVO_QT_PLUGINS})
    get_filename_component(folder "${plugin}" DIRECTORY)
    install(FILES "${TALVO_QT_ROOT}/plugins/${plugin}" DESTINATION "${folder}" COMPONENT ship)
  endforeach()
endfunction()
