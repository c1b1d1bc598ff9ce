/*
 * Finds a shape code by a name's position in a list, so the list must keep VolumeShape's order:
 * "Sphere" gives 2.
 */
#include "core/Volume.h"

#include <cstring>

int32_t ShapeFromName(const char* name)
{
    static const char* const names[] = {"Cube", "Box", "Sphere", "Capsule", "Cylinder", "Pie"};
    if (name == nullptr)
        return ShapeCube;
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof(names) / sizeof(names[0])); ++i) {
        if (std::strcmp(name, names[i]) == 0)
            return i;
    }
    return ShapeCube;
}
