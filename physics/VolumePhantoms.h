#pragma once

#include "core/Matrix.h"
#include "core/Volume.h"

#include <cstdint>

class EntityHandle;

namespace platform::kit {
class ConvexShape;
class ShapePhantom;
} // namespace platform::kit

// The kit shape of a volume record, sized from its dimensions (x, y, z): a box of half
// extents (x/2, y/2, z/2) for Cube and Box, a sphere of radius x/2, a capsule and a cylinder
// of radius x/2 from (0, y/2, 0) to (0, -y/2, 0). One reference, or null for another shape
// code or dimensions that make no shape.
platform::kit::ConvexShape* CreatePhantomShape(const Volume& volume);

// A shape phantom of the volume at the matrix (the identity for null) with the filter
// information: a simple phantom for spheres and capsules, a caching one for the rest; it
// carries the owner's handle when one is given. One reference, or null when the volume makes
// no shape. It is in no world yet.
platform::kit::ShapePhantom* CreateShapePhantom(const Volume& volume, const Matrix* worldMatrix, EntityHandle* owner,
                                                uint32_t filterInfo);

// Under the physics lock: takes the phantom out of its world, drops the reference and clears
// the pointer; nothing for null.
void ReleaseShapePhantom(platform::kit::ShapePhantom*& phantom);
