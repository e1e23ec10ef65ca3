# The release key setting: TALVO_RELEASE_KEY names the public key file "publish keygen" wrote,
# or is NONE for an updater without a key (it then accepts unsigned manifests). Left out, the
# updater is keyless as well, except for a folder that is shipped (shipping set): that one needs
# the key, or NONE asked for by name.
#
# talvo_release_key(<setting> <shipping> <out_text>) sets out_text to the key's text, empty for
# a keyless updater, and stops the configuration on anything that is no key.
set(TALVO_RELEASE_KEY_CHECK_SOURCE "${CMAKE_CURRENT_LIST_DIR}/releasekeycheck.cpp.in")
get_filename_component(TALVO_RELEASE_KEY_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

function(talvo_release_key setting shipping out_text)
  string(TOUPPER "${setting}" upper)
  if(setting STREQUAL "NONE" OR (setting STREQUAL "" AND NOT shipping))
    if(setting STREQUAL "")
      set(how "TALVO_RELEASE_KEY not set")
    else()
      set(how "TALVO_RELEASE_KEY=NONE")
    endif()
    message(STATUS "Release key: none (${how}): this updater accepts unsigned manifests")
    set(${out_text} "" PARENT_SCOPE)
    return()
  endif()
  if(setting STREQUAL "")
    message(FATAL_ERROR "TALVO_RELEASE_KEY: the folder to ship needs the release key, "
                        "-DTALVO_RELEASE_KEY=<folder>/release.pub, or -DTALVO_RELEASE_KEY=NONE for an "
                        "updater that accepts unsigned manifests")
  endif()
  if(upper MATCHES "^(OFF|NO|N|FALSE|0|IGNORE|NOTFOUND|.*-NOTFOUND)$")
    message(FATAL_ERROR "TALVO_RELEASE_KEY=${setting} names no key file; give the public key file "
                        "(release.pub) or NONE for an updater without a key")
  endif()
  if(NOT EXISTS "${setting}" OR IS_DIRECTORY "${setting}")
    message(FATAL_ERROR "TALVO_RELEASE_KEY: no key file at ${setting}")
  endif()
  file(READ "${setting}" text)
  string(STRIP "${text}" text)
  # Only the characters of the key text may enter the check's string literal; what they decode
  # to is the decoder's to say.
  if(NOT text MATCHES "^[A-Za-z0-9+/=]+$")
    message(FATAL_ERROR "TALVO_RELEASE_KEY: ${setting} holds no public key written by \"publish keygen\"")
  endif()
  set(TALVO_CHECKED_KEY_TEXT "${text}")
  set(check_dir "${CMAKE_BINARY_DIR}/CMakeFiles/releasekeycheck")
  configure_file("${TALVO_RELEASE_KEY_CHECK_SOURCE}" "${check_dir}/releasekeycheck.cpp" @ONLY)
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  try_compile(decodes "${check_dir}/build" "${check_dir}/releasekeycheck.cpp"
              CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${TALVO_RELEASE_KEY_SOURCE_ROOT}"
              CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON
              OUTPUT_VARIABLE output)
  if(NOT decodes)
    message(FATAL_ERROR "TALVO_RELEASE_KEY: ${setting} holds no public key written by \"publish keygen\" "
                        "(its text does not decode to exactly 32 bytes)")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${setting}")
  message(STATUS "Release key: ${setting}")
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()
