#pragma once

class UIComponent;

// How a UI component goes back to the pool it came from. The owner of the pools (the UI
// manager) installs the release; without one a release does nothing.
using UIComponentReleaser = void (*)(void* context, UIComponent* component);
void SetComponentReleaser(UIComponentReleaser releaser, void* context);
// Gives the component back to its pool (null does nothing).
void ReleaseComponent(UIComponent* component);
