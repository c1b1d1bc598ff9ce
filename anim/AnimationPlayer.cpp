/*
 * Supplies one shared player that does nothing, for places that need a player but have none. Its
 * Clone returns the same static object, so such a clone must not be deleted.
 */
#include "anim/AnimationPlayer.h"

namespace {

class NullAnimationPlayer final : public AnimationPlayer {
public:
    int32_t GetPlayerKind() const override { return KindNull; }
    void Update(float) override { }
    int32_t FindBone(const char*) const override { return 0; }
    AnimationPlayer* Clone() override { return this; }
    float GetDuration() const override { return 0.0f; }
};

} // namespace

AnimationPlayer& AnimationPlayer::GetNullPlayer()
{
    static NullAnimationPlayer s_player;
    return s_player;
}
