/*
 * Tests the Lua interface of the user interface classes: localisation strings, frames, sprites,
 * texts, notifications, radar, character tracking and video. Snippets act on pooled items owned by
 * the manager, and C++ then inspects the same items by id to confirm what the script changed. The
 * wide helper turns localised strings into text Lua can compare, after asking the localisation
 * whether it still tracks the pointer. A sweep calls the methods with bad values, and a separate
 * fixture sets up a headless device and small encoded movies for the video tests. Manager,
 * localisation and devices are shared state, so the fixtures reset them in a fixed order.
 */
#include "BindingTestSupport.h"

#include "tests/ui/HudTestSupport.h"

#include "platform/gpu/headless/Gpu.h"
#include "platform/movie/TheoraPlayback.h"
#include "platform/os/Files.h"
#include "render/GraphicsDevice.h"
#include "support/ScopedEnv.h"
#include "support/TheoraMovieWriter.h"

#include "ui/UILocalize.h"
#include "ui/UIManager.h"
#include "ui/WideText.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// How the module lays out a pointer value (the wrapper's own record).
struct PointerValue
{
    // The fields must keep the order and types of the wrapper's record, because userdata memory is
    // read through this struct; just m_ptr is used here.
    void* m_type;
    int m_own;
    void* m_ptr;
};

// wide(s): the UTF-8 text of a wide string the localisation still tracks, nil otherwise.
int WideToText(lua_State* L)
{
    // lua_touserdata gives null for values that are not userdata, so wide(nil) passes a null text
    // on to the check below.
    const auto* value = static_cast<const PointerValue*>(lua_touserdata(L, 1));
    const auto* text = value != nullptr ? static_cast<const char16_t*>(value->m_ptr) : nullptr;
    // The pointer is checked before it is read: a script may still hold a string that has been
    // freed, and that case answers nil instead of touching the memory.
    if (!UILocalize::Instance().IsReturnedString(text)) {
        lua_pushnil(L);
        return 1;
    }
    // A UTF-16 unit needs at most three bytes in UTF-8, and a surrogate pair four for its two
    // units. With the terminator, 1023 units get 3070 bytes.
    std::vector<char> out(static_cast<size_t>(wide_text::Length(text)) * 3 + 1);
    wide_text::ToUtf8(text, wide_text::Length(text), out.data(), static_cast<int32_t>(out.size()));
    // Lua makes its own copy of the text, so the local buffer may go when the function returns.
    lua_pushstring(L, out.data());
    return 1;
}

// The module over the HUD fixture: the UI manager set up with its pools, a scene with flight
// craft, and globals ui (the manager), loc (the localisation), wide (above), and the three
// notification texts n1 to n3 of the test.
class UIBindingsTest : public HudTest {
protected:
    // The module opener is installed before the HUD fixture starts, so that it is in place when
    // the Lua state below is first used. The localisation is emptied because it is a single shared
    // instance that may hold strings from earlier tests.
    void SetUp() override
    {
        Scripts().SetModuleOpener(&luaopen_Engine);
        HudTest::SetUp();
        UILocalize::Instance().Clear();
        lua_register(L(), "wide", &WideToText);
        ASSERT_EQ(Error("ui = Engine.GetUIManager() loc = Engine.GetUILocalize()"), "");
        for (int i = 0; i < 3; ++i) {
            // The notifications get ids 70 to 72 and belong to the fixture, not to the manager's
            // pools.
            m_notes[i].SetupUIComponent(70 + i);
            SetGlobalObject(("n" + std::to_string(i + 1)).c_str(), &m_notes[i], "UINotificationText *");
        }
    }
    // The notifier is cleared first because its queue may still point at m_notes, which die with
    // the fixture. Scripts shut down before the HUD fixture removes the objects they refer to, and
    // the opener is withdrawn last.
    void TearDown() override
    {
        UIManager::Instance().GetPrimaryNotifier()->Clear();
        UILocalize::Instance().Clear();
        Scripts().Shutdown();
        HudTest::TearDown();
        Scripts().SetModuleOpener(nullptr);
    }

    // This fixture derives from the HUD one and so brings its own helpers for publishing objects
    // and running snippets.
    void SetGlobalObject(const char* name, void* object, const char* typeText)
    {
        ASSERT_TRUE(PushEngineObject(L(), object, typeText)) << typeText;
        lua_setglobal(L(), name);
    }
    std::string Eval(const std::string& expression) { return LuaEval(L(), expression); }
    std::string Error(const std::string& code) { return LuaError(L(), code); }
    // Rows run in order on one Lua state, so a variable that a row assigns without local is there
    // for the rows after it. Moving or removing a row can therefore break later ones.
    void ExpectCases(std::initializer_list<SnippetCase> cases)
    {
        for (const SnippetCase& c : cases)
            EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;
    }

    UINotificationText m_notes[3];
};

