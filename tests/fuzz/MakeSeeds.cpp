// Writes the seed documents of the fuzz corpus into the folder given.
#include "SeedFile.h"
#include "support/DocumentWriter.h"

#include <cstdio>
#include <string>

namespace {
// Builds one small tree that every seed shares: a field of each kind used here under "Data", a
// list whose two entries share the name "Element", and a float-pair attribute on the root. Each
// Add call names its parent by NodeId, so a parent has to be added before its children.
DocumentWriter MakeSeedTree()
{
    DocumentWriter doc("Entity");
    const DocumentWriter::NodeId data = doc.AddObject(doc.Root(), "Data", "JX.Data.Level.EntityData");
    doc.AddInt32(data, "Count", -4);
    doc.AddSingle(data, "Mass", 80.0f);
    doc.AddBoolean(data, "Enabled", true);
    doc.AddString(data, "Name", "ship");
    doc.AddEnum(data, "Shape", "Sphere");
    doc.AddVector3(data, "Offset", 1.0f, 2.0f, 3.0f);
    doc.AddByteArray(data, "Data", {1, 2, 3, 4, 5});
    doc.AddMatrix(data, "Matrix", std::vector<float>(16, 1.0f));
    const DocumentWriter::NodeId list = doc.AddEnumerable(data, "Targets");
    doc.AddString(list, "Element", "a");
    doc.AddString(list, "Element", "b");
    doc.AddAttributeFloat2s(doc.Root(), "pair", {1.0f, 2.0f});
    return doc;
}

} // namespace

// Returns 2 on a wrong argument count and 1 at the first file that fails, leaving those already
// written. The folder must exist, since fopen creates none.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    DocumentWriter doc = MakeSeedTree();
    doc.SetExtraBlock(1, {7, 7});
    const struct
    {
        int16_t version;
        bool compressed;
    } seeds[] = {{1001, false}, {1003, false}, {1004, true}, {1005, true}, {1006, false}, {1006, true}};
    for (const auto& seed : seeds) {
        // Version 1006 is written both ways, so the suffix keeps v1006-plain.doc and
        // v1006-compressed.doc from overwriting each other.
        const std::string path = std::string(argv[1]) + "/v" + std::to_string(seed.version) +
            (seed.compressed ? "-compressed" : "-plain") + ".doc";
        if (!WriteSeedFile(path, doc.Write(seed.version, seed.compressed))) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
