#pragma once

// Makes the game's services and platform layers (alive for the whole run, gone after the
// engine that calls them), hands them to the engine and the application and registers the
// subsystems' asset types. The entry point calls it once before the engine starts.
void SetUpGame();
