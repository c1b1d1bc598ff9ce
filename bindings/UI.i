// The user interface as scripts build it: the localisation, the frame tree, the pooled items
// of the UI manager and its built-in menus, notifiers, radar, reticle and video. Scripts never
// own these objects: the manager's pools and members hold them.

%{
#include "ui/UIManager.h"

// A colour from four script numbers, each kept as its low byte.
static inline ColorRGBA BindingColor(int r, int g, int b, int a)
{
    return ColorRGBA{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), static_cast<uint8_t>(a)};
}

static inline void BindingColorOut(const ColorRGBA& color, int* r, int* g, int* b, int* a)
{
    *r = color.r;
    *g = color.g;
    *b = color.b;
    *a = color.a;
}

static inline void BindingVectorOut(const Vector& v, float* x, float* y, float* z)
{
    *x = v.x;
    *y = v.y;
    *z = v.z;
}

static const char16_t* BindingTrackedWide(const wchar_t* text)
{
    const auto* wide = reinterpret_cast<const char16_t*>(text);
    return UILocalize::Instance().IsReturnedString(wide) ? wide : nullptr;
}

%}

// Wide text is UTF-16; scripts see it as the opaque type "wchar_t *" and never read it. (Early
// in the wrapper: the localisation's methods are written where its class is declared.)
%runtime %{
// Null for a string the localisation no longer tracks, on every path an argument takes (the
// typemap's and the bindings' fast one): a freed string is never read.
static const char16_t* BindingTrackedWide(const wchar_t* text);
static inline const char16_t* BindingWide(const wchar_t* text)
{
    return BindingTrackedWide(text);
}
%}

// A wide string converts only while the localisation still tracks it as one it handed out:
// once freed (by FreeString, FreeAllStrings or a text item that took it) it reads as nil.
%typemap(arginit) wchar_t const*, wchar_t* ""
%typemap(in, checkfn="SWIG_isptrtype") wchar_t const*, wchar_t*
%{
  if (!SWIG_IsOK(SWIG_ConvertPtr(L, $input, (void**)&$1, $descriptor, 0))) {
    SWIG_fail_ptr("$symname", $argnum, $descriptor);
  }
  if (!UILocalize::Instance().IsReturnedString(reinterpret_cast<const char16_t*>($1)))
    $1 = nullptr;
%}

// Several numbers back: colours as four, positions as three, sizes as two, rectangles as four.
%typemap(arginit) int* OUTPUT, float* OUTPUT ""
%typemap(in, numinputs=0) int* OUTPUT (int temp), float* OUTPUT (float temp) %{ temp = 0; $1 = &temp; %}
%typemap(argout) int* OUTPUT, float* OUTPUT %{ lua_pushnumber(L, static_cast<lua_Number>(*$1)); SWIG_arg++; %}
%apply int* OUTPUT { int* outRed, int* outGreen, int* outBlue, int* outAlpha };
%apply float* OUTPUT { float* outX, float* outY, float* outZ, float* outWidth, float* outHeight };
%apply float* OUTPUT { float* outLeft, float* outTop, float* outRight, float* outBottom };

// The text alignments pass as numbers (the engine's enumerations; their values are the
// module's constants).
enum EGuiTextHAlign : int;
enum EGuiTextVAlign : int;

// A texture asset the script holds; SetTexture and the like try it before a name.
class AssetHandle;
class StateMachine;

%extend UILocalize {
    wchar_t* LocalizeString(char const* text) { return reinterpret_cast<wchar_t*>($self->LocalizeString(text)); }
    wchar_t* LocalizeString(wchar_t const* text)
    {
        return reinterpret_cast<wchar_t*>($self->LocalizeString(BindingWide(text)));
    }
    void FreeString(wchar_t const* text) { $self->FreeString(BindingWide(text)); }
    void FreeAllStrings() { $self->FreeAllStrings(); }
    void RemoveUserString(char const* id) { $self->RemoveUserString(id); }
    void RemoveAllUserStrings() { $self->RemoveAllUserStrings(); }
    void CacheUserString(char const* id) { $self->CacheUserString(id); }
    bool Exists(char const* id) const { return $self->Exists(id) != nullptr; }
    bool Exists(wchar_t const* id) const { return $self->Exists(BindingWide(id)) != nullptr; }
    void AddUserString(char const* id, char const* text) { $self->AddUserString(id, text); }
}

