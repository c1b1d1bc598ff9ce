#!/usr/bin/env python3
"""Finishes SWIG's Lua wrapper of the module "Engine".

- The generated opener is renamed, so that our luaopen_Engine (EngineModule.cpp) can run it
  and then lay the module out.
- The prototype lines of the overload messages are written as the module's scripts see
  them: "Name(Class *,params)" for a method (with "Class const *" for a const one) and
  "Class(params)" for a constructor.
- The real constructor of each class (SWIG registers a proxy that expects a class table)
  is listed, and the description of the generated tables (ModuleTables.inc) is appended.

Every rewrite must find what it expects; anything else is an error, so a change in SWIG's
output stops the build instead of slipping through.
"""
import re
import sys


def fail(message):
    sys.stderr.write("FinishWrapper: " + message + "\n")
    sys.exit(1)


def rename_opener(text):
    for old, new in (("#define SWIG_init      luaopen_Engine\n", "#define SWIG_init      SwigOpenEngine\n"),
                     ("#define SWIG_init_user luaopen_Engine_user\n", "#define SWIG_init_user SwigOpenEngineUser\n")):
        if text.count(old) != 1:
            fail("expected one line " + repr(old))
        text = text.replace(old, new)
    return text


PROTOTYPE = re.compile(r'^    "    ([A-Za-z_][A-Za-z_0-9]*)::([A-Za-z_][A-Za-z_0-9]*)\((.*)\)( const)?\\n"', re.M)


def prototype_line(match):
    owner, name, params, const = match.group(1), match.group(2), match.group(3), match.group(4)
    if owner == name:
        return '    "    %s(%s)\\n"' % (name, params)
    this = owner + (" const *" if const else " *")
    return '    "    %s(%s)\\n"' % (name, this + ("," + params if params else ""))


def rewrite_prototypes(text):
    blocks = text.split('"  Possible C/C++ prototypes are:\\n"')
    out = [blocks[0]]
    for block in blocks[1:]:
        end = block.find("lua_error(L);")
        if end < 0:
            fail("an overload message without its lua_error")
        head, tail = block[:end], block[end:]
        if "::" in PROTOTYPE.sub("", head):
            fail("a prototype line in an unexpected form: " + head.strip())
        out.append(PROTOTYPE.sub(prototype_line, head) + tail)
    return '"  Possible C/C++ prototypes are:\\n"'.join(out)


def main():
    if len(sys.argv) != 3:
        fail("usage: FinishWrapper.py generated.cxx finished.cxx")
    text = open(sys.argv[1], encoding="utf-8").read()
    text = rename_opener(text)
    text = rewrite_prototypes(text)
    classes = re.findall(r"^static int _proxy__wrap_new_([A-Za-z_0-9]+)\(lua_State \*L\) \{$", text, re.M)
    rows = "".join('    {"%s", _wrap_new_%s},\n' % (name, name) for name in classes)
    text += "\nstatic const struct { const char* name; lua_CFunction function; } g_engineConstructors[] = {\n"
    text += rows + "    {nullptr, nullptr},\n};\n"
    text += '#include "bindings/ModuleTables.inc"\n'
    open(sys.argv[2], "w", encoding="utf-8").write(text)


main()
