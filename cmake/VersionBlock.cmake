# SPDX-License-Identifier: GPL-3.0-or-later
# Builds a program's version block into its executable: one string block for language
# 040E (Hungarian) and code page 04E2 (1250), like a version resource.
function(add_version_block target)
    cmake_parse_arguments(VERSION "" "DESCRIPTION;FILE_VERSION;PRODUCT;COMMENTS" "" ${ARGN})
    set(VERSION_COMPANY "Ügyfélhívó rendszer fejlesztői")
    set(VERSION_COPYRIGHT "Copyright (C) 2026")
    set(VERSION_FILENAME "${target}")
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_versionblock.cpp)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/versionblock.cpp.in ${generated} @ONLY)
    target_sources(${target} PRIVATE ${generated})
    # The tests build the same block into their check of it.
    set_property(TARGET ${target} PROPERTY VERSION_BLOCK_SOURCE ${generated})
endfunction()
