#!/usr/bin/env python3
"""Finishes SWIG's Lua wrapper of the module "Engine".

- The generated opener is renamed, so that our luaopen_Engine (EngineModule.cpp) can run it
  and then lay the module out.
- The prototype lines of the overload messages are written as the module's scripts see
  them: "Name(Class *,params)" for a method (with "Class const *" for a const one),
  "Class(params)" for a constructor and "Name(params)" for a global function.
- The type records are laid out in one array, so that a record's position is its index,
  and the table of in-place conversions (InPlaceConversions.inc) is appended, with a check
  that no conversion the module lists goes through a virtual base. The classes of entity
  values are noted from C++ (BindingFindEntityTypes): every class C++ derives from Entity,
  whether or not the module lists that base, and every class with a token of its own.
- The conversions of a class whose script-side base is carried rather than derived from
  (COMPOSED) are written to reach the carried object.
- The display text of the one entry that merges several declared types is written in the
  order scripts see it.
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


# The namespace of the module's global functions: their lines name no object.
COMMAND_NAMESPACE = "EngineCommands"


def prototype_line(match):
    owner, name, params, const = match.group(1), match.group(2), match.group(3), match.group(4)
    if owner == name or owner == COMMAND_NAMESPACE:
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


TYPE_RECORD = re.compile(r"^static swig_type_info (_swigt__[A-Za-z_0-9]+) = (\{.*\});\n", re.M)


def gather_type_records(text):
    records = TYPE_RECORD.findall(text)
    initial = re.search(r"^static swig_type_info \*swig_type_initial\[\] = \{\n(.*?)^\};", text, re.M | re.S)
    if not records or initial is None:
        fail("no type records")
    listed = re.findall(r"^  &(_swigt__[A-Za-z_0-9]+),$", initial.group(1), re.M)
    if [name for name, _ in records] != listed:
        fail("the type records and swig_type_initial differ")
    first = TYPE_RECORD.search(text)
    if "_swigt__" in text[:first.start()]:
        fail("a type record used before the records")
    rows = "".join("    %s,\n" % body for _, body in records)
    names = "".join("#define %s g_bindingTypes[%d]\n" % (name, i) for i, (name, _) in enumerate(records))
    block = "static swig_type_info g_bindingTypes[] = {\n" + rows + "};\n" + names
    text = text[:first.start()] + block + TYPE_RECORD.sub("", text[first.start():])
    return text


# Declared types that share one entry, and the entry's display text in the module's order;
# SWIG lists the types it saw in an order of its own.
MERGED_TEXTS = {
    "_p_unsigned_int": ["ActionType *", "uint32 *", "unsigned int *", "SoundHandle *"],
}


def merge_display_texts(text):
    for mangled, order in MERGED_TEXTS.items():
        found = re.findall(r'^static swig_type_info _swigt_%s = \{"%s", "([^"]*)",' % (mangled, mangled), text, re.M)
        if len(found) > 1:
            fail("more than one type record " + mangled)
        if not found:
            continue
        seen = found[0].split("|")
        if any(part not in order for part in seen):
            fail("an unexpected type merged into " + mangled + ": " + found[0])
        text = text.replace('{"%s", "%s",' % (mangled, found[0]), '{"%s", "%s",' % (mangled, "|".join(order)), 1)
    return text


CONVERTER_HEAD = re.compile(r"^static void \*_p_[A-Za-z_0-9]+To_p_[A-Za-z_0-9]+\(", re.M)
CONVERTER = re.compile(r"^static void \*_p_[A-Za-z_0-9]+To_p_[A-Za-z_0-9]+\(void \*x, int \*SWIGUNUSEDPARM\(newmemory\)\) \{\n"
                       r"    return \(void \*\)\(\(([^()]+?) \*\).*\(\(([^()]+?) \*\) x\)\);\n\}$", re.M)


# Classes whose script-side base is not a C++ base: the entity carries an object of the base
# class instead. Their conversions to those bases go through the named function (null when
# there is none); the conversions to the bases C++ does have are written as plain casts.
COMPOSED = {
    "ScriptedAnimatedModelEntity": {
        "function": "BindingScriptedModelOf",
        "composed": ["AnimatedModelEntity", "ModelEntity"],
        "bases": ["Entity", "NetworkObject"],
    },
}


def rewrite_composed(text):
    for derived, spec in COMPOSED.items():
        for base in spec["composed"] + spec["bases"]:
            head = "static void *_p_%sTo_p_%s(void *x, int *SWIGUNUSEDPARM(newmemory)) {\n" % (derived, base)
            start = text.find(head)
            if start < 0 or text.count(head) != 1:
                fail("expected one conversion from %s to %s" % (derived, base))
            end = text.find("\n}\n", start)
            if base in spec["composed"]:
                body = "    return (void *)static_cast<%s *>(%s((%s *) x));" % (base, spec["function"], derived)
            else:
                body = "    return (void *)static_cast<%s *>((%s *) x);" % (base, derived)
            text = text[:start] + head + body + text[end:]
    return text


def non_virtual_checks(text):
    pairs = CONVERTER.findall(text)
    composed = sum(len(spec["composed"]) + len(spec["bases"]) for spec in COMPOSED.values())
    if len(pairs) + composed != len(CONVERTER_HEAD.findall(text)):
        fail("a conversion function in an unexpected form")
    return "".join('static_assert(BindingNonVirtualBase<%s, %s>, "%s reaches %s through a virtual base");\n'
                   % (derived, base, derived, base) for base, derived in pairs)


CLASS_RECORD = re.compile(r'^static swig_lua_class _wrap_class_[A-Za-z_0-9]+ = \{ "[^"]*", "([A-Za-z_0-9:]+)", &SWIGTYPE_([A-Za-z_0-9]+),', re.M)


TYPE_RECORD_NAME = re.compile(r"^#define _swigt__p_([A-Za-z_0-9]+) g_bindingTypes\[", re.M)
PLAIN_TYPES = {"char", "float", "int", "unsigned_int", "wchar_t", "p_EntityHandle"}


def entity_types(text):
    classes = CLASS_RECORD.findall(text)
    if not classes or len(classes) != text.count("static swig_lua_class _wrap_class_"):
        fail("a class record in an unexpected form")
    for _, record in classes:
        if "#define _swigt__%s g_bindingTypes[" % record not in text:
            fail("a class without its type record: " + record)
    # Bare types that name a class (an entity handle) carry tokens by the same rule.
    with_records = set(record for _, record in classes)
    bare = [name for name in TYPE_RECORD_NAME.findall(text)
            if "p_" + name not in with_records and name not in PLAIN_TYPES]
    notes = "".join("    BindingNoteClass<%s>(&_swigt__%s);\n" % (name, record) for name, record in classes)
    notes += "".join("    BindingNoteClass<%s>(&_swigt__p_%s);\n" % (name, name) for name in bare)
    return "\nstatic void BindingFindEntityTypes()\n{\n" + notes + "}\n"


def main():
    if len(sys.argv) != 3:
        fail("usage: FinishWrapper.py generated.cxx finished.cxx")
    text = open(sys.argv[1], encoding="utf-8").read()
    text = rename_opener(text)
    text = rewrite_prototypes(text)
    text = rewrite_composed(text)
    checks = non_virtual_checks(text)
    text = merge_display_texts(text)
    text = gather_type_records(text)
    classes = re.findall(r"^static int _proxy__wrap_new_([A-Za-z_0-9]+)\(lua_State \*L\) \{$", text, re.M)
    rows = "".join('    {"%s", _wrap_new_%s},\n' % (name, name) for name in classes)
    text += "\nstatic const struct { const char* name; lua_CFunction function; } g_engineConstructors[] = {\n"
    text += rows + "    {nullptr, nullptr},\n};\n"
    text += '#include "bindings/ModuleTables.inc"\n'
    text += '#include "bindings/InPlaceConversions.inc"\n'
    text += entity_types(text)
    text += checks
    open(sys.argv[2], "w", encoding="utf-8").write(text)


main()
