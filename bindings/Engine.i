// The script module "Engine": the one door from the game's Lua scripts to the engine.
%module Engine

%include "Runtime.i"
%include "Constants.i"
%include "ValueTypes.i"
%include "Entities.i"
%include "Input.i"
%include "StateMachines.i"
%include "Commands.i"
%include "Natives.i"
