/*
 * Builds a document with one element per entry of ProxyModelShapes, filled with placeholder
 * spheres for those the built-in table does not cover.
 */
#include "support/ProxyModelSphereWriter.h"

#include "anim/ProxyModelShapes.h"

#include <cmath>
#include <vector>

namespace {

// A placeholder's scale: the proxy's first built-in radius, else a carrier-sized default.
float Scale(int32_t definition)
{
    for (const ProxyModelBuiltInSphere& sphere : ProxyModelBuiltInSpheres)
        if (sphere.m_definition == definition)
            return sphere.m_radius;
    return 100.0f;
}

} // namespace

DocumentWriter ProxyModelSphereWriter::Write()
{
    DocumentWriter doc("ProxyModelSpheres");
    const DocumentWriter::NodeId list = doc.AddEnumerable(doc.Root(), "Proxies");
    for (int32_t d = 0; d < static_cast<int32_t>(std::size(ProxyModelShapes)); ++d) {
        const DocumentWriter::NodeId element = doc.AddObject(list, "Element", "JX.Data.ProxyModelSpheres");
        doc.AddString(element, "Name", ProxyModelShapes[d].m_name);
        const float scale = Scale(d);
        // Numbering continues after the built-in spheres: with 2 built in and a count of 5, k runs
        // over 2, 3 and 4 and gives 12 floats. If none are left, the element still gets an empty
        // array.
        std::vector<float> values;
        // A spiral climbing the model's up axis, each sphere half the proxy's scale.
        for (int32_t k = ProxyModelBuiltInSphereCount(d); k < ProxyModelShapes[d].m_count; ++k) {
            // At scale 100, k = 2 gives an angle of 4.8 radians, a height of 50 and a radius of
            // 50.
            const float angle = 2.4f * static_cast<float>(k);
            values.insert(values.end(),
                          {scale * std::cos(angle), scale * 0.25f * static_cast<float>(k), scale * std::sin(angle),
                           scale * 0.5f});
        }
        doc.SetFloat4s(doc.AddObject(element, "Spheres", "Microsoft.DirectX.Vector3[]"), values);
    }
    return doc;
}
