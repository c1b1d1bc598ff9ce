#pragma once

#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstdint>

// Shape codes of a Volume.
enum VolumeShape : int32_t {
    ShapeCube = 0,
    ShapeBox = 1,
    ShapeSphere = 2,
    ShapeCapsule = 3,
    ShapeCylinder = 4,
    ShapePie = 5,
};

// The shape code of a shape name (case-sensitive: "Cube", "Box", "Sphere", "Capsule",
// "Cylinder", "Pie"); any other text, null included, gives Cube.
int32_t ShapeFromName(const char* name);

// "JX.Data.Common.Volume": a shape and its dimensions. A new volume is a Box of zero size.
struct Volume
{
    int32_t m_shape = ShapeBox;
    Vector m_dimensions = Vector::ZeroVector;

    void Assign(const Volume& other) { *this = other; }
};

// "JX.Data.Common.TriggerVolume": a volume placed by a matrix.
struct TriggerVolume
{
    Matrix m_matrix = Matrix::Identity;
    Volume m_volume;

    void Assign(const TriggerVolume& other) { *this = other; }
};

// "JX.Data.Common.TriggerGate": two trigger volumes under one placement.
struct TriggerGate
{
    Matrix m_matrix = Matrix::Identity;
    TriggerVolume m_volumeA;
    TriggerVolume m_volumeB;
};

// "JX.Data.Common.BoundingVolume": a volume around a center.
struct BoundingVolume
{
    Volume m_volume;
    Vector m_center = Vector::ZeroVector;
};
