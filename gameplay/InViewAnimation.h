#pragma once

class AnimatedModelEntity;
class ModelEntity;

// Whether the model's render bounds (a point at its origin without a render instance), placed
// by its world matrix, meet the frustum of the renderer's current view (the main view when
// none is current).
bool IsInCurrentView(const ModelEntity& model);

// The tick of animated models whose animation only runs where it can be seen (collectibles,
// armaments): the animated-model tick while the model is in view, nothing otherwise.
void TickAnimationInView(AnimatedModelEntity& entity, float dt);