class UIFrame {
public:
    ~UIFrame();
    int GetId() const;
    UIFrame* GetParent();
    bool IsVisible() const;
    void SetVisible(bool visible);
    void SetSize(float width, float height);
    void SetClip(bool clip);
    int AttachFrame(UIFrame* child);
    void DetachFrame(UIFrame* child);
    void BringToFront(UIFrame* child);
    void SendToBack(UIFrame* child);
    void SetLocalPosition(float x, float y, float z);
    %extend {
        void GetPosition(float* outX, float* outY, float* outZ)
        {
            BindingVectorOut($self->GetPosition(), outX, outY, outZ);
        }
        void SetColor(int red, int green, int blue, int alpha) { $self->SetColor(red, green, blue, alpha); }
        void GetColor(int* outRed, int* outGreen, int* outBlue, int* outAlpha)
        {
            BindingColorOut($self->GetColor(), outRed, outGreen, outBlue, outAlpha);
        }
        void GetSize(float* outWidth, float* outHeight)
        {
            *outWidth = $self->GetWidth();
            *outHeight = $self->GetHeight();
        }
    }
};

class UIComponent {
public:
    ~UIComponent();
    int GetId() const;
    bool IsVisible() const;
    UIFrame* GetFrame();
    %extend {
        void SetupUIComponent(int id, bool active) { $self->SetupUIComponent(id, active); }
        void SetupUIComponent(int id) { $self->SetupUIComponent(id, true); }
    }
    void SetVisible(bool visible);
    void SetPosition(float x, float y, float z);
    %extend {
        void GetPosition(float* outX, float* outY, float* outZ)
        {
            BindingVectorOut($self->GetPosition(), outX, outY, outZ);
        }
        void GetWorldPosition(float* outX, float* outY, float* outZ)
        {
            BindingVectorOut($self->GetWorldPosition(), outX, outY, outZ);
        }
    }
};

class UISelectable : public UIComponent {
public:
    ~UISelectable();
    bool IsSelectable() const;
    void SetSelectable(bool selectable);
    bool IsHighlightable() const;
    void SetHighlightable(bool highlightable);
    bool IsInHotSpot(float x, float y);
    bool IsActive() const;
    void SetActive(bool active);
    %extend {
        // 0, 0, 0, 0 without a hot spot; SetRect then changes nothing.
        void GetRect(float* outLeft, float* outTop, float* outRight, float* outBottom)
        {
            if (const UIHotSpot* spot = $self->GetHotSpot()) {
                *outLeft = spot->GetLeft();
                *outTop = spot->GetTop();
                *outRight = spot->GetRight();
                *outBottom = spot->GetBottom();
            }
        }
        void SetRect(float left, float top, float right, float bottom)
        {
            if (UIHotSpot* spot = $self->GetHotSpot())
                spot->SetRect(left, top, right, bottom);
        }
    }
};

class UINotification : public UIComponent {
public:
    ~UINotification();
    float GetDisplayTime() const;
    void SetDisplayTime(float seconds);
    int GetPriority() const;
    void SetPriority(int priority);
    bool GetDeleteWhenDone() const;
    void SetDeleteWhenDone(bool deleteWhenDone);
};

