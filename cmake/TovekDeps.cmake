# Third-party libraries for Tovek.
#
# GLFW, raylib and Dear ImGui are built by scripts/setup into a prefix outside
# the repository; everything else comes from Debian 12 packages. This file turns
# both into targets:
#
#   tovek::glfw    static GLFW 3.4 (X11 only)
#   tovek::raylib  static raylib 6.0; includes <prefix>/include and
#                  <prefix>/include/raylib_external (raylib's bundled decoders:
#                  dr_wav.h, dr_mp3.h, dr_flac.h, stb_vorbis.c, qoa.h, ...)
#   tovek::imgui   static Dear ImGui 1.92 core + imgui_stdlib, includes <prefix>/include/imgui
#   tovek::box2d   Box2D 2.4.1 (<box2d/box2d.h>)
#   tovek::lua     Lua 5.4 (<lua.hpp>)
#   tovek::cmark   cmark (<cmark.h>)
#   absl::flat_hash_map, absl::flat_hash_set (Debian libabsl-dev)
#   nlohmann_json::nlohmann_json (Debian nlohmann-json3-dev, header only)
#   simdjson::simdjson (Debian libsimdjson-dev)
#   ZLIB::ZLIB, GTest::gtest, GTest::gtest_main, GTest::gmock, GTest::gmock_main,
#   benchmark::benchmark, benchmark::benchmark_main
#
# Variables:
#   TOVEK_DEPS_DIR          the prefix (cache variable)
#   TOVEK_FONT_DIR          <prefix>/share/fonts: fa-solid-900.ttf, icon-families.json
#   TOVEK_FONT_AWESOME_TTF, TOVEK_FONT_AWESOME_METADATA
#   TOVEK_OPEN_SANS_REGULAR, TOVEK_OPEN_SANS_SEMIBOLD, TOVEK_MONO_FONT  (Debian font files)
include_guard(GLOBAL)

if(DEFINED ENV{TOVEK_DEPS_DIR} AND NOT "$ENV{TOVEK_DEPS_DIR}" STREQUAL "")
  set(_tovek_default_deps_dir "$ENV{TOVEK_DEPS_DIR}")
else()
  set(_tovek_default_deps_dir "$ENV{HOME}/.cache/tovek/deps")
endif()
set(TOVEK_DEPS_DIR "${_tovek_default_deps_dir}" CACHE PATH
    "Prefix holding the libraries built by scripts/setup")

function(_tovek_require_file path what)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR
      "Tovek: ${what} not found at ${path}.\n"
      "Run scripts/setup first (it builds the dependencies into "
      "\${TOVEK_DEPS_DIR:-\$HOME/.cache/tovek/deps}), or point -DTOVEK_DEPS_DIR at that prefix.")
  endif()
endfunction()

_tovek_require_file("${TOVEK_DEPS_DIR}/.tovek-deps-stamp" "the dependency prefix")
_tovek_require_file("${TOVEK_DEPS_DIR}/lib/libglfw3.a" "GLFW")
_tovek_require_file("${TOVEK_DEPS_DIR}/lib/libraylib.a" "raylib")
_tovek_require_file("${TOVEK_DEPS_DIR}/include/raylib.h" "raylib.h")
_tovek_require_file("${TOVEK_DEPS_DIR}/include/raylib_external/dr_wav.h" "raylib's decoder headers")
_tovek_require_file("${TOVEK_DEPS_DIR}/lib/libimgui.a" "Dear ImGui")
_tovek_require_file("${TOVEK_DEPS_DIR}/include/imgui/imgui.h" "imgui.h")

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED)
find_package(X11 REQUIRED)
find_package(PkgConfig REQUIRED)

# --- GLFW: loads libX11 and friends at run time, so only libc-level needs here.
add_library(tovek::glfw STATIC IMPORTED GLOBAL)
set_target_properties(tovek::glfw PROPERTIES
  IMPORTED_LOCATION "${TOVEK_DEPS_DIR}/lib/libglfw3.a"
  INTERFACE_INCLUDE_DIRECTORIES "${TOVEK_DEPS_DIR}/include"
  INTERFACE_LINK_LIBRARIES "Threads::Threads;${CMAKE_DL_LIBS};m;rt"
)

# --- raylib (PLATFORM_DESKTOP, OpenGL 3.3 core, as it was built).
add_library(tovek::raylib STATIC IMPORTED GLOBAL)
set_target_properties(tovek::raylib PROPERTIES
  IMPORTED_LOCATION "${TOVEK_DEPS_DIR}/lib/libraylib.a"
  INTERFACE_INCLUDE_DIRECTORIES "${TOVEK_DEPS_DIR}/include;${TOVEK_DEPS_DIR}/include/raylib_external"
  INTERFACE_COMPILE_DEFINITIONS "PLATFORM_DESKTOP;GRAPHICS_API_OPENGL_33"
  INTERFACE_LINK_LIBRARIES "tovek::glfw;OpenGL::GL;X11::X11;X11::Xext;Threads::Threads;${CMAKE_DL_LIBS};m;rt"
)

