#include "bindings/ModuleTables.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The lines of a manifest file, each split at spaces; comments and empty lines left out.
std::vector<std::vector<std::string>> ReadManifest(const char* name)
{
    std::ifstream file(std::string(VR_BINDINGS_MANIFEST_DIR) + "/" + name);
    EXPECT_TRUE(file.good()) << name;
    std::vector<std::vector<std::string>> lines;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;)
            words.push_back(word);
        lines.push_back(words);
    }
    return lines;
}

std::string Join(const std::vector<std::string>& words, size_t from)
{
    std::string text;
    for (size_t i = from; i < words.size(); ++i)
        text += (i == from ? "" : " ") + words[i];
    return text;
}

struct ClassRow
{
    std::string m_state;
    std::string m_base;
    std::vector<std::string> m_methods;
    std::vector<std::string> m_attributes;
};

class ManifestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DescribeEngineModule(m_module);
        for (const auto& row : ReadManifest("classes.txt")) {
            ASSERT_GE(row.size(), 5u);
            ClassRow& entry = m_classes[row[1]];
            entry = {row[0], row[2], std::vector<std::string>(row.begin() + 5, row.end()), {}};
            if (row[0] != "+")
                continue;
            // A complete record lists every method, then every attribute.
            const size_t methods = std::stoul(row[3]);
            ASSERT_EQ(row.size(), 5 + methods + std::stoul(row[4])) << row[1];
            entry.m_attributes.assign(row.begin() + 5 + static_cast<std::ptrdiff_t>(methods), row.end());
            entry.m_methods.resize(methods);
        }
    }
    ModuleTablesView m_module;
    std::map<std::string, ClassRow> m_classes;
};

TEST_F(ManifestTest, CommandTableFollowsTheManifestInOrder)
{
    const auto rows = ReadManifest("commands.txt");
    EXPECT_EQ(rows.size(), 220u);
    std::vector<std::string> bound;
    for (const auto& row : rows) {
        if (row[0] == "+")
            bound.push_back(row[1]);
    }
    std::vector<std::string> generated(m_module.m_commands.begin(), m_module.m_commands.end());
    EXPECT_EQ(generated.size(), bound.size());
    // The first row out of place, by name.
    for (size_t i = 0; i < generated.size() && i < bound.size(); ++i) {
        if (generated[i] != bound[i]) {
            ADD_FAILURE() << "row " << i << ": " << generated[i] << " where the manifest has " << bound[i];
            break;
        }
    }
}

TEST_F(ManifestTest, TypeTableFollowsTheManifestInOrder)
{
    const auto rows = ReadManifest("types.txt");
    EXPECT_EQ(rows.size(), 107u);
    std::vector<std::string> expected;
    for (const auto& row : rows) {
        if (row[0] != "+")
            continue;
        const bool hasRecord = row[2] != "-" && m_classes[row[2]].m_state != "-";
        expected.push_back(row[1] + " " + (hasRecord ? row[2] : "-") + " " + Join(row, 3));
    }
    std::vector<std::string> generated;
    for (const ModuleTypeView& type : m_module.m_types)
        generated.push_back(std::string(type.m_mangledName) + " " + (type.m_className ? type.m_className : "-") + " " +
                            type.m_displayText);
    EXPECT_EQ(generated, expected);
}

TEST_F(ManifestTest, ClassRecordsMatchTheManifest)
{
    EXPECT_EQ(m_classes.size(), 91u);
    std::set<std::string> seen;
    for (const ModuleClassView& record : m_module.m_classes) {
        SCOPED_TRACE(record.m_name);
        seen.insert(record.m_name);
        ASSERT_TRUE(m_classes.count(record.m_name));
        const ClassRow& row = m_classes[record.m_name];
        EXPECT_NE(row.m_state, "-");
        std::vector<std::string> methods(record.m_methods.begin(), record.m_methods.end());
        EXPECT_EQ(methods, row.m_methods);
        std::vector<std::string> attributes(record.m_attributes.begin(), record.m_attributes.end());
        EXPECT_EQ(attributes, row.m_attributes);
        std::vector<std::string> bases(record.m_baseNames.begin(), record.m_baseNames.end());
        EXPECT_EQ(bases, row.m_base == "-" ? std::vector<std::string>() : std::vector<std::string>{row.m_base + " *"});
        const std::string name = record.m_name;
        EXPECT_EQ(record.m_constructor != nullptr, name == "EntityID" || name == "Vector" || name == "Matrix");
        EXPECT_EQ(record.m_hasDestructor, name != "Registry" && name != "RegistryHandle");
        EXPECT_TRUE(record.m_statics.empty());
    }
    for (const auto& [name, row] : m_classes) {
        if (row.m_state != "-") {
            EXPECT_TRUE(seen.count(name)) << name << " is in the manifest but not in the module";
        }
    }
}

TEST_F(ManifestTest, DerivedTypesAreAcceptedForTheirBases)
{
    std::map<std::string, const ModuleTypeView*> byName;
    for (const ModuleTypeView& type : m_module.m_types)
        byName[type.m_mangledName] = &type;
    for (const auto& [name, row] : m_classes) {
        if (row.m_state == "-")
            continue;
        // Every present class down the chain from here is accepted in its place.
        std::set<std::string> accepted(byName.at("_p_" + name)->m_accepted.begin(),
                                       byName.at("_p_" + name)->m_accepted.end());
        for (const auto& [other, otherRow] : m_classes) {
            if (otherRow.m_state == "-")
                continue;
            bool derived = other == name;
            for (std::string base = otherRow.m_base; !derived && base != "-"; base = m_classes[base].m_base)
                derived = base == name;
            EXPECT_EQ(accepted.count("_p_" + other) == 1, derived) << other << " in place of " << name;
        }
    }
}

TEST_F(ManifestTest, ConstantsFollowTheManifestInOrder)
{
    std::vector<std::string> expected;
    for (const auto& row : ReadManifest("constants.txt"))
        expected.push_back(row[0] + " " + row[1]);
    std::vector<std::string> generated;
    for (const ModuleConstantView& constant : m_module.m_constants)
        generated.push_back(std::string(constant.m_name) + " " + std::to_string(constant.m_value));
    EXPECT_EQ(expected.size(), 92u);
    EXPECT_EQ(generated, expected);
}

} // namespace
