# Installing and packaging. The manual pages and the completion scripts are
# generated at build time from the command tree, so they name exactly what
# the program accepts; `cmake --install` puts them where man and each shell
# look without set-up, and CPack wraps the same install in a Debian package.
include(GNUInstallDirs)

set(TARVO_PACKAGE_MAINTAINER "Tarvo Developers <tarvo@lumendra.co.id>" CACHE STRING
  "Maintainer of the Debian package, as \"Name <address>\"")

# The manual pages, compressed as Debian keeps them (-n: no name or time
# inside, so equal pages give equal files). The directory is made afresh so
# that a removed command leaves no page behind.
set(man_dir ${CMAKE_BINARY_DIR}/man)
add_custom_command(OUTPUT ${man_dir}/tarvo.1.gz
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${man_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
  COMMAND tarvo_man_pages ${man_dir}
  COMMAND sh -c "gzip -9n \"$0\"/*.1" ${man_dir}
  DEPENDS tarvo_man_pages
  COMMENT "Writing the manual pages"
  VERBATIM)
set(generated ${man_dir}/tarvo.1.gz)

# Each shell's script, under the name and in the directory where that shell
# finds it. Written with telemetry and the audit log off: a build records
# and sends nothing.
set(completion_dir ${CMAKE_BINARY_DIR}/completion)
set(shells bash zsh fish)
set(shell_scripts tarvo _tarvo tarvo.fish)
set(shell_dirs bash-completion/completions zsh/vendor-completions fish/vendor_completions.d)
foreach(shell script dir IN ZIP_LISTS shells shell_scripts shell_dirs)
  add_custom_command(OUTPUT ${completion_dir}/${script}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${completion_dir}
    COMMAND sh -c "\"$0\" completion $1 --no-telemetry --no-audit-log >\"$2\""
      $<TARGET_FILE:tarvo> ${shell} ${completion_dir}/${script}
    DEPENDS tarvo
    COMMENT "Writing the ${shell} completion script"
    VERBATIM)
  list(APPEND generated ${completion_dir}/${script})
  install(FILES ${completion_dir}/${script} DESTINATION ${CMAKE_INSTALL_DATADIR}/${dir} COMPONENT tarvo)
endforeach()

# What Debian asks of every package: the copyright and the changelog.
set(doc_dir ${CMAKE_BINARY_DIR}/doc)
configure_file(packaging/changelog.in ${doc_dir}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${doc_dir}/changelog.Debian.gz
  COMMAND gzip -9nkf ${doc_dir}/changelog.Debian
  DEPENDS ${doc_dir}/changelog.Debian
  VERBATIM)
list(APPEND generated ${doc_dir}/changelog.Debian.gz)

add_custom_target(install_files ALL DEPENDS ${generated})

install(TARGETS tarvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tarvo)
install(DIRECTORY ${man_dir}/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tarvo
  FILES_MATCHING PATTERN "*.1.gz")
install(FILES packaging/copyright ${doc_dir}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT tarvo)
# The local shop is a stand-in for tests and demos, not part of the client:
# only `cmake --install <dir> --component shop` installs it.
install(TARGETS tarvo-shop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT shop EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvo)
set(CPACK_PACKAGE_CONTACT ${TARVO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "terminal client of the Lumendra online shop
tarvo does every shopping task at the Lumendra online shop from the command
line: search, browse and compare products, fill the cart, check out, track
orders and payments, sign in, and keep the account, addresses and wishlist.
A full-screen, keyboard-driven UI (tarvo tui) covers the same shop.

Scripts and agents drive it through --json output, --dry-run for every
write and a local audit log of each request.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened with dlopen on first use, which dpkg-shlibdeps cannot see: libcurl
# for every request, the terminal database for the full-screen UI, and jq
# for --jq.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0), libtinfo6, libjq1")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
include(CPack)
