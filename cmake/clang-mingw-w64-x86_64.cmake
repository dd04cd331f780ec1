# The second compiler: clang 16 for Windows x64 on the same MinGW-w64 headers, libraries and
# posix-threads libstdc++ as the GCC build; windres stays the resource compiler, lld links.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)

set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)
set(CMAKE_C_COMPILER_TARGET ${TOOLCHAIN_PREFIX})
set(CMAKE_CXX_COMPILER_TARGET ${TOOLCHAIN_PREFIX})

# Clang does not recognise Debian's "12-posix" GCC folder as a version, so it is named here.
file(GLOB VARNELLE_MINGW_GCC_DIRS /usr/lib/gcc/${TOOLCHAIN_PREFIX}/*-posix)
list(SORT VARNELLE_MINGW_GCC_DIRS COMPARE NATURAL ORDER DESCENDING)
list(GET VARNELLE_MINGW_GCC_DIRS 0 VARNELLE_MINGW_GCC_DIR)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
  ${VARNELLE_MINGW_GCC_DIR}/include/c++
  ${VARNELLE_MINGW_GCC_DIR}/include/c++/${TOOLCHAIN_PREFIX}
  ${VARNELLE_MINGW_GCC_DIR}/include/c++/backward)
# -pthread: libstdc++ and libgcc_eh of the posix GCC need winpthreads, linked statically.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld-16 -pthread -L${VARNELLE_MINGW_GCC_DIR}")
endforeach()
