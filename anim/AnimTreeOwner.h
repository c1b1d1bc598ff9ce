#pragma once

struct Matrix;
class Entity;

// What the tree nodes ask of the entities that own trees, and of the overlay. The parts
// that belong to characters and to the renderer's debug drawing are put in place by those
// subsystems; until then a character probes no ground, a player is never a human one, and
// nothing is drawn. A model entity's physics commit is its SyncFromPhysics.
class AnimTreeOwnerServices {
public:
    virtual ~AnimTreeOwnerServices() = default;

    // True when the entity is a CharacterEntity (or derives from one).
    virtual bool IsCharacter(const Entity& entity);
    // True when the character's player record has kind 1 (a local human).
    virtual bool IsHumanPlayer(const Entity& entity);
    // CharacterEntity::ProbeGround: the transform the character would stand at on the ground
    // below it; false when there is none.
    virtual bool ProbeGround(Entity& entity, Matrix& out);
    // The entity's SyncFromPhysics: commits its proposed world matrix at once.
    virtual void SyncFromPhysics(Entity& entity);
    // RenderCommands::DrawAxes: the matrix's three axes, each length long.
    virtual void DrawAxes(const Matrix& matrix, float length);

    // The services in use: the defaults above unless others are in the service table.
    static AnimTreeOwnerServices& Instance();
};