class UITextItem : public UIComponent {
public:
    ~UITextItem();
    %extend {
        void SetupUITextItem(char const* text) { $self->SetupUITextItem(text); }
        void SetupUITextItem(wchar_t const* text) { $self->SetupUITextItem(BindingWide(text)); }
    }
    void SetWordWrap(bool wrap);
    %extend {
        void SetTextArea(float width, float height)
        {
            $self->GetFrame()->SetSize(width, height);
            $self->SetTextArea(width, height);
        }
    }
    void SetUppercase(bool upper);
    void SetLargeFont(bool large);
    int GetNumLines();
    float GetTextWidth();
    float GetTextHeight();
    %extend {
        void SetColor(int red, int green, int blue, int alpha) { $self->SetColor(red, green, blue, alpha); }
        void SetColor(int red, int green, int blue) { $self->SetColor(red, green, blue, 255); }
        void GetColor(int* outRed, int* outGreen, int* outBlue, int* outAlpha)
        {
            BindingColorOut($self->GetColor(), outRed, outGreen, outBlue, outAlpha);
        }
        void SetAlignment(EGuiTextHAlign horizontal, EGuiTextVAlign vertical)
        {
            $self->SetAlignment(horizontal, vertical);
        }
    }
};

class UISelectableText : public UISelectable {
public:
    ~UISelectableText();
    UITextItem* GetTextItem();
    void UpdateHotSpot();
    %extend {
        void SetupUISelectableText(char* text) { $self->SetupUISelectableText(text); }
        void SetupUISelectableText(char* text, int activeRed, int activeGreen, int activeBlue, int activeAlpha,
                                   int inactiveRed, int inactiveGreen, int inactiveBlue, int inactiveAlpha,
                                   int disabledRed, int disabledGreen, int disabledBlue, int disabledAlpha)
        {
            $self->SetupUISelectableText(text, BindingColor(activeRed, activeGreen, activeBlue, activeAlpha),
                                         BindingColor(inactiveRed, inactiveGreen, inactiveBlue, inactiveAlpha),
                                         BindingColor(disabledRed, disabledGreen, disabledBlue, disabledAlpha));
        }
        void GetActiveColor(int* outRed, int* outGreen, int* outBlue, int* outAlpha)
        {
            BindingColorOut($self->GetActiveColor(), outRed, outGreen, outBlue, outAlpha);
        }
        void SetActiveColor(int red, int green, int blue, int alpha)
        {
            $self->SetActiveColor(BindingColor(red, green, blue, alpha));
            $self->UpdateColour();
        }
        void GetInactiveColor(int* outRed, int* outGreen, int* outBlue, int* outAlpha)
        {
            BindingColorOut($self->GetInactiveColor(), outRed, outGreen, outBlue, outAlpha);
        }
        void SetInactiveColor(int red, int green, int blue, int alpha)
        {
            $self->SetInactiveColor(BindingColor(red, green, blue, alpha));
            $self->UpdateColour();
        }
        void GetDisabledColor(int* outRed, int* outGreen, int* outBlue, int* outAlpha)
        {
            BindingColorOut($self->GetDisabledColor(), outRed, outGreen, outBlue, outAlpha);
        }
        void SetDisabledColor(int red, int green, int blue, int alpha)
        {
            $self->SetDisabledColor(BindingColor(red, green, blue, alpha));
            $self->UpdateColour();
        }
    }
};

class UINotificationText : public UINotification {
public:
    ~UINotificationText();
    UITextItem* GetTextItem();
    %extend {
        void SetupUINotificationText(char* text, float displayTime, int priority, bool flag)
        {
            $self->SetupUINotificationText(text, displayTime, priority, flag);
        }
        void SetupUINotificationText(char* text, float displayTime, int priority)
        {
            $self->SetupUINotificationText(text, displayTime, priority, false);
        }
        void SetupUINotificationText(char* text, float displayTime)
        {
            $self->SetupUINotificationText(text, displayTime, 0, false);
        }
    }
};

