#pragma once

#include "characters/FlightModel.h"

// The body moved by its velocities for one step, as the physics world would (a rotation
// vector turns right-handed: +y yaws the look row toward +x).
inline void IntegrateFlightBody(FlightBodyState& body, float dt)
{
    const Vector t = Vector::Sum(body.world.GetTranslation(), Vector::Scale(body.linearVelocity, dt));
    const float angle = body.angularVelocity.Length() * dt;
    if (angle > 0.0f) {
        const Matrix r = Matrix::MakeRotationAxis(Vector::Normalize(body.angularVelocity), -angle);
        Matrix rotated;
        Matrix::Multiply(rotated, body.world, r);
        body.world = rotated;
        body.world.SetOrthonormalize();
    }
    body.world.SetTranslationFromVector(t);
}
