#pragma once

#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstdint>

class Entity;
class EntityHandle;

namespace ScriptGlobals {

// Vector and matrix maths, distances and screen mapping of the script module "Engine".
// Outputs are written through the first argument; a missing entity or viewport leaves them
// untouched (distances answer 0).

// out = a + b over x, y, z and w.
void Add(Vector& out, const Vector& a, const Vector& b);
// out.xyz = a x b; out.w = a.w.
void CrossProduct(Vector& out, const Vector& a, const Vector& b);
// out = v as a point through m (rows 0-2 and row 3); out.w = v.w.
void Transform(Vector& out, const Vector& v, const Matrix& m);
// As Transform without row 3.
void Rotate(Vector& out, const Vector& v, const Matrix& m);
// Rotation matrices about one axis (radians).
void RotationX(Matrix& out, float angle);
void RotationY(Matrix& out, float angle);
void RotationZ(Matrix& out, float angle);
// Rotation slerped and translation lerped by t.
void SlerpMatrices(Matrix& out, const Matrix& a, const Matrix& b, float t);
// out = (noise(v.x), noise(v.y), noise(v.z), 0); the tables are built on the first call
// from the shared Random.
void GetNoiseVector(Vector& out, const Vector& v);
// One-dimensional gradient noise used by GetNoiseVector.
float Noise1(float x);
// True when the segment (start and end transformed by m) meets the box of centre and half
// extents e: false as soon as one axis separates them.
bool RayIntersectsOBB(const Vector& start, const Vector& end, const Vector& centre, const Vector& e, const Matrix& m);

// Screen mapping with the view and rectangle of the scene's viewport of that index.
void Unproject(Vector& out, const Vector& v, int32_t viewportIndex);
void UnprojectScreenCoords(Vector& out, float x, float y, int32_t viewportIndex);
void ProjectToScreenCoords(Vector& out, const Vector& v, int32_t viewportIndex);
// v x m, divided by w unless it is 0; false when m cannot be inverted.
bool UnprojectWith(const Matrix& viewProjection, const Vector& v, Vector& out);

// Distances between world translations; 0 when an entity is missing.
float GetDistanceBetween(const Entity* a, const Entity* b);
float GetDistanceSquaredBetween(const Entity* a, const Entity* b);
float GetDistanceToPoint(const Entity* entity, const Vector& point);
float GetDistanceSquaredToPoint(const Entity* entity, const Vector& point);
// out looks from source to target with source's up row as hint, at source's translation;
// returns out (untouched when an entity is missing).
Matrix& GetMatrixPointingAtEntity(Matrix& out, const Entity* target, const Entity* source);
// v.x right + v.y up + v.z look of the entity's world matrix, w = v.w; zero when it is gone.
Vector GetFacingDirection(const EntityHandle* handle, const Vector& v);

} // namespace ScriptGlobals