class UISprite : public UIComponent {
public:
    ~UISprite();
    void SetSpriteSize(float width, float height);
    float GetSpriteHeight() const;
    float GetSpriteWidth() const;
    %extend {
        void SetColor(int r, int g, int b, int a) { $self->SetColor(BindingColor(r, g, b, a)); }
        void GetColor(int* outRed, int* outGreen, int* outBlue, int* outAlpha)
        {
            BindingColorOut($self->GetColor(), outRed, outGreen, outBlue, outAlpha);
        }
    }
    void SetupUISprite(float x, float y, float z, char const* texture, int r, int g, int b, int a, float width,
                       float height);
    %extend {
        void SetupUISpriteWithTextureAsset(float x, float y, float z, AssetHandle texture, int r, int g, int b, int a,
                                           float width, float height)
        {
            $self->Setup(Vector(x, y, z, 1.0f), texture, BindingColor(r, g, b, a), width, height);
        }
        void SetTexture(AssetHandle texture) { $self->SetTexture(texture); }
        void SetTexture(char const* texture) { $self->SetTexture(texture); }
    }
};

class UIMaskableSprite : public UISprite {
public:
    ~UIMaskableSprite();
    void SetMask(AssetHandle mask);
    void SetMaskTexture(char const* mask);
};

class UISelectableSprite : public UISelectable {
public:
    ~UISelectableSprite();
    %extend {
        void SetupUISelectableSprite(float x, float y, float z, char const* texture, char const* highlightTexture,
                                     float width, float height)
        {
            $self->Setup(Vector(x, y, z, 1.0f), UISprite::FindTexture(texture), UISprite::FindTexture(highlightTexture),
                         width, height);
        }
        void SetupUISelectableSprite(float x, float y, float z, char const* texture, float width, float height)
        {
            $self->SetupWithColors(Vector(x, y, z, 1.0f), UISprite::FindTexture(texture), width, height,
                                   UISelectableSprite::DefaultHighlighted, UISelectableSprite::DefaultNormal,
                                   UISelectableSprite::DefaultDisabled);
        }
        void SetupUISelectableSprite(float x, float y, float z, char const* texture, float width, float height,
                                     int activeR, int activeG, int activeB, int activeA, int inactiveR, int inactiveG,
                                     int inactiveB, int inactiveA, int disabledR, int disabledG, int disabledB,
                                     int disabledA)
        {
            $self->SetupWithColors(Vector(x, y, z, 1.0f), UISprite::FindTexture(texture), width, height,
                                   BindingColor(activeR, activeG, activeB, activeA),
                                   BindingColor(inactiveR, inactiveG, inactiveB, inactiveA),
                                   BindingColor(disabledR, disabledG, disabledB, disabledA));
        }
        void SetupUISelectableSpriteWithTextureAsset(float x, float y, float z, AssetHandle texture,
                                                     AssetHandle highlightTexture, float width, float height)
        {
            $self->Setup(Vector(x, y, z, 1.0f), texture, highlightTexture, width, height);
        }
    }
};

class UINotificationSprite : public UINotification {
public:
    ~UINotificationSprite();
    %extend {
        void SetupUINotificationSprite(char const* texture, float width, float height, float displayTime, int priority,
                                       bool flag)
        {
            $self->SetupUINotificationSprite(texture, width, height, displayTime, priority, flag);
        }
        void SetupUINotificationSprite(char const* texture, float width, float height, float displayTime, int priority)
        {
            $self->SetupUINotificationSprite(texture, width, height, displayTime, priority, true);
        }
        void SetupUINotificationSprite(char const* texture, float width, float height, float displayTime)
        {
            $self->SetupUINotificationSprite(texture, width, height, displayTime, 0, true);
        }
        void SetupUINotificationSpriteWithTextureAsset(AssetHandle texture, float width, float height,
                                                       float displayTime, int priority, bool flag)
        {
            $self->SetupUINotificationSpriteWithTextureAsset(texture, width, height, displayTime, priority, flag);
        }
        void SetupUINotificationSpriteWithTextureAsset(AssetHandle texture, float width, float height,
                                                       float displayTime, int priority)
        {
            $self->SetupUINotificationSpriteWithTextureAsset(texture, width, height, displayTime, priority, true);
        }
        void SetupUINotificationSpriteWithTextureAsset(AssetHandle texture, float width, float height,
                                                       float displayTime)
        {
            $self->SetupUINotificationSpriteWithTextureAsset(texture, width, height, displayTime, 0, true);
        }
    }
};

