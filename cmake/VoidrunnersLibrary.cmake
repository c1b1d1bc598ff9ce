# vr_library(NAME [DEPENDS lib...] [PRIVATE lib...])
# One static library from every .cpp of the calling folder. Includes are written from the
# repository root ("core/NamedHeap.h"); warnings in our own code are on, and errors with
# VR_WERROR.
function(vr_library name)
    cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE})
        vr_warnings(${name})
        vr_unity(${name})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    endif()
    vr_header_check(${name} ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_PRIVATE})
endfunction()

# Files compiled on their own in the batched trees.
set(VR_UNITY_ALONE)

# vr_unity(TARGET): with VR_UNITY, the target's .cpp files are compiled in batches of
# VR_UNITY_BATCH, each batch one file that includes them (CI's trees: the headers are read once
# a batch). The batch files include the sources by their path from the repository root, so
# they read the same in every clone and ccache hits across them; CMake's own unity files name
# absolute paths. A file that pulls a namespace in (`using namespace`) would reach the files
# after it, so it comes last in its batch and ends it. Sources added to the target later stay
# on their own.
function(vr_unity target)
    if(NOT VR_UNITY)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    set(batched ${sources})
    list(FILTER batched INCLUDE REGEX "\\.cpp$")
    foreach(alone IN LISTS VR_UNITY_ALONE)
        list(REMOVE_ITEM batched ${PROJECT_SOURCE_DIR}/${alone})
    endforeach()
    list(REMOVE_ITEM sources ${batched})
    list(SORT batched)
    set(pulling)
    foreach(source IN LISTS batched)
        file(STRINGS ${source} using REGEX "^[ \t]*using namespace ")
        if(using)
            list(APPEND pulling ${source})
        endif()
    endforeach()
    if(pulling)
        list(REMOVE_ITEM batched ${pulling})
        list(APPEND batched ${pulling})
    endif()
    set(unity_sources)
    set(text "")
    set(count 0)
    set(index 0)
    list(LENGTH batched total)
    foreach(source IN LISTS batched)
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
        string(APPEND text "#include \"${relative}\"\n")
        math(EXPR count "${count} + 1")
        math(EXPR total "${total} - 1")
        list(FIND pulling ${source} pulls)
        if(count EQUAL VR_UNITY_BATCH OR total EQUAL 0 OR pulls GREATER -1)
            set(unity_file ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${index}.cpp)
            file(CONFIGURE OUTPUT ${unity_file} CONTENT "${text}" @ONLY)
            list(APPEND unity_sources ${unity_file})
            set(text "")
            set(count 0)
            math(EXPR index "${index} + 1")
        endif()
    endforeach()
    set_property(TARGET ${target} PROPERTY SOURCES ${sources} ${unity_sources})
    # g++ takes every batched file for a header and warns of its anonymous-namespace types
    # used in a test fixture's class; the normal builds keep the warning.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# vr_header_check(TARGET FOLDER [lib...]): with VR_HEADER_CHECK, each header of FOLDER is
