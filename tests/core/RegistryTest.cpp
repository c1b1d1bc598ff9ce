/*
 * Tests a store of typed, reference-counted values, addressed by a backslash-separated key path
 * and a value name. Values come into being through direct calls, through handles that bind a
 * default, or from a serialized document, and they leave when their last reference is dropped.
 * Tests of values, paths and documents use a Registry of their own. Handles bind into the global
 * one, so those tests share state and keep apart by using different key names. The memory tests
 * compare heap and string table totals before and after a change.
 */
#include "core/Registry.h"
#include "core/Array.h"
#include "core/Matrix.h"
#include "core/MemoryReadStream.h"
#include "core/NamedHeap.h"
#include "core/NamedHeapManager.h"
#include "core/SmallBlockPool.h"
#include "core/StringTable.h"
#include "core/Vector.h"
#include "support/RegistryDocumentWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
using RegistryNodeId = RegistryDocumentWriter::NodeId;

// The stream ends with this call, and the bytes are often a temporary of the caller, so whatever
// the tests read afterwards has to be the registry's own copy.
bool Load(Registry& registry, const std::vector<uint8_t>& bytes)
{
    MemoryReadStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return registry.LoadFromDocument(&stream);
}

// Bytes in use on heap "Engine", its small-block pools included.
int64_t EngineHeapInUse()
{
    NamedHeap* heap = NamedHeapManager::Instance().FindHeap("Engine");
    int64_t used = heap->GetUsedBytes();
    // Used pool blocks are counted apart from the heap's own figure. A pool reports a number of
    // blocks, so three used blocks of 64 bytes add 192. Widening before the multiplication keeps
    // the product out of 32-bit range limits.
    for (int32_t i = 0; i < heap->GetConfiguredPoolCount(); ++i)
        used += static_cast<int64_t>(heap->GetPool(i).GetUsed()) * heap->GetPool(i).GetBlockSize();
    return used;
}

// Gives 16 consecutive values for a 4x4 matrix stored row by row, so m[r][c] is base + 4r + c.
// With base 1, m[3][3] is 16; with base 10, m[2][1] is 19.
std::vector<float> Rows(float base)
{
    std::vector<float> values(16);
    for (int i = 0; i < 16; ++i)
        values[i] = base + static_cast<float>(i);
    return values;
}
} // namespace

TEST(RegistryValueTest, ScalarGettersReinterpretThePayload)
{
    Registry registry;
    RegistryValue* value = registry.FindOrCreateValue("Scalars", "Value");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetType(), RegistryValue::TypeUnset);

    value->SetFloat(1.0f);
    EXPECT_EQ(value->GetType(), RegistryValue::TypeFloat);
    // The getters hand back the stored bits without converting: 1.0f has the bit pattern
    // 0x3F800000, so reading it as an integer does not give 1.
    EXPECT_EQ(value->GetUInt(), 0x3F800000u);
    EXPECT_EQ(value->GetInt(), 0x3F800000);

    value->SetInt(0x1FE);
    EXPECT_TRUE(value->GetBool()) << "the low byte 0xFE";
    value->SetInt(0x100);
    EXPECT_FALSE(value->GetBool()) << "only the low byte counts";

    // Block and text getters never read a scalar payload as an address.
    EXPECT_EQ(value->GetString(), nullptr);
    const Matrix m = value->GetMatrix();
    // With no matrix block behind the value, the getter falls back to the identity matrix, and the
    // vector getter below falls back to zeros. Callers therefore get usable data from a value of
    // the wrong type.
    EXPECT_EQ(std::memcmp(&Matrix::Identity, &m, sizeof(Matrix)), 0);
    const Vector v = value->GetVector();
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.w, 0.0f);
}

TEST(RegistryValueTest, SettingAStringTwiceReleasesTheFirstText)
{
    Registry registry;
    // This table is shared between registries, so the test compares with the count at its start
    // and does not expect an absolute number.
    StringTable& strings = Registry::GetSharedStringTable();
    RegistryValue* value = registry.FindOrCreateValue("Texts", "Value");
    const int32_t before = strings.GetCount();

    value->SetString("first text of the test");
    EXPECT_EQ(strings.GetCount(), before + 1);
    value->SetString("second text of the test");
    EXPECT_EQ(strings.GetCount(), before + 1) << "the first text is gone";
    EXPECT_STREQ(value->GetString(), "second text of the test");
    // Setting the text already held is the delicate case: dropping the old reference before taking
    // the new one could free the text in between.
    value->SetString("second text of the test");
    EXPECT_STREQ(value->GetString(), "second text of the test") << "setting the held text keeps it";

    // A scalar needs no text, so the setter has to release the string before the payload is
    // overwritten; afterwards nothing would remember which text to release.
    value->SetInt(3);
    EXPECT_EQ(strings.GetCount(), before) << "a change of type releases the text";
}

