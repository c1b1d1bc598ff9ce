#pragma once

#include "support/DocumentWriter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Emitter definitions ("PrtEff") and their keyframe tracks as the editor writes them.
namespace particle_documents {

using NodeId = DocumentWriter::NodeId;
// Writes a key's value fields into its element.
using KeyValue = std::function<void(DocumentWriter&, NodeId)>;

struct Key
{
    float time;
    KeyValue value;
};

struct Track
{
    Track(std::string kindName, std::vector<Key> keyList, float loopTime = 0.0f,
          std::string interpolationType = "Linear")
        : kind(std::move(kindName)), keys(std::move(keyList)), loop(loopTime),
          interpolation(std::move(interpolationType))
    { }

    std::string kind; // "KeyframeType", such as "SizeKeyframeData"
    std::vector<Key> keys;
    float loop = 0.0f;
    std::string interpolation = "Linear";
    // "GridDimensions" when not empty.
    std::vector<uint32_t> grid;
    // The keys' Guid and Time sit in a "BaseClass" part of type KeyframeData, as the editor
    // writes derived keyframe classes; otherwise in the element itself.
    bool keysWithBaseClass = false;
};

inline KeyValue Float(const char* field, float value)
{
    return [=](DocumentWriter& doc, NodeId node) { doc.AddSingle(node, field, value); };
}

inline KeyValue Int(const char* field, int32_t value)
{
    return [=](DocumentWriter& doc, NodeId node) { doc.AddInt32(node, field, value); };
}

inline KeyValue Vector4(const char* field, float x, float y, float z, float w)
{
    return [=](DocumentWriter& doc, NodeId node) { doc.AddVector4(node, field, x, y, z, w); };
}

inline KeyValue Asset(const char* field, const std::string& reference)
{
    return [=](DocumentWriter& doc, NodeId node) { doc.AddAssetReference(node, field, reference); };
}

inline KeyValue UV(float ux, float uy, float uz, float uw, float lx, float ly, float lz, float lw)
{
    return [=](DocumentWriter& doc, NodeId node) {
        doc.AddVector4(node, "UVUpper", ux, uy, uz, uw);
        doc.AddVector4(node, "UVLower", lx, ly, lz, lw);
    };
}

// One track element of a "Tracks" (or any) list.
inline NodeId AddTrack(DocumentWriter& doc, NodeId list, const Track& track)
{
    const NodeId element = doc.AddObject(list, "Element", "JX.Data.ParticleSystem.TrackData");
    doc.AddSingle(element, "Loop", track.loop);
    doc.AddString(element, "InterpolationType", track.interpolation);
    doc.AddString(element, "KeyframeType", track.kind);
    if (!track.grid.empty())
        doc.AddUInt32Array(element, "GridDimensions", track.grid);
    const NodeId keys = doc.AddEnumerable(element, "Keyframes");
    for (const Key& key : track.keys) {
        NodeId node;
        if (track.keysWithBaseClass) {
            node = doc.AddObject(keys, "Element", "JX.Data.ParticleSystem." + track.kind);
            const NodeId base = doc.AddObject(node, "BaseClass", "JX.Data.ParticleSystem.KeyframeData");
            doc.AddSingle(base, "Time", key.time);
        } else {
            node = doc.AddObject(keys, "Element", "JX.Data.ParticleSystem.KeyframeData");
            doc.AddSingle(node, "Time", key.time);
        }
        if (key.value)
            key.value(doc, node);
    }
    return element;
}

// An emitter definition document: fields set by the caller on the root, then the tracks.
inline DocumentWriter Definition(const std::function<void(DocumentWriter&, NodeId)>& fields,
                                 const std::vector<Track>& tracks = {})
{
    DocumentWriter doc("ParticleSystem");
    if (fields)
        fields(doc, doc.Root());
    const NodeId list = doc.AddEnumerable(doc.Root(), "Tracks");
    for (const Track& track : tracks)
        AddTrack(doc, list, track);
    return doc;
}

} // namespace particle_documents