TEST_F(UIBindingsTest, LocalisationExpandsTokensAndKeepsUserStrings)
{
    // Text without a complete token gives nil, which is why localising an already expanded string
    // gives nil too. Two limits are visible: one user text yields at most 1023 characters, so 2000
    // are cut, while three tokens of 1000 fill the whole result up to 2047. Caching an id makes it
    // exist, yet its token still expands as not found.
    ExpectCases({
        {"loc:LocalizeString('no token'), loc:LocalizeString(nil), loc:LocalizeString('$(open')", "nil nil nil"},
        {"wide(loc:LocalizeString('a $(missing) b'))", "a <NOT FOUND: missing> b"},
        {"(function() loc:AddUserString('Greeting', 'Hello') return wide(loc:LocalizeString('$(Greeting)!')) end)()",
         "Hello!"},
        {"wide(loc:LocalizeString(loc:LocalizeString('<$(Greeting)>')))", "nil"},
        {"(function() loc:RemoveUserString('Greeting') return loc:Exists('Greeting') end)()", "false"},
        {"(function() loc:CacheUserString('nothing') return loc:Exists('nothing'), "
         "wide(loc:LocalizeString('$(nothing)')) end)()",
         "true <NOT FOUND: nothing>"},
        {"(function() loc:AddUserString('long', string.rep('x', 2000)) "
         "return #wide(loc:LocalizeString('$(long)')) end)()",
         "1023"},
        // A wide text that names an id is looked up by it.
        {"(function() loc:AddUserString('key', 'key') return loc:Exists(loc:LocalizeString('$(key)')) end)()", "true"},
        // Ids of 64 characters or more are found nowhere; expansion stops at 2047 characters,
        // and a text that names itself is expanded a bounded number of times.
        {"(function() local id = string.rep('i', 64) loc:AddUserString(id, 'x') "
         "return loc:Exists(id), wide(loc:LocalizeString('$(' .. id .. ')')) == '<NOT FOUND: ' .. id .. '>' end)()",
         "false true"},
        {"(function() loc:AddUserString('big', string.rep('y', 1000)) "
         "return #wide(loc:LocalizeString('$(big)$(big)$(big)')) end)()",
         "2047"},
        {"(function() loc:AddUserString('self', '$(self)') return wide(loc:LocalizeString('$(self)')) ~= nil end)()",
         "true"},
        // nil ids and texts do nothing and give false.
        {"(function() loc:AddUserString(nil, 'x') loc:AddUserString('none', nil) loc:RemoveUserString(nil) "
         "loc:CacheUserString(nil) return loc:Exists(nil), loc:Exists('none') end)()",
         "false false"},
    });
    EXPECT_EQ(Error("loc:LocalizeString()"),
              "Wrong arguments for overloaded function 'UILocalize_LocalizeString'\n"
              "  Possible C/C++ prototypes are:\n"
              "    LocalizeString(UILocalize *,char const *)\n"
              "    LocalizeString(UILocalize *,wchar_t const *)\n");
    EXPECT_EQ(Error("loc:Exists('a', 'b')"),
              "Wrong arguments for overloaded function 'UILocalize_Exists'\n"
              "  Possible C/C++ prototypes are:\n"
              "    Exists(UILocalize const *,char const *)\n"
              "    Exists(UILocalize const *,wchar_t const *)\n");
}

TEST_F(UIBindingsTest, AFreedWideStringReadsAsNil)
{
    // Freeing a string twice is allowed, and a freed one counts as nil in later calls. The second
    // row frees one of two strings by hand and leaves the other to FreeAllStrings.
    ExpectCases({
        {"(function() loc:AddUserString('k', 'v') s = loc:LocalizeString('$(k)') loc:FreeString(s) "
         "loc:FreeString(s) return wide(s), loc:Exists(s), wide(loc:LocalizeString(s)) end)()",
         "nil false nil"},
        {"(function() a = loc:LocalizeString('$(k)') b = loc:LocalizeString('$(k)') loc:FreeString(a) "
         "loc:FreeAllStrings() return wide(a), wide(b) end)()",
         "nil nil"},
    });
    // The count is back at zero, so double frees have not thrown the bookkeeping off.
    EXPECT_EQ(UILocalize::Instance().GetReturnedCount(), 0);
}

TEST_F(UIBindingsTest, TextItemsKeepTheirOwnCopies)
{
    // The user text holds an escaped newline, so the item shows two lines. It keeps them after the
    // handed-out string is freed, which proves the copy. The variable t is shared by the rows.
    ExpectCases({
        // The script's string goes; the item still shows its copy.
        {"(function() t = ui:CreateTextItem(1, nil) t:SetupUITextItem(string.rep('a', 5) .. 'b') "
         "collectgarbage() collectgarbage() return t:GetNumLines(), t:IsVisible() end)()",
         "1 true"},
        // A handed-out string the item takes is freed by it; FreeString after that does nothing.
        {"(function() loc:AddUserString('k', 'two\\nlines') local s = loc:LocalizeString('$(k)') "
         "t:SetupUITextItem(s) local after = wide(s) loc:FreeString(s) loc:FreeAllStrings() "
         "return after, t:GetNumLines() end)()",
         "nil 2"},
        {"(function() t:SetupUITextItem('$(k) and $(gone)') loc:FreeAllStrings() return t:GetNumLines() end)()", "2"},
        // nil takes the wide form and shows nothing.
        {"(function() t:SetupUITextItem(nil) return t:GetNumLines() end)()", "0"},
    });
    // No returned string is left over, including the one the text item took and freed itself.
    EXPECT_EQ(UILocalize::Instance().GetReturnedCount(), 0);
}

TEST_F(UIBindingsTest, FramesAndComponents)
{
    // Colours drop the fraction and keep the low byte: 300 becomes 44, -1 becomes 255 and 127.9
    // becomes 127. NaN gives 0, and 2^31 gives 255, the low byte of the largest int. World
    // positions add up along the parents: x is 10 + 1 + 100 = 111, y is 20 + 2 + 200 = 222 and z
    // is 3. Detaching g from f changes nothing, since g hangs under h by then.
    ExpectCases({
        {"(function() f = ui:CreateFrame(1) f:SetColor(300, -1, 127.9, 255) return f:GetColor() end)()",
         "44 255 127 255"},
        {"(function() f:SetColor(0/0, 2^31, -3e9, 256) return f:GetColor() end)()", "0 255 0 0"},
        {"(function() g = ui:CreateFrame(2) h = ui:CreateFrame(3) return f:GetParent(), f:AttachFrame(g), "
         "f:AttachFrame(h), swig_equals(g:GetParent(), f) end)()",
         "nil 0 1 true"},
        // Moving a frame: the old parent forgets it; the new parent numbers it next.
        {"(function() local n = h:AttachFrame(g) return n, swig_equals(g:GetParent(), h), f:AttachFrame(h) end)()",
         "0 true 1"},
        // A frame never hangs under itself or its own descendant.
        {"f:AttachFrame(f), g:AttachFrame(f), h:AttachFrame(f), f:GetParent()", "-1 -1 -1 nil"},
        {"(function() local s = ui:CreateSprite(4, g) s:SetVisible(true) f:SetVisible(false) "
         "local hidden = {g:IsVisible(), s:IsVisible()} f:SetVisible(true) "
         "return hidden[1], hidden[2], s:IsVisible() end)()",
         "false false true"},
        {"(function() f:SetLocalPosition(10, 20, 0) h:SetLocalPosition(1, 2, 3) local s = ui:FindSprite(4) "
         "s:SetPosition(100, 200, 0) local a, b, c = s:GetPosition() return a, b, c, s:GetWorldPosition() end)()",
         "100 200 0 111 222 3"},
        {"(function() f:SetSize(64, -8) return f:GetSize() end)()", "64 -8"},
        {"(function() local other = ui:CreateFrame(9) f:DetachFrame(g) f:BringToFront(other) f:SendToBack(nil) "
         "return swig_equals(g:GetParent(), h) end)()",
         "true"},
        {"(function() local r = ui:CreateSelectableRect(5, nil) r:SetupUIComponent(5) local a = r:IsActive() "
         "r:SetupUIComponent(6, false) return a, r:IsActive(), r:GetId() end)()",
         "true false 6"},
    });
    // f is a root frame, so its parent is nil; the dot call passes that nil in place of the
    // object.
    EXPECT_EQ(Error("f.SetClip(f:GetParent(), true)"), "Error in SetClip (arg 1), expected 'UIFrame *' got 'nil'");
    EXPECT_EQ(Error("ui:FindSprite(4):SetupUIComponent()"),
              "Wrong arguments for overloaded function 'UIComponent_SetupUIComponent'\n"
              "  Possible C/C++ prototypes are:\n"
              "    SetupUIComponent(UIComponent *,int,bool)\n"
              "    SetupUIComponent(UIComponent *,int)\n");
}

