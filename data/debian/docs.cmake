# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) over the staged tree of the Debian
# package: writes the two files that Debian wants in the package's
# documentation folder, checks the maintainer, who signs the changelog, and
# strips the binary as Debian's own tools do.
#   copyright     the licence in Debian's machine-readable form (DEP-5),
#                 made from LICENSE, which it replaces in the package
#   changelog.gz  the package's changelog; a version without a Debian
#                 revision makes a native package, whose changelog has
#                 this name (not changelog.Debian.gz)

if(NOT CPACK_PACKAGE_CONTACT MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ .]+>$")
  message(FATAL_ERROR
    "zorvik: the package needs a maintainer, \"Name <address>\", not \"${CPACK_PACKAGE_CONTACT}\": "
    "configure with -DZORVIK_MAINTAINER=\"Your Name <you@example.org>\" (or set DEBFULLNAME and DEBEMAIL "
    "before the first configure)")
endif()

set(docs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${CPACK_PACKAGE_NAME}")
if(NOT IS_DIRECTORY "${docs}")
  message(FATAL_ERROR "zorvik: the staged package has no ${docs}")
endif()

# LICENSE: "MIT License", the copyright line, then the text that copyright's
# License field carries, one space in, "." for an empty line.
file(READ "${CPACK_ZORVIK_LICENSE}" licence)
if(NOT licence MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "zorvik: ${CPACK_ZORVIK_LICENSE} is not laid out as the MIT licence this script reads")
endif()
set(zorvik_copyright "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" zorvik_licence "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " zorvik_licence " ${zorvik_licence}")
configure_file("${CPACK_ZORVIK_DEBIAN_DIR}/copyright.in" "${docs}/copyright" @ONLY)
file(REMOVE "${docs}/LICENSE")

# The release date as the changelog writes it, "Thu, 24 Dec 2026 12:00:00
# +0000"; the weekday by Sakamoto's method (0 is Sunday).
if(NOT CPACK_ZORVIK_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-0?([1-9][0-9]?)-0?([1-9][0-9]?)$")
  message(FATAL_ERROR "zorvik: the release date \"${CPACK_ZORVIK_RELEASE_DATE}\" is not YYYY-MM-DD")
endif()
set(year ${CMAKE_MATCH_1})
set(month ${CMAKE_MATCH_2})
set(day ${CMAKE_MATCH_3})
set(shift 0 3 2 5 0 3 5 1 4 6 2 4)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(weekdays Sun Mon Tue Wed Thu Fri Sat)
math(EXPR index "${month} - 1")
list(GET shift ${index} month_shift)
list(GET months ${index} month_name)
set(y ${year})
if(month LESS 3)
  math(EXPR y "${y} - 1")
endif()
math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${month_shift} + ${day}) % 7")
list(GET weekdays ${weekday} weekday_name)
if(day LESS 10)
  set(day "0${day}")
endif()
set(zorvik_release_date "${weekday_name}, ${day} ${month_name} ${year} 12:00:00 +0000")

# gzip -9n: the most compression, and no name or time in the header, so the
# same changelog always makes the same bytes.
configure_file("${CPACK_ZORVIK_DEBIAN_DIR}/changelog.in" "${docs}/changelog" @ONLY)
execute_process(COMMAND "${CPACK_ZORVIK_GZIP}" -9n "${docs}/changelog" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorvik: gzip of ${docs}/changelog failed: ${status}")
endif()

# The install stripped the symbols; the compilers' notes go too, as
# dh_strip takes them out of every Debian binary.
execute_process(COMMAND "${CPACK_ZORVIK_STRIP}" --remove-section=.comment --remove-section=.note
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/zorvik" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorvik: stripping the packaged binary failed: ${status}")
endif()