class UISelectableGroup : public UISelectable {
public:
    ~UISelectableGroup();
    %extend {
        UISelectable* GetHighlighted()
        {
            const int index = $self->GetHighlightedIndex();
            return index >= 0 && index < $self->GetItemCount() ? $self->GetHighlighted() : nullptr;
        }
        int GetHighlightedIndex() { return $self->GetHighlightedIndex(); }
        void ClearUIComponent() { $self->Clear(); }
        // A 33rd item, nil, the group itself or a group that holds it is refused.
        void AddItem(UISelectable* item, bool attach) { $self->AddItem(item, attach); }
    }
    bool HighlightNext();
    bool HighlightPrevious();
    // False outside the items (-1 clears the highlight).
    bool HighlightIndex(int index);
    bool HighlightItem(int id);
    %extend {
        bool SetFocus(float x, float y) { return $self->UpdateHighlight(x, y); }
    }
};

class UINotificationGroup : public UINotification {
public:
    ~UINotificationGroup();
    %extend {
        void ClearUIComponent() { $self->Clear(); }
        void AddItem(UINotification* notification, bool attach) { $self->AddItem(notification, attach); }
    }
    UINotification* GetCurrentNotification();
    int GetNumNotifications() const;
    UINotification* GetNotification(int index);
    void SetNumToDisplay(int count);
    void SetDefaultTextArea(float width, float height);
    %extend {
        void SetDefaultTextAlignment(EGuiTextHAlign horizontal, EGuiTextVAlign vertical)
        {
            $self->SetDefaultTextAlignment(horizontal, vertical);
        }
    }
    void SetDefaultNotificationPosition(float x, float y, float z);
};

class UICharacterStats : public UIComponent {
public:
    ~UICharacterStats();
};

class UIRadarComponent : public UIComponent {
public:
    ~UIRadarComponent();
};

class UIVectorRadarComponent : public UIRadarComponent {
public:
    ~UIVectorRadarComponent();
    %extend {
        void TrackLocation(float x, float y, float z) { $self->TrackLocation(x, y, z); }
    }
};

class UIEntityRadarComponent : public UIVectorRadarComponent {
public:
    ~UIEntityRadarComponent();
};

class UIDirectionRadarComponent : public UIEntityRadarComponent {
public:
    ~UIDirectionRadarComponent();
    %extend {
        void SetDirection(int direction) { $self->SetDirection(static_cast<float>(direction)); }
    }
};

class UIRadar : public UIComponent {
public:
    ~UIRadar();
    void SetOwningEntity(EntityHandle* entity);
    UIVectorRadarComponent* CreateVectorComponent(int id);
    void ReleaseVectorComponent(int id);
    UIDirectionRadarComponent* GetNorthRadarComponent();
    void SetupBGSprite(float x, float y, float z, char const* texture, int r, int g, int b, int a, float width = 0,
                       float height = 0, float frontWidth = 0, float frontHeight = 0, float viewWidth = 0,
                       float viewHeight = 0);
};

class UIReticle : public UIComponent {
public:
    ~UIReticle();
    void SetTexture(char const* texture);
    void SetTextureSecondary(char const* texture);
    %extend {
        void SetColor(int r, int g, int b, int a) { $self->SetColor(BindingColor(r, g, b, a)); }
        void GetColor(int* outRed, int* outGreen, int* outBlue, int* outAlpha)
        {
            BindingColorOut($self->GetColor(), outRed, outGreen, outBlue, outAlpha);
        }
        void SetColorSecondary(int r, int g, int b, int a) { $self->SetColorSecondary(BindingColor(r, g, b, a)); }
        void GetColorSecondary(int* outRed, int* outGreen, int* outBlue, int* outAlpha)
        {
            BindingColorOut($self->GetColorSecondary(), outRed, outGreen, outBlue, outAlpha);
        }
    }
};