TEST_F(UIBindingsTest, SelectablesTextsAndNotifications)
{
    // The menu group ignores SetRect and stays at zero. Twelve numbers in the text set-up form
    // three colours of four, so the active alpha is 4 and the disabled colour is 9 to 12. Without
    // an alpha SetColor uses 255, whereas 256 wraps to 0. A hidden parent frame makes its text
    // unselectable and takes it out of the hot spot.
    ExpectCases({
        {"ui:GetMenu():GetRect()", "0 0 0 0"},
        {"(function() ui:GetMenu():SetRect(1, 2, 3, 4) return ui:GetMenu():GetRect() end)()", "0 0 0 0"},
        {"(function() p = ui:CreateFrame(1) st = ui:CreateSelectableText(1, p) st:SetupUISelectableText('Go') "
         "st:SetRect(10, 20, 110, 40) return st:GetRect() end)()",
         "10 20 110 40"},
        {"st:IsInHotSpot(50, 30), st:IsInHotSpot(5, 30), st:IsSelectable()", "true false true"},
        // The state colours of the text.
        {"st:GetTextItem():GetColor()", "255 255 0 255"},
        {"(function() st:SetActive(false) return st:GetTextItem():GetColor() end)()", "100 100 100 255"},
        {"(function() st:SetHighlightable(false) return st:IsInHotSpot(50, 30), st:GetTextItem():GetColor() end)()",
         "false 64 64 64 255"},
        {"(function() st:SetHighlightable(true) st:SetInactiveColor(1, 2, 3, 260) return st:GetInactiveColor() end)()",
         "1 2 3 4"},
        {"st:GetTextItem():GetColor()", "1 2 3 4"},
        {"(function() p:SetVisible(false) return st:IsSelectable(), st:IsInHotSpot(50, 30) end)()", "false false"},
        {"(function() local s = ui:CreateSelectableText(2, nil) s:SetupUISelectableText(nil) return s:IsVisible() "
         "end)()",
         "false"},
        {"(function() local s = ui:CreateSelectableText(3, nil) s:SetupUISelectableText('x', 1, 2, 3, 4, 5, 6, 7, "
         "8, 9, 10, 11, 12) return select(4, s:GetActiveColor()), s:GetDisabledColor() end)()",
         "4 9 10 11 12"},
        {"(function() local t = ui:CreateTextItem(3, nil) t:SetColor(1, 2, 3) local a = {t:GetColor()} "
         "t:SetColor(0, 0, 0, 256) return a[4], select(4, t:GetColor()) end)()",
         "255 0"},
        {"(function() n1:SetupUINotificationText('Incoming', 3.0) return n1:IsVisible(), n1:GetPriority(), "
         "n1:GetDeleteWhenDone(), n1:GetDisplayTime() end)()",
         "false 0 true 3"},
        {"(function() n2:SetupUINotificationText('x', 1, 4, true) n2:SetPriority(-2) n2:SetDisplayTime(0/0) "
         "n2:SetDeleteWhenDone(false) return n2:GetPriority(), n2:GetDeleteWhenDone() end)()",
         "-2 false"},
    });
    // The form with just a text and a time leaves the flag off; the one with four arguments passes
    // it on.
    EXPECT_FALSE(m_notes[0].GetExtraFlag());
    EXPECT_TRUE(m_notes[1].GetExtraFlag());
    // The alignment is set through the module's constants and read back as numbers from the item's
    // text object, where right is 2 and baseline is 0.
    ASSERT_EQ(Error("t = ui:CreateTextItem(4, nil) t:SetAlignment(Engine.E_GUITEXTHALIGN_RIGHT, "
                    "Engine.E_GUITEXTVALIGN_BASELINE)"),
              "");
    VisualText& text = UIManager::Instance().FindTextItem(4)->GetVisualText();
    EXPECT_EQ(text.GetHorizontalAlignment(), 2);
    EXPECT_EQ(text.GetVerticalAlignment(), 0);
    // Values outside the enumeration are accepted without an error and fall back to 0, so the
    // right alignment from before is gone.
    ASSERT_EQ(Error("t:SetAlignment(5, -1)"), "");
    EXPECT_EQ(text.GetHorizontalAlignment(), 0);
    EXPECT_EQ(text.GetVerticalAlignment(), 0);
    EXPECT_EQ(Error("t:SetColor(1, 2)"),
              "Wrong arguments for overloaded function 'UITextItem_SetColor'\n"
              "  Possible C/C++ prototypes are:\n"
              "    SetColor(UITextItem *,int,int,int,int)\n"
              "    SetColor(UITextItem *,int,int,int)\n");
    EXPECT_EQ(Error("n1:SetupUINotificationText('x')"),
              "Wrong arguments for overloaded function 'UINotificationText_SetupUINotificationText'\n"
              "  Possible C/C++ prototypes are:\n"
              "    SetupUINotificationText(UINotificationText *,char *,float,int,bool)\n"
              "    SetupUINotificationText(UINotificationText *,char *,float,int)\n"
              "    SetupUINotificationText(UINotificationText *,char *,float)\n");
    // Enumeration arguments must be numbers; a string is refused with the type's name in the
    // message.
    EXPECT_EQ(Error("t:SetAlignment('left', 0)"),
              "Error in SetAlignment (arg 2), expected 'EGuiTextHAlign' got 'string'");
}

