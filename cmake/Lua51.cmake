# Lua 5.1.5 with float numbers, built from the pristine release tarball of Debian's lua5.1
# source package. The tarball is cached outside the work tree by tools/fetch-lua.sh; the
# source is unpacked into the build tree and luaconf.h of that copy is patched.
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/tools/fetch-lua.sh
    OUTPUT_VARIABLE LUA_TARBALL OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE fetch_result)
if(NOT fetch_result EQUAL 0 OR NOT EXISTS "${LUA_TARBALL}")
    message(FATAL_ERROR "Lua 5.1.5 source not available; run tools/setup.sh")
endif()

set(LUA_ROOT ${PROJECT_BINARY_DIR}/lua-5.1.5)
set(LUA_SRC ${LUA_ROOT}/src)
set(LUA_STAMP ${LUA_ROOT}/.patched)
if(NOT EXISTS ${LUA_STAMP} OR ${CMAKE_CURRENT_LIST_DIR}/Lua51.cmake IS_NEWER_THAN ${LUA_STAMP})
    file(REMOVE_RECURSE ${LUA_ROOT})
    file(ARCHIVE_EXTRACT INPUT ${LUA_TARBALL} DESTINATION ${PROJECT_BINARY_DIR})
    file(READ ${LUA_SRC}/luaconf.h conf)
    # Each pair: text of the release, text of our float build. Every one must match once.
    set(edits
        "#define LUA_NUMBER_DOUBLE\n" "\n"
        "#define LUA_NUMBER\tdouble" "#define LUA_NUMBER\tfloat"
        "#define LUA_NUMBER_SCAN\t\t\"%lf\"" "#define LUA_NUMBER_SCAN\t\t\"%f\""
        "#define LUA_NUMBER_FMT\t\t\"%.14g\"" "#define LUA_NUMBER_FMT\t\t\"%.7g\""
        "#define lua_number2str(s,n)\tsprintf((s), LUA_NUMBER_FMT, (n))"
        "#if defined(LUA_CORE)\n#include \"script/LuaNumberText.h\"\n#endif\n#define lua_number2str(s,n)\tLuaNumberText((s), (n))"
        "strtod((s), (p))" "strtof((s), (p))"
        "((a) - floor((a)/(b))*(b))" "((a) - floorf((a)/(b))*(b))"
        "(pow(a,b))" "(powf(a,b))")
    list(LENGTH edits count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET edits ${i} from)
        list(GET edits ${j} to)
        string(FIND "${conf}" "${from}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "luaconf.h patch: '${from}' not found")
        endif()
        string(REPLACE "${from}" "${to}" conf "${conf}")
    endforeach()
    file(WRITE ${LUA_SRC}/luaconf.h "${conf}")
    file(TOUCH ${LUA_STAMP})
endif()

# The core, lauxlib and the base, math, string and table libraries; no io, os, package,
# debug, and no linit (the script manager opens the libraries it wants).
set(lua_files lapi lcode ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser
    lstate lstring ltable ltm lundump lvm lzio lauxlib lbaselib lmathlib lstrlib ltablib)
list(TRANSFORM lua_files PREPEND ${LUA_SRC}/)
list(TRANSFORM lua_files APPEND .c)
add_library(lua51 STATIC ${lua_files})
target_include_directories(lua51 SYSTEM PUBLIC ${LUA_SRC})
# luaconf.h writes numbers through script/LuaNumberText.h.
target_include_directories(lua51 PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(lua51 PRIVATE -w)
target_link_libraries(lua51 PUBLIC m)
# Lua is not our code: its table code wraps int arithmetic on purpose (a key of -2^31 looks
# up slot key - 1) and casts any number key to int before it checks that the key was whole,
# so UBSan's overflow and float cast checks stay off for it; the other checks and
# AddressSanitizer still cover it.
if(VR_SANITIZE)
    target_compile_options(lua51 PRIVATE -fno-sanitize=signed-integer-overflow,float-cast-overflow)
endif()
