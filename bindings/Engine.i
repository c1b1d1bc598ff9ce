// The script module "Engine": the one door from the game's Lua scripts to the engine.
%module Engine

%include "Runtime.i"
%include "Constants.i"
%include "ValueTypes.i"
%include "Entities.i"
%include "Input.i"
%include "StateMachines.i"
%include "Player.i"
%include "SceneManager.i"
%include "Getters.i"
%include "SoundEvents.i"
%include "InputCameras.i"
%include "Math.i"
%include "World.i"
%include "Natives.i"
