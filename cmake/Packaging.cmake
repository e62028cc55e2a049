# The Debian package, built by CPack (scripts/package): what the install rules put under /usr,
# with its dependencies computed from the binaries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tempolot)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "The Tempolot developers <tempolot@tempolot.org>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tempo meter by tapping and tempo converter for audio files")
# The extended description; CPack puts the summary before it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tempolot is a small desktop program for DJs, dancers and musicians. Its tempo
meter measures a song's tempo in beats per minute from the user's taps and
shows the newest measurements as a table and a graph. Its tempo converter
writes a copy of a WAV, AIFF, FLAC, Ogg, Opus or MP3 file played faster or
slower, so that pitch follows the tempo.")
include(CPack)
