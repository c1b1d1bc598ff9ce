# Lua 5.1.5 with float numbers, built from the pristine release tarball of Debian's lua5.1
# source package. The tarball is cached outside the work tree by tools/fetch-lua.sh; the
# source is unpacked into the build tree and luaconf.h and lstrlib.c of that copy are patched.
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/tools/fetch-lua.sh
    OUTPUT_VARIABLE LUA_TARBALL OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE fetch_result)
if(NOT fetch_result EQUAL 0 OR NOT EXISTS "${LUA_TARBALL}")
    message(FATAL_ERROR "Lua 5.1.5 source not available; run tools/setup.sh")
endif()

set(LUA_ROOT ${PROJECT_BINARY_DIR}/lua-5.1.5)
set(LUA_SRC ${LUA_ROOT}/src)
set(LUA_STAMP ${LUA_ROOT}/.patched)

# lua_edit(text from to): replaces every `from` in the text; `from` must be there.
function(lua_edit text from to)
    string(FIND "${${text}}" "${from}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "Lua patch: '${from}' not found")
    endif()
    string(REPLACE "${from}" "${to}" result "${${text}}")
    set(${text} "${result}" PARENT_SCOPE)
endfunction()

if(NOT EXISTS ${LUA_STAMP} OR ${CMAKE_CURRENT_LIST_DIR}/Lua51.cmake IS_NEWER_THAN ${LUA_STAMP})
    file(REMOVE_RECURSE ${LUA_ROOT})
    file(ARCHIVE_EXTRACT INPUT ${LUA_TARBALL} DESTINATION ${PROJECT_BINARY_DIR})

    # Float numbers: each edit, text of the release, then text of our float build.
    file(READ ${LUA_SRC}/luaconf.h conf)
    lua_edit(conf "#define LUA_NUMBER_DOUBLE\n" "\n")
    lua_edit(conf "#define LUA_NUMBER\tdouble" "#define LUA_NUMBER\tfloat")
    lua_edit(conf "#define LUA_NUMBER_SCAN\t\t\"%lf\"" "#define LUA_NUMBER_SCAN\t\t\"%f\"")
    lua_edit(conf "#define LUA_NUMBER_FMT\t\t\"%.14g\"" "#define LUA_NUMBER_FMT\t\t\"%.7g\"")
    lua_edit(conf "#define lua_number2str(s,n)\tsprintf((s), LUA_NUMBER_FMT, (n))"
        "#if defined(LUA_CORE)\n#include \"script/LuaNumberText.h\"\n#endif\n#define lua_number2str(s,n)\tLuaNumberText((s), (n))")
    lua_edit(conf "strtod((s), (p))" "strtof((s), (p))")
    lua_edit(conf "((a) - floor((a)/(b))*(b))" "((a) - floorf((a)/(b))*(b))")
    lua_edit(conf "(pow(a,b))" "(powf(a,b))")
    file(WRITE ${LUA_SRC}/luaconf.h "${conf}")

    # The pattern matcher recurses once per pattern item and backtracks without bound: a
    # match deeper than MAXMATCHDEPTH calls, or one that takes more than MAXMATCHSTEPS steps
    # (a call, a pattern item or a character scanned by a repetition or %b), raises an error.
    file(READ ${LUA_SRC}/lstrlib.c strlib)
    lua_edit(strlib "typedef struct MatchState {"
        "#define MAXMATCHDEPTH\t200\n#define MAXMATCHSTEPS\t4000000\n\ntypedef struct MatchState {")
    lua_edit(strlib "  int level;  /* total number of captures (finished or unfinished) */"
        "  int level;  /* total number of captures (finished or unfinished) */\n  int matchdepth;  /* calls left before the match is too deep */\n  size_t steps;  /* steps left before the match is too long */")
    lua_edit(strlib "} MatchState;\n"
        "} MatchState;\n\n\nstatic void countsteps (MatchState *ms, size_t n) {\n  if (n > ms->steps) luaL_error(ms->L, \"pattern match too long\");\n  ms->steps -= n;\n}\n")
    lua_edit(strlib "static const char *match (MatchState *ms, const char *s, const char *p) {\n  init: /* using goto's to optimize tail recursion */"
        "static const char *domatch (MatchState *ms, const char *s, const char *p);\n\nstatic const char *match (MatchState *ms, const char *s, const char *p) {\n  const char *res;\n  if (ms->matchdepth == 0) luaL_error(ms->L, \"pattern too complex\");\n  ms->matchdepth--;\n  res = domatch(ms, s, p);\n  ms->matchdepth++;\n  return res;\n}\n\n\nstatic const char *domatch (MatchState *ms, const char *s, const char *p) {\n  init: /* using goto's to optimize tail recursion */\n  countsteps(ms, 1);")
    lua_edit(strlib "    i++;\n  /* keeps trying to match with the maximum repetitions */"
        "    i++;\n  countsteps(ms, (size_t)i);\n  /* keeps trying to match with the maximum repetitions */")
    lua_edit(strlib "    while (++s < ms->src_end) {\n"
        "    while (++s < ms->src_end) {\n      countsteps(ms, 1);\n")
    lua_edit(strlib "  ms.L = L;\n"
        "  ms.L = L;\n  ms.matchdepth = MAXMATCHDEPTH;\n  ms.steps = MAXMATCHSTEPS;\n")
    file(WRITE ${LUA_SRC}/lstrlib.c "${strlib}")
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
# AddressSanitizer still cover it. It also goes without the edge counters of clang's tree: the
# fuzz targets follow our readers, not the interpreter's loop.
if(VR_SANITIZE)
    target_compile_options(lua51 PRIVATE -fno-sanitize=signed-integer-overflow,float-cast-overflow
                                         $<$<C_COMPILER_ID:Clang>:-fno-sanitize-coverage=inline-8bit-counters,pc-table>)
endif()
