# Run by CPack on the staged files before it packs them: compresses the
# manual page as Debian keeps them, and adds the package changelog Debian
# expects beside the documents (a native package's, changelog.gz).
set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
execute_process(COMMAND gzip -9nf "${staged}/${CPACK_TIRALO_MAN_PAGE}" COMMAND_ERROR_IS_FATAL ANY)
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${staged}/${CPACK_TIRALO_DOC_DIR}/changelog"
  "tiralo (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
  "  * Built from the project's sources with CPack.\n\n"
  " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}\n")
execute_process(COMMAND gzip -9nf "${staged}/${CPACK_TIRALO_DOC_DIR}/changelog" COMMAND_ERROR_IS_FATAL ANY)
