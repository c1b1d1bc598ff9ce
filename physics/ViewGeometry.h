#pragma once

#include "core/Geometry.h"

class RenderInstance;
class View;

namespace Geometry {

// The object's bounds placed by its world matrix against the view's frustum planes.
bool RenderObjectInFrustum(const RenderInstance& object, const View& view);

} // namespace Geometry