# --- Dear ImGui (no backends; imconfig.h as shipped).
add_library(tovek::imgui STATIC IMPORTED GLOBAL)
set_target_properties(tovek::imgui PROPERTIES
  IMPORTED_LOCATION "${TOVEK_DEPS_DIR}/lib/libimgui.a"
  INTERFACE_INCLUDE_DIRECTORIES "${TOVEK_DEPS_DIR}/include/imgui"
)

# --- Box2D 2.4.1 (Debian libbox2d-dev).
find_path(TOVEK_BOX2D_INCLUDE_DIR box2d/box2d.h)
find_library(TOVEK_BOX2D_LIBRARY NAMES box2d)
if(NOT TOVEK_BOX2D_INCLUDE_DIR OR NOT TOVEK_BOX2D_LIBRARY)
  message(FATAL_ERROR "Tovek: Box2D (libbox2d-dev) not found. Run scripts/setup first.")
endif()
add_library(tovek::box2d UNKNOWN IMPORTED GLOBAL)
set_target_properties(tovek::box2d PROPERTIES
  IMPORTED_LOCATION "${TOVEK_BOX2D_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${TOVEK_BOX2D_INCLUDE_DIR}"
)

# --- Lua 5.4 (Debian liblua5.4-dev, the build compiled as C++: a Lua error
# unwinds as an exception, so the destructors of C++ objects between the error
# and its protected call run; the functions keep C names, include <lua.hpp>).
pkg_check_modules(TOVEK_LUA REQUIRED IMPORTED_TARGET GLOBAL lua5.4-c++)
add_library(tovek::lua INTERFACE IMPORTED GLOBAL)
# Linked statically: every engine call into the Lua API is then a direct call
# rather than a jump through the shared library's procedure table, which the
# metamethods of node handles pay several times per property access.
find_library(TOVEK_LUA_STATIC NAMES liblua5.4-c++.a HINTS ${TOVEK_LUA_LIBRARY_DIRS} REQUIRED)
set_target_properties(tovek::lua PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${TOVEK_LUA_INCLUDE_DIRS}"
  INTERFACE_LINK_LIBRARIES "${TOVEK_LUA_STATIC};m;dl")

# --- cmark (Debian libcmark-dev).
pkg_check_modules(TOVEK_CMARK REQUIRED IMPORTED_TARGET GLOBAL libcmark)
add_library(tovek::cmark INTERFACE IMPORTED GLOBAL)
set_target_properties(tovek::cmark PROPERTIES INTERFACE_LINK_LIBRARIES PkgConfig::TOVEK_CMARK)

# --- RE2 (Debian libre2-dev): the LDtk document's field "regex" checks. The
# patterns come from project files, so matching must run in linear time
# without backtracking.
pkg_check_modules(TOVEK_RE2 REQUIRED IMPORTED_TARGET GLOBAL re2)
add_library(tovek::re2 INTERFACE IMPORTED GLOBAL)
set_target_properties(tovek::re2 PROPERTIES INTERFACE_LINK_LIBRARIES PkgConfig::TOVEK_RE2)

# --- ICU (Debian libicu-dev): simple case folding for the code editor's find.
pkg_check_modules(TOVEK_ICU REQUIRED IMPORTED_TARGET GLOBAL icu-uc)
add_library(tovek::icu INTERFACE IMPORTED GLOBAL)
set_target_properties(tovek::icu PROPERTIES INTERFACE_LINK_LIBRARIES PkgConfig::TOVEK_ICU)

# --- zlib, GoogleTest, Google Benchmark (Debian packages, their own targets).
find_package(ZLIB REQUIRED)
# --- Abseil (Debian libabsl-dev): flat hash containers.
find_package(absl REQUIRED)
# --- nlohmann JSON 3.11 (Debian nlohmann-json3-dev): the language-server
# protocol (tells integers from floats, keeps member order).
find_package(nlohmann_json 3.11 REQUIRED)
# --- simdjson 3.0 (Debian libsimdjson-dev): the language server's large
# replies (completion lists of thousands of items) are read with it.
find_package(simdjson 3.0 REQUIRED)

find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

# --- Fonts: Font Awesome from the prefix, text faces from Debian's font packages.
set(TOVEK_FONT_DIR "${TOVEK_DEPS_DIR}/share/fonts")
set(TOVEK_FONT_AWESOME_TTF "${TOVEK_FONT_DIR}/fa-solid-900.ttf")
set(TOVEK_FONT_AWESOME_METADATA "${TOVEK_FONT_DIR}/icon-families.json")
_tovek_require_file("${TOVEK_FONT_AWESOME_TTF}" "the Font Awesome font")
_tovek_require_file("${TOVEK_FONT_AWESOME_METADATA}" "the Font Awesome icon metadata")
set(TOVEK_OPEN_SANS_REGULAR "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf")
set(TOVEK_OPEN_SANS_SEMIBOLD "/usr/share/fonts/truetype/open-sans/OpenSans-Semibold.ttf")
set(TOVEK_MONO_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf")
_tovek_require_file("${TOVEK_OPEN_SANS_REGULAR}" "Open Sans (fonts-open-sans)")
_tovek_require_file("${TOVEK_OPEN_SANS_SEMIBOLD}" "Open Sans Semibold (fonts-open-sans)")
_tovek_require_file("${TOVEK_MONO_FONT}" "DejaVu Sans Mono (fonts-dejavu-core)")