TEST_F(UIBindingsTest, Sprites)
{
    // A made-up handle value that the checks recognise by comparison. It is static because the Lua
    // global is given its address.
    static AssetHandle texture = reinterpret_cast<AssetHandle>(0x1000);
    SetGlobalObject("asset", &texture, "AssetHandle *");
    // A negative width extends to the left: the selectable sprite at 0 with width -64 gets a
    // rectangle from -64 to 0, with the edges in order. A texture name that finds nothing still
    // leaves the sprite visible at its given size.
    ExpectCases({
        {"(function() s = ui:CreateSprite(1, nil) s:SetColor(300, 20, -1, 255) return s:GetColor() end)()",
         "44 20 255 255"},
        {"(function() s:SetSpriteSize(-10, 5) return s:GetSpriteWidth(), s:GetSpriteHeight() end)()", "-10 5"},
        {"(function() local b = ui:CreateSelectableSprite(1, nil) b:SetupUISelectableSprite(0, 0, 0, 'any', -64, 32) "
         "return b:GetRect() end)()",
         "-64 0 0 32"},
        {"(function() s:SetupUISprite(1, 2, 3, 'missing', 1, 2, 3, 4, 8, 9) return s:GetSpriteWidth(), s:IsVisible(), "
         "s:GetPosition() end)()",
         "8 true 1 2 3"},
        {"s:GetColor()", "1 2 3 4"},
    });
    UISprite* sprite = UIManager::Instance().FindSprite(1);
    // The set-up above named a texture that does not exist, so the sprite has none.
    EXPECT_EQ(sprite->GetTexture(), nullptr);
    // A texture asset is tried before a name; a nil name means no texture.
    ASSERT_EQ(Error("s:SetTexture(asset)"), "");
    EXPECT_EQ(sprite->GetTexture(), texture);
    ASSERT_EQ(Error("s:SetTexture(nil)"), "");
    EXPECT_EQ(sprite->GetTexture(), nullptr);
    // This form takes the asset in the place where the other takes a name, and the result is read
    // back as the same handle.
    ASSERT_EQ(Error("s:SetupUISpriteWithTextureAsset(0, 0, 0, asset, 255, 255, 255, 255, 4, 4)"), "");
    EXPECT_EQ(sprite->GetTexture(), texture);
    // Here the asset is a required value, so nil is an error, unlike in SetTexture, where nil
    // removes the texture.
    EXPECT_EQ(Error("s:SetupUISpriteWithTextureAsset(0, 0, 0, nil, 255, 255, 255, 255, 4, 4)"),
              "Error in SetupUISpriteWithTextureAsset (arg 5), expected 'AssetHandle' got 'nil'");

    ASSERT_EQ(Error("m = ui:CreateMaskableSprite(1, nil) m:SetMask(asset)"), "");
    // The second maskable sprite is made from C++ because the check reads its mask reference,
    // which the script rows do not show.
    UIMaskableSprite* masked = UIManager::Instance().CreateMaskableSprite(2, nullptr);
    EXPECT_EQ(masked->GetMaskReference(), 2);
    // A mask name that finds nothing is accepted without an error.
    ASSERT_EQ(Error("m:SetMaskTexture('missing')"), "");

    // The short forms of the notification sprite pass priority 0 and the flag true.
    UINotificationSprite note;
    SetGlobalObject("note", &note, "UINotificationSprite *");
    ASSERT_EQ(Error("note:SetupUINotificationSprite('name', 32, 32, 3)"), "");
    EXPECT_EQ(note.GetPriority(), 0);
    EXPECT_TRUE(note.GetExtraFlag());
    EXPECT_EQ(note.GetDisplayTime(), 3.0f);
    // The full form carries its own priority 7 and flag false, so the checks below can tell passed
    // values from the defaults of the short form.
    ASSERT_EQ(Error("note:SetupUINotificationSpriteWithTextureAsset(asset, 16, 8, 2, 7, false)"), "");
    EXPECT_EQ(note.GetSprite()->GetTexture(), texture);
    EXPECT_EQ(note.GetPriority(), 7);
    EXPECT_FALSE(note.GetExtraFlag());
    // Four arguments fall short of each listed form, so the message names all three.
    EXPECT_EQ(Error("ui:CreateSelectableSprite(2, nil):SetupUISelectableSprite(0, 0, 0, 'a')"),
              "Wrong arguments for overloaded function 'UISelectableSprite_SetupUISelectableSprite'\n"
              "  Possible C/C++ prototypes are:\n"
              "    SetupUISelectableSprite(UISelectableSprite *,float,float,float,char const *,char const *,float,"
              "float)\n"
              "    SetupUISelectableSprite(UISelectableSprite *,float,float,float,char const *,float,float)\n"
              "    SetupUISelectableSprite(UISelectableSprite *,float,float,float,char const *,float,float,int,int,"
              "int,int,int,int,int,int,int,int,int,int)\n");
}

TEST_F(UIBindingsTest, SelectableGroupsNavigate)
{
    // Items 11 to 13 sit at indices 0 to 2; moving on from 2 wraps to 0, and hidden items are
    // passed over, so with the others hidden the highlight stays at 2. HighlightIndex(-1) returns
    // false but does clear the highlight. Items have the same rectangle, so SetFocus(5, 5) picks
    // the first. Clearing the group detaches items added with true and leaves one added with false
    // under its own frame.
    ExpectCases({
        {"(function() m = ui:GetMenu() return m:GetHighlightedIndex(), m:GetHighlighted(), m:HighlightNext() end)()",
         "-1 nil false"},
        {"(function() frame = ui:CreateFrame(1) m:SetActive(true) items = {} for i = 1, 3 do "
         "items[i] = ui:CreateSelectableRect(10 + i, frame) items[i]:SetupUISelectableRect(10, 10) "
         "m:AddItem(items[i], true) end return m:HighlightIndex(0), m:HighlightNext(), m:GetHighlightedIndex(), "
         "m:GetHighlighted():GetId() end)()",
         "true true 1 12"},
        {"(function() m:HighlightIndex(2) return m:HighlightNext(), m:GetHighlightedIndex() end)()", "true 0"},
        {"(function() m:HighlightIndex(2) items[1]:SetVisible(false) items[2]:SetVisible(false) "
         "local r = m:HighlightNext() items[1]:SetVisible(true) items[2]:SetVisible(true) "
         "return r, m:GetHighlightedIndex() end)()",
         "false 2"},
        {"m:HighlightItem(999), m:GetHighlightedIndex(), m:HighlightItem(11), m:GetHighlightedIndex()",
         "false 2 true 0"},
        // Outside the items nothing changes.
        {"m:HighlightIndex(3), m:HighlightIndex(-2), m:HighlightIndex(2^31), m:HighlightIndex(0/0), "
         "m:GetHighlightedIndex()",
         "false false false false 0"},
        {"m:HighlightIndex(-1), m:GetHighlightedIndex(), items[1]:IsActive()", "false -1 false"},
        {"m:SetFocus(5, 5), m:GetHighlightedIndex(), m:SetFocus(500, 500)", "true 0 false"},
        {"(function() local loose = ui:CreateSelectableRect(20, frame) m:AddItem(loose, false) m:ClearUIComponent() "
         "return m:GetHighlightedIndex(), items[1]:GetFrame():GetParent(), swig_equals(loose:GetFrame():GetParent(), "
         "frame) "
         "end)()",
         "-1 nil true"},
    });
    // A 33rd item, the group itself and a group holding it are refused.
    ASSERT_EQ(Error("for i = 1, 33 do m:AddItem(ui:CreateSelectableRect(100 + i, nil), false) end "
                    "m:AddItem(m, false) local popup = ui:GetPopupMenu() popup:AddItem(m, false) m:AddItem(popup, "
                    "false) m:AddItem(nil, true)"),
              "");
    // The group stops at 32 items, so the 33rd, the group itself, the popup holding it and nil
    // have added nothing.
    EXPECT_EQ(UIManager::Instance().GetMenu()->GetItemCount(), 32);
    // The popup did take the menu as an item; adding the popup back to the menu would have closed
    // a loop.
    EXPECT_EQ(UIManager::Instance().GetPopupMenu()->GetItemCount(), 1);
}

