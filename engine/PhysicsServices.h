#pragma once

// What the engine calls on the physics subsystem.
class PhysicsWorldManagerService {
public:
    virtual ~PhysicsWorldManagerService() = default;
    // Sets up the physics kit's base system and memory on heap "Havok".
    virtual void Initialize() = 0;
    // Tears the kit's memory and base system down.
    virtual void Shutdown() = 0;
};
