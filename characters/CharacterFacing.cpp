#include "characters/CharacterEntity.h"

#include "core/Matrix.h"
#include "core/Vector.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"

void CharacterEntity::AlignToDirection(const Vector& f)
{
    Matrix m;
    GetWorldMatrix(m);
    const Vector position = m.GetTranslation();
    const Vector up = m.GetUp();
    Vector right = Vector::Cross(up, f);
    if (!(right.LengthSquared() > 0.0f))
        return;
    right = Vector::Normalize(right);
    const Vector look = Vector::Cross(right, up);
    m.SetOrientation(up, look);
    m.SetTranslationFromVector(position);
    SetProposedWorldMatrix(m);
}

void CharacterEntity::AlignToEntity(EntityHandle* entity)
{
    Entity* other = entity != nullptr ? entity->GetEntity() : nullptr;
    if (other == nullptr)
        return;
    Matrix own;
    Matrix target;
    GetWorldMatrix(own);
    other->GetWorldMatrix(target);
    const Vector f = Vector::Subtract(target.GetTranslation(), own.GetTranslation());
    if (!(f.LengthSquared() > 0.0f))
        return;
    AlignToDirection(Vector::Normalize(f));
}

void CharacterEntity::AlignToEntityLook(EntityHandle* entity)
{
    Entity* other = entity != nullptr ? entity->GetEntity() : nullptr;
    if (other == nullptr)
        return;
    Matrix own;
    Matrix target;
    GetWorldMatrix(own);
    other->GetProposedWorldMatrix(target);
    Vector f = target.GetLook();
    if (Vector::Dot(own.GetLook(), f) < 0.0f)
        f = Vector::Negate(f);
    if (!(f.LengthSquared() > 0.0f))
        return;
    AlignToDirection(Vector::Normalize(f));
}

bool CharacterEntity::IsPointBehindMe(const Vector& point) const
{
    Matrix shown;
    GetWorldMatrix(shown);
    Matrix inverse;
    Matrix::InvertRigid(inverse, shown);
    return Matrix::TransformPoint(inverse, point).GetZ() <= 0.0f;
}