TEST_F(UIBindingsTest, NotifiersQueueByPriority)
{
    // The notifications arrive with priorities 1, 5 and 3 and are queued as 5, 3, 1, so the one of
    // priority 5 is current. Indices at the count and below zero give nil. The variable q is kept
    // for the following rows.
    ExpectCases({
        {"(function() q = ui:GetPrimaryNotifier() for i, n in ipairs({n1, n2, n3}) do "
         "n:SetupUINotificationText('n' .. i, 3, ({1, 5, 3})[i]) q:AddItem(n, true) end "
         "local order = {} for i = 0, q:GetNumNotifications() - 1 do order[#order + 1] = "
         "q:GetNotification(i):GetPriority() "
         "end return q:GetNumNotifications(), table.concat(order, ' '), q:GetNotification(q:GetNumNotifications()), "
         "q:GetNotification(-1), q:GetCurrentNotification():GetPriority() end)()",
         "3 5 3 1 nil nil 5"},
        // A group is no notification of another one.
        {"(function() q:AddItem(q, false) q:AddItem(ui:GetSecondaryNotifier(), true) q:AddItem(nil, true) "
         "return q:GetNumNotifications() end)()",
         "3"},
        {"(function() q:SetNumToDisplay(2) q:SetDefaultTextArea(100, 20) q:SetDefaultTextAlignment(1, 2) "
         "q:SetDefaultNotificationPosition(1, 2, 3) q:ClearUIComponent() return q:GetNumNotifications(), "
         "q:GetCurrentNotification(), q:GetFrame():GetColor() end)()",
         "0 nil 0 0 0 0"},
    });
    // Clearing removed the queued notifications but kept the display setting made before it.
    EXPECT_EQ(UIManager::Instance().GetPrimaryNotifier()->GetNumToDisplay(), 2);
    // The three notifiers and the video have fixed ids in one run from 1000 to 1003.
    EXPECT_EQ(Eval("ui:GetPrimaryNotifier():GetId(), ui:GetSecondaryNotifier():GetId(), "
                   "ui:GetMultiplayerNotifier():GetId(), ui:GetVideo():GetId()"),
              "1000 1001 1002 1003");
}

TEST_F(UIBindingsTest, RadarReticleAndRectangle)
{
    // There are two vector blips and ids may repeat, so two of id 7 fit and a third blip gives
    // nil. Releasing id 7 frees the first one, which makes the old value a unusable while b still
    // answers 7 and id 9 gets the free slot. In the colour rows select in the middle of a list
    // yields one value, so 204 is the green part of the main colour and the next four are the
    // secondary one.
    ExpectCases({
        {"(function() r = ui:GetRadar() r:SetupBGSprite(5, 6, 0, 'radar', 255, 255, 255, 255) "
         "a = r:CreateVectorComponent(7) b = r:CreateVectorComponent(7) "
         "return a:GetId(), b:GetId(), r:CreateVectorComponent(8) end)()",
         "7 7 nil"},
        // A released blip reads as nil: its slot serves the next one.
        {"(function() r:ReleaseVectorComponent(7) return pcall(a.GetId, a), b:GetId(), "
         "r:CreateVectorComponent(9):GetId() end)()",
         "false 7 9"},
        {"(function() b:TrackLocation(1, 2, 3) r:GetNorthRadarComponent():SetDirection(90) "
         "r:SetOwningEntity(nil) return r:GetNorthRadarComponent() ~= nil end)()",
         "true"},
        {"(function() local t = ui:GetReticle() t:SetTexture('reticle') t:SetTextureSecondary(nil) "
         "return select(2, t:GetColor()), t:GetColorSecondary() end)()",
         "204 168 135 168 255"},
        {"(function() local t = ui:GetReticle() t:SetColor(256, -1, 1.5, 300) t:SetColorSecondary(1, 2, 3, 4) "
         "return select(4, t:GetColorSecondary()), t:GetColor() end)()",
         "4 0 255 1 44"},
        {"(function() local s = ui:CreateSelectableRect(1, nil) s:SetupUISelectableRect(-50, 20) "
         "return s:IsVisible(), s:GetRect() end)()",
         "true 0 0 -50 20"},
    });
    // The short form leaves a zero layout: no blip is placed, so none is drawn.
    const UIRadarParameters& layout = UIManager::Instance().GetRadar()->GetParameters();
    // layout is a reference to the radar's own parameters, so the checks after the second set-up
    // see the new values without fetching it again.
    EXPECT_EQ(layout.m_width, 0.0f);
    EXPECT_EQ(layout.m_viewHeight, 0.0f);
    int32_t x = 0;
    int32_t y = 0;
    // With a zero-sized layout Place refuses, even for a point straight ahead at distance 10.
    EXPECT_FALSE(UIRadarComponent::Place(layout, Vector(0.0f, 0.0f, 10.0f, 1.0f), x, y));
    // The six extra numbers are the layout sizes: 100 is the width, 40 in fourth place the inner
    // height, and 10 at the end the view height.
    ASSERT_EQ(Error("r:SetupBGSprite(10, 20, 0, 'radar', 1, 2, 3, 4, 100, 80, 60, 40, 20, 10)"), "");
    EXPECT_EQ(layout.m_width, 100.0f);
    EXPECT_EQ(layout.m_innerHeight, 40.0f);
    EXPECT_EQ(layout.m_viewHeight, 10.0f);
    // The background sits at (10, 20) in the radar's frame, wherever earlier users left it.
    const float frameX = UIManager::Instance().GetRadar()->GetFrame()->GetWorldMatrix().GetTranslation().x;
    // The expected value adds the frame's world position instead of assuming 0, and drops the
    // fraction as the layout stores whole numbers.
    EXPECT_EQ(layout.m_x, static_cast<int32_t>(10.0f + frameX));
    EXPECT_EQ(Eval("r:GetFrame() ~= nil, select(4, r:GetFrame():GetColor())"), "true 0");
}

