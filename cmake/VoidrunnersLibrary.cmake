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
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    endif()
endfunction()

function(vr_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${VR_WERROR}>:-Werror>)
endfunction()

# vr_test(LIBRARY [DEPENDS lib...]): one test executable per library, from every .cpp of the
# calling folder under tests/, registered with CTest.
function(vr_test folder)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    set(exe ${folder}_tests)
    add_executable(${exe} ${sources})
    target_link_libraries(${exe} PRIVATE ${folder} ${ARG_DEPENDS} test_support GTest::gtest GTest::gmock GTest::gtest_main)
    vr_warnings(${exe})
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
endfunction()
