#pragma once

#include "platform/physics/WorldState.h"

namespace platform::kit {

// The library's world with the kit's additions to a step: keyframed bodies move by their
// velocities, listeners hear of new points before the solver (and of a sweep's, which they may
// reject as well), and dynamic bodies keep to their maximum speed.
class KitDynamicsWorld final : public btDiscreteDynamicsWorld {
public:
    KitDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                     btCollisionConfiguration* configuration, WorldState* state)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), m_state(state)
    { }

protected:
    void saveKinematicState(btScalar timeStep) override
    {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (!body->isKinematicObject() || body->getActivationState() == ISLAND_SLEEPING)
                continue;
            // Exact rotation by the angular velocity (no per-step limit), so a hard keyframe
            // arrives within its time step whatever the turn.
            const btTransform& current = body->getWorldTransform();
            const btVector3 turn = body->getAngularVelocity() * timeStep;
            const btScalar angle = turn.length();
            btQuaternion rotation = current.getRotation();
            if (angle > SIMD_EPSILON)
                rotation = (btQuaternion(turn / angle, angle) * rotation).normalized();
            btTransform next(rotation, current.getOrigin() + body->getLinearVelocity() * timeStep);
            body->setInterpolationWorldTransform(current);
            body->setWorldTransform(next);
        }
    }

    void calculateSimulationIslands() override
    {
        m_state->TellPendingContacts();
        btDiscreteDynamicsWorld::calculateSimulationIslands();
    }

    // The critical bodies' sweeps: the predictive contacts' and the motion's clamp.
    void createPredictiveContacts(btScalar timeStep) override
    {
        m_state->m_sweeping = true;
        btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
        m_state->m_sweeping = false;
    }

    void integrateTransforms(btScalar timeStep) override
    {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (body->isStaticOrKinematicObject())
                continue;
            const RigidBody* kitBody = BodyOf(WorldOwnerOf(body));
            if (kitBody == nullptr)
                continue;
            const btScalar limit = kitBody->GetMaxLinearVelocity();
            const btScalar speed = body->getLinearVelocity().length();
            if (limit >= 0.0f && speed > limit)
                body->setLinearVelocity(body->getLinearVelocity() * (limit / speed));
        }
        m_state->m_sweeping = true;
        btDiscreteDynamicsWorld::integrateTransforms(timeStep);
        m_state->m_sweeping = false;
    }

private:
    WorldState* m_state;
};

} // namespace platform::kit
