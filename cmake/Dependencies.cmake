# Third-party libraries, all from Debian packages (scripts/bootstrap installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(CLI11 REQUIRED)
find_package(benchmark REQUIRED)
find_package(JPEG REQUIRED)

pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.4)
# lua-cjson: the JSON baseline of protocol_codec_bench.
pkg_check_modules(LUA_CJSON REQUIRED IMPORTED_TARGET lua5.4-cjson)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)
find_package(glm REQUIRED)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-32)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
# Bundles: LZ4 compression (version 2), zstd compression (version 1), xxHash entry checksums.
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
# Standalone Asio (header-only, Debian's libasio-dev): the network layer's sockets and completions.
add_library(kingdoms_asio INTERFACE)
target_compile_definitions(kingdoms_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(kingdoms_asio INTERFACE Threads::Threads)
