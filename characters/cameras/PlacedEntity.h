#pragma once

#include "core/Matrix.h"
#include "engine/entity/Entity.h"

// The camera entities placed by a matrix of their own: the proposed matrix written during
// ticks, committed as the world matrix after the physics step.
class PlacedEntity : public Entity {
public:
    Matrix& GetProposedWorldMatrix(Matrix& out) const override
    {
        out = m_proposedWorldMatrix;
        return out;
    }
    Matrix& GetWorldMatrix(Matrix& out) const override
    {
        out = m_worldMatrix;
        return out;
    }
    void SetProposedWorldMatrix(const Matrix& matrix) override { m_proposedWorldMatrix = matrix; }
    // The commit: world matrix = proposed world matrix.
    void PostTickPhysics() override { m_worldMatrix = m_proposedWorldMatrix; }

    const Matrix& GetWorld() const { return m_worldMatrix; }

protected:
    // Both matrices at once (the records' world matrix at Initialize).
    void PlaceAt(const Matrix& matrix) { m_worldMatrix = m_proposedWorldMatrix = matrix; }

    Matrix m_worldMatrix = Matrix::Identity;
    Matrix m_proposedWorldMatrix = Matrix::Identity;
};