TEST_F(UIBindingsTest, ManagerPoolsById)
{
    // Ids may repeat, and FindFrame gives the frame that was made first. The loop starts at id 102
    // and stops when n is 24, so 22 frames fit beside the two of id 5; releasing one makes room
    // for exactly one more. Text items made with true are found just with true and survive
    // UnInitScreens, but not the release of the frame above them.
    ExpectCases({
        {"(function() local a = ui:CreateFrame(5) local b = ui:CreateFrame(5) return swig_equals(ui:FindFrame(5), a), "
         "b:GetId() end)()",
         "true 5"},
        {"(function() local n = 2 while ui:CreateFrame(100 + n) do n = n + 1 end "
         "ui:ReleaseFrame(102) return n, ui:CreateFrame(200) ~= nil, ui:CreateFrame(201) end)()",
         "24 true nil"},
        {"(function() ui:UnInitScreens() local t = ui:CreateTextItem(7, nil, true) "
         "return ui:FindTextItem(7), swig_equals(ui:FindTextItem(7, true), t) end)()",
         "nil true"},
        {"(function() ui:CreateTextItem(8, nil) ui:CreateSprite(8, nil) ui:UnInitScreens() "
         "return ui:FindTextItem(7, true):GetId(), ui:FindTextItem(8), ui:FindSprite(8), ui:FindFrame(5) end)()",
         "7 nil nil nil"},
        // A released frame takes every item under it along: three components and two frames.
        {"(function() local f = ui:CreateFrame(1) ui:CreateSprite(1, f) ui:CreateTextItem(1, f) "
         "local child = ui:CreateFrame(2, f) ui:CreateSprite(2, child) local p = ui:CreateTextItem(2, f, true) "
         "ui:ReleaseFrame(1) return ui:FindFrame(1), ui:FindFrame(2), ui:FindSprite(1), ui:FindSprite(2), "
         "ui:FindTextItem(1), ui:FindTextItem(2, true) end)()",
         "nil nil nil nil nil nil"},
        {"(function() ui:CreateSelectableText(3, nil) ui:CreateSelectableSprite(3, nil) ui:CreateSelectableRect(3, "
         "nil) "
         "ui:CreateCharacterStats(3, nil) ui:ReleaseSelectableText(3) ui:ReleaseSelectableSprite(3) "
         "ui:ReleaseSelectableRect(3) ui:ReleaseCharacterStats(3) ui:ReleaseTextItem(7, true) ui:ReleaseTextItem(-2) "
         "return ui:FindSelectableText(3), ui:FindSelectableSprite(3), ui:FindSelectableRect(3), "
         "ui:FindCharacterStats(3), ui:FindTextItem(7, true) end)()",
         "nil nil nil nil nil"},
        // The free marker and huge ids find nothing.
        {"ui:FindFrame(-2), ui:FindSprite(-2), ui:FindTextItem(2^31), ui:FindFrame(0/0)", "nil nil nil nil"},
        {"(function() local a = ui:CreateFrame(1) local b = ui:CreateFrame(2) ui:SendFrameToBack(b) "
         "ui:BringFrameToFront(a) ui:BringFrameToFront(nil) ui:PrintPools(true) return ui:GetStateMachine() end)()",
         "nil"},
        {"(function() ui:SetupUIScript(nil, nil) return ui:GetStateMachine(), ui:FindFrame(1) ~= nil end)()",
         "nil true"},
        {"(function() local m = ui:CreateMaskableSprite(1, ui:FindFrame(1)) return m:GetId(), "
         "ui:CreateMaskableSprite(2, nil):GetId() end)()",
         "1 2"},
    });
}

