#pragma once

#include <cstdint>

class DatabaseWriter;

// Rasterises the overlay's three fonts from TrueType faces into the cells of the font table
// and adds them to a sector: Latin-1 (32-126 and 160-255) on the face's baseline, coverage as
// alpha, and simple button glyphs for the icon codes. "UI_Font" takes the bold face. False,
// after one line on stderr, when a face cannot be read.
bool AddOverlayFonts(DatabaseWriter& database, int32_t sector, const char* regularFace, const char* boldFace);
