#pragma once

#include "core/Matrix.h"

// One camera behaviour of the camera manager (follow, flight, cut...); the manager's current
// one places the camera.
class CameraBehavior {
public:
    virtual ~CameraBehavior() = default;

    const Matrix& GetWorldMatrix() const { return m_worldMatrix; }
    void SetWorldMatrix(const Matrix& matrix) { m_worldMatrix = matrix; }

protected:
    Matrix m_worldMatrix = Matrix::Identity;
};