// Tracking ties a character to a radar blip and, for some characters, a statistics block, so the
// test counts both after each step. The craft named Drone is made without a player kind and stands
// for characters that get a blip but no block.
TEST_F(UIBindingsTest, CharacterTracking)
{
    FlightCharacterEntity* own = Player1();
    FlightCharacterEntity* first = Craft("First", Vector(0.0f, 0.0f, 50.0f, 1.0f), Player::KindNetworkHuman);
    FlightCharacterEntity* second = Craft("Second", Vector(0.0f, 0.0f, 60.0f, 1.0f), Player::KindNetworkHuman);
    FlightCharacterEntity* third = Craft("Third", Vector(0.0f, 0.0f, 70.0f, 1.0f), Player::KindNetworkHuman);
    FlightCharacterEntity* drone = Craft("Drone", Vector(0.0f, 0.0f, 80.0f, 1.0f));
    FlightCharacterEntity* gone = Craft("Gone", Vector(0.0f, 0.0f, 90.0f, 1.0f));
    SetGlobalObject("own", HandleOf(own), "EntityHandle *");
    SetGlobalObject("first", HandleOf(first), "EntityHandle *");
    SetGlobalObject("second", HandleOf(second), "EntityHandle *");
    SetGlobalObject("third", HandleOf(third), "EntityHandle *");
    SetGlobalObject("drone", HandleOf(drone), "EntityHandle *");
    SetGlobalObject("gone", HandleOf(gone), "EntityHandle *");
    SetGlobalObject("tuning", HandleOf(m_tuning), "EntityHandle *");
    // The handle was published before the entity is removed, so the script holds a handle that
    // leads to nothing.
    RemoveEntity(gone);
    // The three human craft are entered in the scenario before it starts.
    m_scenario.m_registry = {{HandleOf(first), 2, 0}, {HandleOf(second), 2, 0}, {HandleOf(third), 2, 0}};
    StartScenario(1);
    // The handle may be absent or belong to something else in this fixture, so the cast is checked
    // just when it leads to the manager.
    EntityHandle* uiHandle = EntityHandle::Get(UIManager::Instance().GetEntityID());
    if (uiHandle != nullptr && uiHandle->GetEntity() == &UIManager::Instance()) {
        SetGlobalObject("uiHandle", uiHandle, "EntityHandle *");
        EXPECT_EQ(Eval("Engine.CastToUIManager(uiHandle):GetMenu() ~= nil"), "true");
    }
    ExpectCases({
        // The local player, a ground entity, nil and a handle whose entity is gone are not tracked.
        {"ui:TrackCharacter(own), ui:TrackCharacter(tuning), ui:TrackCharacter(nil), ui:TrackCharacter(gone)",
         "nil nil nil nil"},
        {"ui:TrackCharacter(first):GetId(), ui:TrackCharacter(second):GetId(), ui:TrackCharacter(third):GetId()",
         "52 53 53"},
        {"ui:TrackCharacter(drone), ui:TrackCharacter(drone, nil), ui:FindFrame(1) ~= nil", "nil nil true"},
        // With the three blocks taken the id form gives nil and tracks nothing.
        {"(function() ui:CreateCharacterStats(60, nil) return ui:TrackCharacter(drone, 9, ui:FindFrame(1)) end)()",
         "nil"},
    });
    // Three tracked players and two calls for the drone make five blips: a nil result means no
    // block, not that no blip was made.
    EXPECT_EQ(UsedBlips().size(), 5u);
    // A character without a block, nil, and an id no block has change nothing.
    ASSERT_EQ(Error("ui:StopTrackingCharacter(own) ui:StopTrackingCharacter(nil) ui:StopTrackingCharacter(nil, true) "
                    "ui:StopTrackingCharacter(-2) ui:StopTrackingCharacter(2^31) ui:StopTrackingCharacter(0/0)"),
              "");
    EXPECT_EQ(UsedBlips().size(), 5u);
    EXPECT_NE(UIManager::Instance().FindCharacterStats(52), nullptr);
    // Block 60 is tied to no character, so releasing it by id leaves the five blips as they were.
    ASSERT_EQ(Error("ui:StopTrackingCharacter(60)"), "");
    EXPECT_EQ(UIManager::Instance().FindCharacterStats(60), nullptr);
    EXPECT_EQ(UsedBlips().size(), 5u);
    // A block that records its character takes the character's blip along.
    ASSERT_EQ(Error("ui:StopTrackingCharacter(ui:FindCharacterStats(52))"), "");
    EXPECT_EQ(UIManager::Instance().FindCharacterStats(52), nullptr);
    EXPECT_EQ(UsedBlips().size(), 4u);
    // Calls do not look for existing blips: each of the two adds one for each of the four
    // remaining craft, giving 4 + 2 * 4 = 12.
    ASSERT_EQ(Error("ui:TrackAllCharacters() ui:TrackAllCharacters()"), "");
    EXPECT_EQ(UsedBlips().size(), 4u + 2u * 4u);
    // Resetting the screens drops the blips of characters that are still being tracked.
    ASSERT_EQ(Error("ui:UnInitScreens()"), "");
    EXPECT_TRUE(UsedBlips().empty());
    // A handle of another kind of entity and nil both cast to nil without an error.
    EXPECT_EQ(Eval("Engine.CastToUIManager(own), Engine.CastToUIManager(nil)"), "nil nil");
    EXPECT_EQ(Error("ui:StopTrackingCharacter()"),
              "Wrong arguments for overloaded function 'UIManager_StopTrackingCharacter'\n"
              "  Possible C/C++ prototypes are:\n"
              "    StopTrackingCharacter(UIManager *,EntityHandle *,bool)\n"
              "    StopTrackingCharacter(UIManager *,EntityHandle *)\n"
              "    StopTrackingCharacter(UIManager *,int)\n"
              "    StopTrackingCharacter(UIManager *,UICharacterStats *)\n");
}

// Every method of the UI classes on the objects a script reaches, called with nothing, with
// each bad value, and with ids and texts at their edges: each call raises an error with a
// message or answers; the sanitizers check the run.
TEST_F(UIBindingsTest, EveryMethodRefusesOrAnswersNeutrally)
{
    // Bad values are given as functions for two reasons: a nil stored directly would end ipairs at
    // once, and the localised string has to be made anew for each call because a method may free
    // it. The skipped methods would release or clear what the rest of the sweep works on. The
    // chunk takes try, calls and errors from the runner, and collects garbage after each method so
    // that a stale value shows up early.
    const char* sweep = R"(
local classes = debug_classes
local long = string.rep('$(x', 100)
local bad = { function() return nil end, function() return 'abc' end, function() return {} end,
              function() return Engine.GetInputManager() end, function() return 0/0 end,
              function() return 2^31 end, function() return -2 end, function() return long end,
              function() return loc:LocalizeString('$(x)') end }
local frame = ui:CreateFrame(1)
local objects = { UIManager = ui, UILocalize = loc, UIFrame = frame, UIComponent = ui:CreateSprite(1, frame),
    UISprite = ui:CreateSprite(2, frame), UIMaskableSprite = ui:CreateMaskableSprite(1, frame),
    UITextItem = ui:CreateTextItem(1, frame), UISelectable = ui:CreateSelectableRect(1, frame),
    UISelectableText = ui:CreateSelectableText(1, frame), UISelectableSprite = ui:CreateSelectableSprite(1, frame),
    UISelectableRect = ui:CreateSelectableRect(2, frame), UISelectableGroup = ui:GetPopupMenu(),
    UINotification = n1, UINotificationText = n2, UINotificationGroup = ui:GetSecondaryNotifier(),
    UIRadar = ui:GetRadar(), UIReticle = ui:GetReticle(), UIVideo = ui:GetVideo(),
    UIVectorRadarComponent = ui:GetRadar():CreateVectorComponent(1),
    UIDirectionRadarComponent = ui:GetRadar():GetNorthRadarComponent(),
    UICharacterStats = ui:CreateCharacterStats(1, frame) }
local skip = { ReleaseFrame = true, UnInitScreens = true, SetupUIScript = true, ClearUIComponent = true,
               FreeAllStrings = true }
local methods = 0
for class, object in pairs(objects) do
    for name, f in pairs(classes[class]['.fn']) do
        if not skip[name] then
            methods = methods + 1
            for _, make in ipairs(bad) do try(f, object, make) end
            collectgarbage('collect')
        end
    end
end
return calls, errors, methods
)";
    // The wrapper keeps its class table in the Lua registry, which scripts cannot reach. It is
    // published as a global so that the sweep can list the methods of each class.
    lua_pushstring(L(), "SWIG");
    lua_rawget(L(), LUA_REGISTRYINDEX);
    lua_setglobal(L(), "debug_classes");
    SweepCounts counts;
    ASSERT_TRUE(RunBadValueSweep(L(), 14, sweep, counts));
    // A lower bound shows that the sweep did visit the classes; with an empty method list the
    // product below would match trivially.
    EXPECT_GT(counts.m_members, 150);
    // Nine bad values are tried with 0 to 14 arguments, which makes 15 calls for each value; 151
    // methods would make 20385 calls.
    EXPECT_EQ(counts.m_calls, counts.m_members * 9 * 15);
    // The pools are still sound: the sweep's items are found by their ids.
    EXPECT_NE(UIManager::Instance().FindFrame(1), nullptr);
}

