#pragma once

#include "support/DocumentWriter.h"

// The "XML" asset of the proxy spheres that the built-in definitions do not carry: a
// "Proxies" list whose elements have a "Name" and a "Spheres" array (x, y, z, radius each)
// of the spheres after the definition's built-in ones. The values are placeholders laid
// around each proxy's first sphere until the models' own data replaces them.
class ProxyModelSphereWriter {
public:
    static DocumentWriter Write();
};