# compiled on its own, with what TARGET and the libraries given see, as the object library
# TARGET_headers: a header that leans on what its includer included first fails there. The
# target header_check builds them all.
function(vr_header_check target folder)
    if(NOT VR_HEADER_CHECK)
        return()
    endif()
    file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.h)
    if(NOT headers)
        return()
    endif()
    set(checks)
    foreach(header IN LISTS headers)
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${header})
        get_filename_component(stem ${header} NAME_WE)
        set(check ${CMAKE_CURRENT_BINARY_DIR}/headers/${stem}.cpp)
        file(CONFIGURE OUTPUT ${check} CONTENT "#include \"${relative}\"\n" @ONLY)
        list(APPEND checks ${check})
    endforeach()
    # Built by the target header_check, not with everything else: CI compiles them beside the
    # test runs.
    add_library(${target}_headers OBJECT EXCLUDE_FROM_ALL ${checks})
    if(NOT TARGET header_check)
        add_custom_target(header_check)
    endif()
    add_dependencies(header_check ${target}_headers)
    set(libraries ${ARGN})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
        list(APPEND libraries ${target})
    endif()
    target_link_libraries(${target}_headers PRIVATE ${libraries})
    # A static function a header defines is unused where the header stands alone. The check
    # only compiles: no sanitizer and no debug information.
    target_compile_options(${target}_headers PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS> -Wno-unused-function
                           -fno-sanitize=all -g0)
    target_compile_definitions(${target}_headers PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
endfunction()

# vr_build_path(target MACRO path): MACRO names the path in the target's sources, as the string
# vr_<macro> of support/BuildPaths.h, defined in a source generated for the target alone. Only
# that source names the clone's folder, so the target's other objects hit the compiler cache in
# any clone.
function(vr_build_path target macro path)
    string(TOLOWER ${macro} name)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}.cpp)
    file(GENERATE OUTPUT ${source}
         CONTENT "#include \"support/BuildPaths.h\"\n\nconst char* const ${name} = \"${path}\";\n")
    target_sources(${target} PRIVATE ${source})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${target} PRIVATE ${macro}=${name})
endfunction()

function(vr_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${VR_WERROR}>:-Werror>)
endfunction()

# A tree that runs only some suites (VR_TEST_SUITES: gtest filter patterns, separated by ':',
# as the ThreadSanitizer tree's) compiles each test executable from only the sources that define
# a suite a pattern matches, or from all of them where none does. A pattern's part before its
# '.' is matched against each suite's own name, so the sources kept define at least what the
# filter runs.
set(VR_TEST_SUITES "" CACHE STRING "Compile test executables from only the sources of these suites")
function(vr_test_sources_of_suites sources_var)
    if(NOT VR_TEST_SUITES)
        return()
    endif()
    string(REPLACE ":" ";" patterns "${VR_TEST_SUITES}")
    set(regexes)
    foreach(pattern IN LISTS patterns)
        string(REGEX REPLACE "\\..*$" "" pattern "${pattern}")
        string(REGEX REPLACE "[^A-Za-z0-9_*?]" "" pattern "${pattern}")
        string(REPLACE "*" "[A-Za-z0-9_]*" pattern "${pattern}")
        string(REPLACE "?" "[A-Za-z0-9_]" pattern "${pattern}")
        list(APPEND regexes "^${pattern}$")
    endforeach()
    set(kept)
    foreach(source IN LISTS ${sources_var})
        file(STRINGS ${source} lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*[A-Z_]+\\([ \t]*([A-Za-z0-9_]+).*$" "\\1" suite "${line}")
            foreach(regex IN LISTS regexes)
                if(suite MATCHES "${regex}")
                    list(APPEND kept ${source})
                    break()
                endif()
            endforeach()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES kept)
    if(kept)
        set(${sources_var} ${kept} PARENT_SCOPE)
    endif()
endfunction()

# vr_test(LIBRARY [DEPENDS lib...]): one test executable per library, from every .cpp of the
# calling folder under tests/, registered with CTest as one entry.
function(vr_test folder)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    set(exe ${folder}_tests)
    vr_test_sources_of_suites(sources)
    add_executable(${exe} ${sources})
    target_link_libraries(${exe} PRIVATE ${folder} ${ARG_DEPENDS} test_support GTest::gtest GTest::gmock GTest::gtest_main)
    vr_warnings(${exe})
    vr_unity(${exe})
    vr_header_check(${exe} ${CMAKE_CURRENT_SOURCE_DIR} ${folder} ${ARG_DEPENDS} test_support GTest::gtest GTest::gmock)
    # One CTest entry per executable, named for it: all its cases twice in one shuffled order,
    # so no case leans on another's leftovers or on its own from the run before. A failing
    # entry's output (ctest --output-on-failure) gives the seed, the order and each failing case.
    add_test(NAME ${exe} COMMAND ${exe} --gtest_shuffle --gtest_repeat=2)
    set_tests_properties(${exe} PROPERTIES TIMEOUT 1500
        ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
endfunction()