// Playback reads its time from this variable through the function below. The tests leave it at 0,
// so movie time stands still and results do not depend on the speed of the machine.
double g_movieClock = 0.0;
double MovieClock()
{
    return g_movieClock;
}

// The module with a video item "video" and a movie folder holding a 1280 x 720 movie of
// three frames and a 1280 x 960 one of one frame.
class UIVideoBindingsTest : public BindingTest {
protected:
    // Movies are written before the file root is moved to the temporary folder, and the clock is
    // replaced before a movie can be opened. The graphics device is brought up on a headless
    // system, since playing a movie needs a device, and the render and movie state are reset after
    // it exists.
    void SetUp() override
    {
        BindingTest::SetUp();
        // An empty path means the temporary folder could not be made; going on would write outside
        // it.
        ASSERT_FALSE(m_folder.Path().empty());
        std::filesystem::create_directories(m_folder.Path() + "/Movies");
        Write("Movies/wide.ogv", TheoraMovieWriter::Encode(TheoraMovieWriter::Small(1280, 720, 3)));
        Write("Movies/tall.ogv", TheoraMovieWriter::Encode(TheoraMovieWriter::Small(1280, 960, 1)));
        platform::Files::SetRoot(m_folder.Path().c_str());
        platform::BinkSetClock(&MovieClock);
        // The fixture holds the system as a plain pointer and gives it back with Release in
        // TearDown.
        m_system = new platform::HeadlessGpuSystem();
        GraphicsDevice::ResetForTests(m_system);
        GraphicsDevice::Init();
        ASSERT_TRUE(GraphicsDevice::CreateOrReset(DisplayModeRequest{640, 480, 60, 1}));
        RenderCommands::ResetForTests();
        MoviePlayer::ResetForTests();
        SetGlobalObject("video", &m_video, "UIVideo *");
    }
    // Taken down in reverse: the video stops while the player still exists, the player and render
    // commands go before the device, and the system is released after the device has let go of it.
    // Clock and file root are then set back for other tests.
    void TearDown() override
    {
        m_video.Stop();
        MoviePlayer::ResetForTests();
        RenderCommands::ResetForTests();
        GraphicsDevice::ResetForTests();
        m_system->Release();
        platform::BinkSetClock(nullptr);
        platform::Files::SetRoot(nullptr);
        BindingTest::TearDown();
    }
    // Binary mode keeps the encoded bytes unchanged on platforms that translate line ends.
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream file(m_folder.Path() + "/" + name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    TempFolder m_folder;
    platform::HeadlessGpuSystem* m_system = nullptr;
    // The item belongs to the fixture but has the same id as the manager's own video.
    UIVideo m_video{UIManager::VideoId};
};

// The wide movie has the aspect of the 640 x 360 item and fills it. The tall one is scaled by the
// smaller ratio, 360 / 960 = 0.375, to 480 x 360 and is centred at x = (640 - 480) / 2 = 80. With
// the last argument false it is stretched to the full item. Rows stop the video first because they
// share one item.
TEST_F(UIVideoBindingsTest, MoviesFitTheirItemAndStayInTheMovieFolder)
{
    const SnippetCase cases[] = {
        // A 0 x 0 item takes the movie's size; a sized one fits the movie keeping its aspect.
        {"(function() video:SetupUIVideo('wide.ogv', 10, 20, 0) video:Play() "
         "local w, h = video:GetFrame():GetSize() return video:IsPlaying(), w, h, video:GetPosition() end)()",
         "true 1280 720 10 20 0"},
        {"(function() video:Stop() video:SetupUIVideo('wide.ogv', 0, 0, 0, 640, 360) video:Play() "
         "local w, h = video:GetFrame():GetSize() return w, h, video:GetPosition() end)()",
         "640 360 0 0 0"},
        {"(function() video:Stop() video:SetupUIVideo('tall.ogv', 0, 0, 0, 640, 360) video:Play() "
         "local w, h = video:GetFrame():GetSize() return w, h, video:GetPosition() end)()",
         "480 360 80 0 0"},
        {"(function() video:Stop() video:SetupUIVideo('tall.ogv', 0, 0, 0, 640, 360, false) video:Play() "
         "local w, h = video:GetFrame():GetSize() return w, h, video:GetPosition() end)()",
         "640 360 0 0 0"},
        {"(function() video:Stop() video:Stop() return video:IsPlaying() end)()", "false"},
        // Names that leave the movie folder open nothing.
        {"(function() local r = {} for _, name in ipairs({'../Movies/wide.ogv', '/etc/passwd', 'C:wide.ogv', "
         "'Movies/../wide.ogv', 'missing.ogv', ''}) do video:SetupUIVideo(name, 0, 0, 0) video:Play() "
         "r[#r + 1] = tostring(video:IsPlaying()) end video:SetupUIVideo(nil, 0, 0, 0, 1) video:Play() "
         "r[#r + 1] = tostring(video:IsPlaying()) return table.concat(r, ' ') end)()",
         "false false false false false false false"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;
    // Neither the stopped movies nor the names that failed to open may leave a movie open.
    EXPECT_EQ(MoviePlayer::GetOpenCount(), 0);
}

} // namespace
