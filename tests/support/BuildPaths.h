#pragma once

// Paths of this build: its data folder, files of the source tree, programs it made. Each is
// defined in one source the build generates for the program that uses it (vr_build_path), so
// that no other object names the clone's folder and the compiler cache hits in every clone.
extern const char* const vr_default_data;
extern const char* const vr_example_input;
extern const char* const vr_mission_folder;
extern const char* const vr_save_crash_child;
extern const char* const vr_bindings_manifest_dir;