class UIVideo : public UIComponent {
public:
    ~UIVideo();
    void Play();
    bool IsPlaying() const;
    void Stop();
    %extend {
        // The movie is named under the movie folder: an absolute path, a drive or colon and
        // ".." are refused, and Play then opens nothing.
        void SetupUIVideo(char const* movie, float x, float y, float z, float width, float height, bool fit)
        {
            $self->SetupUIVideo(movie, x, y, z, width, height, fit);
        }
        void SetupUIVideo(char const* movie, float x, float y, float z, float width, float height)
        {
            $self->SetupUIVideo(movie, x, y, z, width, height, true);
        }
        void SetupUIVideo(char const* movie, float x, float y, float z, float width)
        {
            $self->SetupUIVideo(movie, x, y, z, width, 0.0f, true);
        }
        void SetupUIVideo(char const* movie, float x, float y, float z)
        {
            $self->SetupUIVideo(movie, x, y, z, 0.0f, 0.0f, true);
        }
    }
};

class UISelectableRect : public UISelectable {
public:
    ~UISelectableRect();
    void SetupUISelectableRect(float width, float height);
};

class UIManager : public Entity {
public:
    ~UIManager();
    UISelectableGroup* GetMenu();
    UISelectableGroup* GetPopupMenu();
    UINotificationGroup* GetPrimaryNotifier();
    UINotificationGroup* GetSecondaryNotifier();
    UINotificationGroup* GetMultiplayerNotifier();
    UIRadar* GetRadar();
    UIReticle* GetReticle();
    UIVideo* GetVideo();
    UIFrame* CreateFrame(int id, UIFrame* parent = nullptr);
    UIFrame* FindFrame(int id);
    void ReleaseFrame(int id);
    UITextItem* CreateTextItem(int id, UIFrame* parent, bool persistent);
    %extend {
        UITextItem* CreateTextItem(int id, UIFrame* parent) { return $self->CreateTextItem(id, parent, false); }
    }
    UITextItem* FindTextItem(int id, bool persistent = false);
    void ReleaseTextItem(int id, bool persistent = false);
    UISelectableText* CreateSelectableText(int id, UIFrame* parent);
    UISelectableText* FindSelectableText(int id);
    void ReleaseSelectableText(int id);
    UISprite* CreateSprite(int id, UIFrame* parent);
    UISprite* FindSprite(int id);
    void ReleaseSprite(int id);
    UISelectableSprite* CreateSelectableSprite(int id, UIFrame* parent);
    UISelectableSprite* FindSelectableSprite(int id);
    void ReleaseSelectableSprite(int id);
    UIMaskableSprite* CreateMaskableSprite(int id, UIFrame* parent);
    UICharacterStats* CreateCharacterStats(int id, UIFrame* parent);
    void ReleaseCharacterStats(int id);
    UICharacterStats* FindCharacterStats(int id);
    UISelectableRect* CreateSelectableRect(int id, UIFrame* parent);
    UISelectableRect* FindSelectableRect(int id);
    void ReleaseSelectableRect(int id);
    void TrackAllCharacters();
    // A nil or ended character, or one that is not a flight craft, is not tracked; with every
    // radar blip taken the character gets none.
    UICharacterStats* TrackCharacter(EntityHandle* character, int id, UIFrame* parent);
    UICharacterStats* TrackCharacter(EntityHandle* character, UICharacterStats* stats);
    %extend {
        UICharacterStats* TrackCharacter(EntityHandle* character) { return $self->TrackCharacter(character, nullptr); }
    }
    void StopTrackingCharacter(EntityHandle* character, bool release = false);
    void StopTrackingCharacter(int id);
    void StopTrackingCharacter(UICharacterStats* stats);
    void UnInitScreens();
    void BringFrameToFront(UIFrame* frame);
    void SendFrameToBack(UIFrame* frame);
    %extend {
        void PrintPools(bool flag) const { (void)$self, (void)flag; }
    }
    StateMachine* GetStateMachine();
    void SetupUIScript(char const* stateMachine, char const* script);
};