TEST(RegistryValueTest, MatrixAndVectorBlocksAreFreedWhenTheTypeChanges)
{
    Registry registry;
    RegistryValue* value = registry.FindOrCreateValue("Blocks", "Value");
    // Measured after the value exists, so the differences below come from its matrix and vector
    // blocks alone.
    const int64_t before = EngineHeapInUse();

    Matrix m;
    std::memcpy(&m, Rows(1.0f).data(), sizeof(m));
    value->SetMatrix(m);
    EXPECT_GT(EngineHeapInUse(), before);
    EXPECT_EQ(value->GetMatrix().m[3][3], 16.0f);
    // The block's address sits in the payload that the float replaces, so the block must be freed
    // first or it would be lost.
    value->SetFloat(2.5f);
    EXPECT_EQ(EngineHeapInUse(), before) << "a float on a matrix value frees its 64-byte block";
    EXPECT_EQ(value->GetFloat(), 2.5f);

    value->SetVector(Vector(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_EQ(value->GetVector().w, 4.0f);
    // This drops the one reference taken by FindOrCreateValue, so the pointer must not be used
    // afterwards. The total returns to a figure measured while the value was alive: its block is
    // given back, but nothing is subtracted for the value itself.
    registry.ReleaseValue(value);
    EXPECT_EQ(EngineHeapInUse(), before) << "recycling frees the vector block";
}

TEST(RegistryTest, LeadingBackslashesFindTheSameValue)
{
    Registry registry;
    RegistryValue* value = registry.FindOrCreateValue("Engine", "FPSLock");
    struct Case
    {
        const char* keyPath;
        const char* fullPath;
    };
    // In C++ source two backslashes stand for one character, so the key paths start with one,
    // three and no backslashes, and the full paths with one, two and none.
    const Case cases[] = {
        {"\\Engine", "\\Engine\\FPSLock"}, {"\\\\\\Engine", "\\\\Engine\\FPSLock"}, {"Engine", "Engine\\FPSLock"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyPath);
        EXPECT_EQ(registry.FindValue(c.keyPath, "FPSLock"), value);
        EXPECT_EQ(registry.GetHandle(c.fullPath), value);
        RegistryValue* again = registry.FindOrCreateValue(c.keyPath, "FPSLock");
        EXPECT_EQ(again, value);
        // FindOrCreateValue added a reference although the value existed. Giving it back in each
        // round is what leaves the count at 1 after the loop.
        registry.ReleaseValue(again);
    }
    // A path variant that was not normalized would have created a second value under its own
    // spelling.
    EXPECT_EQ(registry.GetValueCount(), 1);
    EXPECT_EQ(value->GetRefCount(), 1);
}

TEST(RegistryTest, FullPathsSplitAtTheLastBackslash)
{
    Registry registry;
    // Longer than a path may be. "Long\" takes 5 of the 255 characters that count, so 250 of these
    // 300 remain in the stored name.
    const std::string longName(300, 'n');
    struct Case
    {
        std::string fullPath;
        std::string keyPath;
        std::string valueName;
    };
    // Text before the last backslash becomes the key path and text after it the value name. Either
    // side may be empty: without a backslash there is no key path, and with a trailing one there
    // is no name.
    const Case cases[] = {
        {"Shared_Game_Data\\Options\\ScreenWidth", "Shared_Game_Data\\Options", "ScreenWidth"},
        {"Engine\\FPSLock", "Engine", "FPSLock"},
        {"NoBackslash", "", "NoBackslash"},
        {"Trailing\\", "Trailing", ""},
        // Only the first 255 characters count.
        {"Long\\" + longName, "Long", longName.substr(0, Registry::MaxPathLength - 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullPath.substr(0, 40));
        RegistryValue* value = registry.FindOrCreateValueByPath(c.fullPath.c_str());
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->GetKeyPath(), c.keyPath);
        EXPECT_EQ(value->GetValueName(), c.valueName);
        // Lookup has to split and shorten a path exactly as creation did, or the overlong path
        // would not find the value it had just made.
        EXPECT_EQ(registry.GetHandle(c.fullPath.c_str()), value);
    }
    // Lookups return null for a missing value and do not create it, whether the name or the key is
    // the missing part.
    EXPECT_EQ(registry.GetHandle("Engine\\Missing"), nullptr);
    EXPECT_EQ(registry.FindValue("Missing", "FPSLock"), nullptr);
    EXPECT_EQ(registry.FindValue("engine", "FPSLock"), nullptr) << "names are case-sensitive";
}

TEST(RegistryTest, AValueLivesWhileItHasReferences)
{
    Registry registry;
    RegistryValue* value = registry.FindOrCreateValue("Counted", "Value");
    // A repeated create returns the existing value and counts one more reference, so two creates
    // need two releases before the value goes.
    EXPECT_EQ(registry.FindOrCreateValue("Counted", "Value"), value);
    EXPECT_EQ(value->GetRefCount(), 2);
    EXPECT_EQ(registry.FindValue("Counted", "Value")->GetRefCount(), 2) << "FindValue adds no reference";

    registry.ReleaseValue(value);
    EXPECT_EQ(registry.FindValue("Counted", "Value"), value);
    registry.ReleaseValue(value);
    EXPECT_EQ(registry.FindValue("Counted", "Value"), nullptr);
    EXPECT_EQ(registry.GetValueCount(), 0);

    RegistryValue* fresh = registry.FindOrCreateValue("Counted", "Value");
    EXPECT_EQ(fresh->GetType(), RegistryValue::TypeUnset) << "a recreated value starts unset";
}

TEST(RegistryTest, ListValuesUnderKeyIsAPlainPrefixTest)
{
    Registry registry;
    // "DebugDraw" matches although it is a sibling of "Debug" and not below it. "Deb" is shorter
    // than the prefix, and "Other\Debug" has it in the wrong place.
    const char* const keys[] = {"Debug", "Debug\\UI", "DebugDraw", "Deb", "Engine", "Other\\Debug"};
    for (const char* key : keys)
        registry.FindOrCreateValue(key, "Value");

    for (const char* prefix : {"Debug", "\\Debug"}) {
        SCOPED_TRACE(prefix);
        PointerArray found(8);
        registry.ListValuesUnderKey(prefix, found);
        std::vector<std::string> paths;
        for (int32_t i = 0; i < found.GetSize(); ++i)
            paths.push_back(static_cast<RegistryValue*>(found[i])->GetKeyPath());
        // Sorting makes the check independent of the order in which values are listed. "DebugDraw"
        // comes before "Debug\UI" because D has a lower character code than the backslash.
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, (std::vector<std::string>{"Debug", "DebugDraw", "Debug\\UI"}));
        // The listed pointers are borrowed: they stay valid only while someone else keeps the
        // values referenced, and the caller must not release them.
        EXPECT_EQ(registry.FindValue("Debug", "Value")->GetRefCount(), 1) << "no references added";
    }
}

TEST(RegistryHandleTest, BindingWritesTheDefaultAndTheLaterBindingWins)
{
    RegistryHandle first;
    RegistryHandle second;
    first.BindFloat("HandleTest\\Twice", "Speed", 1.5f);
    EXPECT_EQ(first.GetFloat(), 1.5f);
    // Binding writes its default even when the value already exists. Both handles point at one
    // value, so the first one sees 4.0 without being told.
    second.BindFloat("HandleTest\\Twice", "Speed", 4.0f);
    EXPECT_EQ(first.GetValue(), second.GetValue());
    EXPECT_EQ(first.GetFloat(), 4.0f);
    // One reference per handle: the registry keeps none of its own for a value that was made by
    // binding.
    EXPECT_EQ(first.GetValue()->GetRefCount(), 2);

    // A document loaded afterwards overwrites both.
    RegistryDocumentWriter doc;
    // Read from the inside out, this nests "Twice" in "HandleTest" in the root, which loads as the
    // path HandleTest\Twice.
    doc.AddFloat(doc.AddKey(doc.AddKey(doc.RootKey(), "HandleTest"), "Twice"), "Speed", 9.0f);
    ASSERT_TRUE(Load(GetRegistry(), doc.Write()));
    EXPECT_EQ(first.GetFloat(), 9.0f);
    EXPECT_EQ(second.GetFloat(), 9.0f);
    EXPECT_EQ(first.GetValue()->GetRefCount(), 2) << "an existing value gains no reference from a document";

    // Binding changes the type.
    second.BindInt("HandleTest\\Twice", "Speed", 7);
    EXPECT_EQ(first.GetValue()->GetType(), RegistryValue::TypeInt);
    EXPECT_EQ(first.GetInt(), 7);
}

TEST(RegistryHandleTest, TheLastHandleRemovesItsValue)
{
    {
        RegistryHandle handle("HandleTest", "Scoped", true);
        // Copying and assigning share the value and add a reference each, which takes the count
        // from 1 to 2 and then 3.
        RegistryHandle copy(handle);
        EXPECT_EQ(handle.GetValue()->GetRefCount(), 2);
        RegistryHandle assigned;
        assigned = copy;
        EXPECT_EQ(handle.GetValue()->GetRefCount(), 3);
        EXPECT_TRUE(assigned.GetBool());
    }
    // All three handles ended with the scope. Their references were the last, so the value left
    // the global registry with them.
    EXPECT_EQ(GetRegistry().FindValue("HandleTest", "Scoped"), nullptr);

    RegistryHandle rebound("HandleTest", "Rebound", 1);
    rebound.BindString("HandleTest", "Rebound", "text");
    EXPECT_EQ(rebound.GetValue()->GetRefCount(), 1) << "rebinding the same value keeps one reference";
    EXPECT_STREQ(rebound.GetString(), "text");
    // Binding to another name first lets go of the old value. This handle held its one reference,
    // so "Rebound" disappears.
    rebound.BindUInt("HandleTest", "Other", 5u);
    EXPECT_EQ(GetRegistry().FindValue("HandleTest", "Rebound"), nullptr) << "rebinding releases the old value";
    rebound.Release();
    EXPECT_EQ(rebound.GetValue(), nullptr);
    // An empty handle answers with zero or null, so its getters can be called without checking for
    // a value first.
    EXPECT_EQ(rebound.GetInt(), 0);
    EXPECT_EQ(rebound.GetString(), nullptr);
}

TEST(RegistryHandleTest, AValueOutlivingItsInstanceNeverTakesAnEqualGlobalEntry)
{
    // Global and instance hold values of the same key and name. They are separate objects, and the
    // handles must not confuse them.
    RegistryHandle global("HandleTest\\Shared", "Value", 1);
    RegistryHandle local;
    {
        Registry entity;
        // The instance's own reference goes with it; the handle keeps the value alive.
        local.Attach(entity.FindOrCreateValue("HandleTest\\Shared", "Value"));
    }
    // Creating the value gave one reference and Attach a second; the end of the instance took back
    // the first.
    EXPECT_EQ(local.GetValue()->GetRefCount(), 1);
    // This last release happens when the value's own registry is gone. If it removed an entry from
    // the global registry by name, it would take out the other handle's value.
    local.Release();
    EXPECT_EQ(GetRegistry().FindValue("HandleTest\\Shared", "Value"), global.GetValue());
    EXPECT_EQ(global.GetInt(), 1);
}

TEST(RegistryHandleTest, ATestResetEmptiesTheGlobalRegistryAndKeepsHeldValuesApart)
{
    // No handle holds this value and its one reference is not given back, so it is up to the reset
    // to remove it.
    GetRegistry().FindOrCreateValue("ResetTest", "Loose")->SetInt(3);
    RegistryHandle held("ResetTest", "Held", 5);
    ResetRegistryForTests();
    // The held value is alive but no longer listed: the reset cuts it off from the registry and
    // does not destroy it under its handle.
    EXPECT_EQ(GetRegistry().GetValueCount(), 0);
    EXPECT_EQ(GetRegistry().FindValue("ResetTest", "Loose"), nullptr);
    EXPECT_EQ(held.GetInt(), 5) << "a held value outlives the reset";

    // A new value of the same name is not the held one, and releasing the held one leaves it.
    RegistryValue* fresh = GetRegistry().FindOrCreateValue("ResetTest", "Held");
    EXPECT_NE(fresh, held.GetValue());
    held.Release();
    EXPECT_EQ(GetRegistry().FindValue("ResetTest", "Held"), fresh);
    // The new value has just the reference from its creation, so one release removes it. The old
    // value's release did not change its count.
    GetRegistry().ReleaseValue(fresh);
    EXPECT_EQ(GetRegistry().FindValue("ResetTest", "Held"), nullptr);
}

TEST(RegistryHandleTest, AStaticHandleMadeOnFirstUseHasItsDefault)
{
    // A function-local static is built at the first call, so the handle binds its default at that
    // moment and not at program start.
    struct Settings
    {
        static const RegistryHandle& Lock()
        {
            static const RegistryHandle handle("HandleTest\\Static", "Lock", 30.0f);
            return handle;
        }
    };
    // In a process of its own, so every run of the test is the handle's first use (a test
    // reset empties the registry the handle entered).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process reports through its exit code: 1 for a wrong default, 2 for a handle not
    // entered in the registry. _Exit ends it at once, without running static destructors that
    // could disturb the result.
    EXPECT_EXIT(
        {
            if (Settings::Lock().GetFloat() != 30.0f) {
                std::fprintf(stderr, "the handle lacks its default\n");
                std::_Exit(1);
            }
            if (GetRegistry().GetHandle("HandleTest\\Static\\Lock") != Settings::Lock().GetValue()) {
                std::fprintf(stderr, "the handle is not the registry's value\n");
                std::_Exit(2);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(RegistryDocumentTest, DataTypesBecomeValueTypes)
{
    RegistryDocumentWriter doc;
    const RegistryNodeId key = doc.AddKey(doc.RootKey(), "Types");
    doc.AddBoolWord(key, "BoolOne", 1);
    // The word 2 loads as false, so a document bool does not follow the C rule that any nonzero
    // number is true.
    doc.AddBoolWord(key, "BoolTwo", 2);
    doc.AddBoolWord(key, "BoolZero", 0);
    doc.AddInt(key, "Int", -12);
    doc.AddUInt(key, "UInt", 0xFFFFFFF0u);
    doc.AddFloat(key, "Float", 0.25f);
    doc.AddString(key, "String", "Voidrunners");
    doc.AddVector(key, "Vector", 1.0f, 2.0f, 3.0f, 4.0f);
    doc.AddMatrix(key, "Matrix", Rows(10.0f));

    Registry registry;
    ASSERT_TRUE(Load(registry, doc.Write()));

    struct Case
    {
        const char* name;
        int32_t type;
        uint32_t payload;
    };
    // Payloads are compared as raw bits through GetUInt, so one table covers the scalar types: -12
    // is 0xFFFFFFF4 in two's complement, and 0.25f is 0x3E800000.
    const Case cases[] = {
        {"BoolOne", RegistryValue::TypeBool, 1},        {"BoolTwo", RegistryValue::TypeBool, 0},
        {"BoolZero", RegistryValue::TypeBool, 0},       {"Int", RegistryValue::TypeInt, 0xFFFFFFF4u},
        {"UInt", RegistryValue::TypeUInt, 0xFFFFFFF0u}, {"Float", RegistryValue::TypeFloat, 0x3E800000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryValue* value = registry.FindValue("Types", c.name);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->GetType(), c.type);
        EXPECT_EQ(value->GetUInt(), c.payload);
        EXPECT_EQ(value->GetRefCount(), 1) << "the registry holds a document value's one reference";
    }
    EXPECT_STREQ(registry.FindValue("Types", "String")->GetString(), "Voidrunners");
    EXPECT_EQ(registry.FindValue("Types", "Vector")->GetVector().z, 3.0f);
    EXPECT_EQ(registry.FindValue("Types", "Matrix")->GetType(), RegistryValue::TypeMatrix);
    EXPECT_EQ(registry.FindValue("Types", "Matrix")->GetMatrix().m[2][1], 19.0f);
}

TEST(RegistryDocumentTest, KeysNestAsBackslashPaths)
{
    RegistryDocumentWriter doc;
    const RegistryNodeId debug = doc.AddKey(doc.RootKey(), "Debug");
    doc.AddBoolWord(debug, "ShowInfo", 1);
    const RegistryNodeId ui = doc.AddKey(debug, "UI");
    doc.AddBoolWord(ui, "ShowScreenSafeArea", 1);
    // The inner AddKey returns the new key's id, which serves as parent for the value, giving the
    // path Debug\UI\Deep\Level.
    doc.AddInt(doc.AddKey(ui, "Deep"), "Level", 3);
    doc.AddFloat(doc.AddKey(doc.RootKey(), "Engine"), "FPSLock", 60.0f);

    Registry registry;
    ASSERT_TRUE(Load(registry, doc.Write(1006, true)));
    EXPECT_NE(registry.FindValue("Debug", "ShowInfo"), nullptr);
    EXPECT_NE(registry.FindValue("Debug\\UI", "ShowScreenSafeArea"), nullptr);
    EXPECT_EQ(registry.GetHandle("Debug\\UI\\Deep\\Level")->GetInt(), 3);
    EXPECT_EQ(registry.GetHandle("Engine\\FPSLock")->GetFloat(), 60.0f);
    // Just the four leaves count; keys shape the paths but make no entries of their own.
    EXPECT_EQ(registry.GetValueCount(), 4);
}

TEST(RegistryDocumentTest, ADocumentOverwritesExistingValuesAndSkipsWhatItCannotRead)
{
    Registry registry;
    // The pointers taken here are used again after the load, so a document has to update existing
    // values in place and not replace them.
    RegistryValue* kept = registry.FindOrCreateValue("Odd", "Kept");
    kept->SetInt(41);
    RegistryValue* retyped = registry.FindOrCreateValue("Odd", "Retyped");
    retyped->SetString("old");

    RegistryDocumentWriter doc;
    const RegistryNodeId key = doc.AddKey(doc.RootKey(), "Odd");
    // A Data of a type with no value form leaves the value as it was.
    doc.Document().SetFloat2s(doc.Document().AddObject(doc.AddValue(key, "Kept"), "Data", "System.Drawing.PointF"),
                              {1.0f, 2.0f});
    doc.AddFloat(key, "Retyped", 2.0f);
    // Elements without names, and a value without "Data".
    doc.AddInt(key, nullptr, 5);
    // Without a name the key has no path, so the value inside it is left out even though it has a
    // name itself.
    doc.AddInt(doc.AddKey(doc.RootKey(), nullptr), "InNamelessKey", 6);
    // A named value without data is still created, but it stays unset.
    doc.AddValue(key, "NoData");

    ASSERT_TRUE(Load(registry, doc.Write()));
    EXPECT_EQ(kept->GetType(), RegistryValue::TypeInt);
    EXPECT_EQ(kept->GetInt(), 41);
    EXPECT_EQ(retyped->GetType(), RegistryValue::TypeFloat);
    EXPECT_EQ(retyped->GetFloat(), 2.0f);
    ASSERT_NE(registry.FindValue("Odd", "NoData"), nullptr);
    EXPECT_EQ(registry.FindValue("Odd", "NoData")->GetType(), RegistryValue::TypeUnset);
    // Kept, Retyped and NoData; the two elements with a missing name added nothing.
    EXPECT_EQ(registry.GetValueCount(), 3);
}

TEST(RegistryDocumentTest, ADocumentThatDoesNotLoadLeavesTheRegistryUntouched)
{
    Registry registry;
    registry.FindOrCreateValue("Before", "Value")->SetInt(1);

    RegistryDocumentWriter doc;
    doc.AddInt(doc.AddKey(doc.RootKey(), "After"), "Value", 2);
    std::vector<uint8_t> bytes = doc.Write();
    // Half a document may still begin with well-formed content, so the load has to establish that
    // the whole can be read before it changes any value.
    bytes.resize(bytes.size() / 2);
    const std::vector<uint8_t> garbage = {1, 2, 3};

    EXPECT_FALSE(Load(registry, bytes));
    EXPECT_FALSE(Load(registry, garbage));
    EXPECT_FALSE(registry.LoadFromDocument(nullptr));
    // After three failed loads the one earlier value is still alone, and nothing from the cut
    // document got in.
    EXPECT_EQ(registry.GetValueCount(), 1);
    EXPECT_EQ(registry.FindValue("After", "Value"), nullptr);

    // A document without a "RootKey" loads and changes nothing.
    DocumentWriter empty("Registry");
    // A well-formed document with nothing to load is a success, which sets it apart from the
    // unreadable ones above.
    EXPECT_TRUE(Load(registry, empty.Write()));
    EXPECT_EQ(registry.GetValueCount(), 1);
}
